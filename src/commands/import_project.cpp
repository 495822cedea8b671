#include "commands/import_project.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmapCache>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include "commands/background.h"
#include "commands/command_transaction.h"
#include "commands/dialogs.h"
#include "commands/media_files.h"
#include "commands/progress_scope.h"
#include "l10n/app_localizations.h"
#include "models/project_leak_response.h"
#include "state/app_states.h"
#include "utils/utils.h"

namespace {

// A leak id this short is only unique within its project; the suffix makes it unique across
// projects. Counted in characters, not bytes.
constexpr qsizetype kLocalIdLength = 10;

// The four media fields in the order their files are copied.
constexpr struct {
    const char* key;
    std::string Leak::*url;
    bool photo;
} kMedia[] = {
    { "image1_url", &Leak::image1_url, true },
    { "image2_url", &Leak::image2_url, true },
    { "voice1_url", &Leak::voice1_url, false },
    { "voice2_url", &Leak::voice2_url, false },
};

std::int64_t seconds(const std::string& stamp, const std::string& owner)
{
    try {
        return Utils::parseWholeNumber(stamp);
    } catch (const FormatError&) {
        throw std::runtime_error(
            "Invalid time stamp \"" + stamp + "\" (update_at of " + owner + "): expected whole seconds since 1970");
    }
}

// Reads, decodes and checks the whole file before anything is stored, so a file that is not
// fit for import leaves no trace.
ProjectLeakResponse readImportFile(const QString& path, const AppLocalizations& l10n)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "Cannot open file, path = '" + path.toStdString() + "' (" + file.errorString().toStdString() + ")");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            "Cannot read file, path = '" + path.toStdString() + "' (" + file.errorString().toStdString() + ")");

    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw std::runtime_error(l10n.notUtf8().toStdString());

    ProjectLeakResponse response = ProjectLeakResponse::fromJson(Json::parse(bytes.begin(), bytes.end()));

    // These values become parts of paths below the application folder.
    MediaFiles::checkProjectFolderName(response.project.id);
    for (std::size_t i = 0; i < response.leaks.size(); ++i) {
        for (const auto& media : kMedia) {
            MediaFiles::checkMediaUrl("leaks[" + std::to_string(i) + "]." + media.key, response.leaks[i].*media.url);
        }
    }
    return response;
}

// Step 5: the project is written only when the file's copy is newer than the stored one.
bool storeProject(ProjectState& projects, const Project& fileProject)
{
    const auto stored = projects.findProjectByID(fileProject.id);
    if (!stored) {
        projects.createProject(std::make_shared<Project>(fileProject));
        return true;
    }
    const std::string owner = "project \"" + fileProject.id + "\"";
    if (seconds(fileProject.update_at, owner) > seconds(stored->update_at, "the stored " + owner)) {
        projects.updateProject(std::make_shared<Project>(fileProject));
        return true;
    }
    return false;
}

struct MediaFile {
    QString url;
    bool photo;
};

// `made` remembers the sub-folders this run has made, sparing a look-up per file.
struct MadeFolders {
    bool images = false;
    bool voices = false;
};

// Runs on a worker thread and touches files only. With `all` every file is copied; otherwise
// only a file that is missing in the media folder and present in the export, so that a photo
// that was added to the export after an earlier run still arrives, while a file the export
// still lacks does not stop the import again (the run that stored the leak reported it).
//
// The files go two at a time: a copy is bound by the kernel copying pages, and a second core
// nearly halves the import of a large export. When a copy fails, the first failure in url order
// is reported; the leak's other files may have arrived meanwhile, which a later run would copy
// anyway.
int copyMedia(const QString& exportFolder, const QString& mediaFolder, const std::vector<MediaFile>& files, bool all,
    MadeFolders& made)
{
    std::vector<std::pair<QString, QString>> copies;
    for (const MediaFile& file : files) {
        const QString source = exportFolder + "/" + file.url;
        const QString target = mediaFolder + "/" + file.url;
        if (!all && (QFileInfo::exists(target) || !QFileInfo::exists(source)))
            continue;
        // The two copies run side by side, so one target must not come twice ("images/a.jpg"
        // as both photos, or once more as "images//a.jpg").
        const QString cleanTarget = QDir::cleanPath(target);
        if (std::any_of(
                copies.begin(), copies.end(), [&](const auto& c) { return QDir::cleanPath(c.second) == cleanTarget; }))
            continue;
        bool& folderMade = file.photo ? made.images : made.voices;
        if (!folderMade) {
            MediaFiles::makeFolder(mediaFolder + (file.photo ? "/images" : "/voices"));
            folderMade = true;
        }
        copies.emplace_back(source, target);
    }

    std::vector<std::exception_ptr> failures(copies.size());
    const auto copyEverySecond = [&](std::size_t first) {
        for (std::size_t i = first; i < copies.size(); i += 2) {
            try {
                MediaFiles::copyFileReplacing(copies[i].first, copies[i].second);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    if (copies.size() > 1) {
        QFuture<void> odd = QtConcurrent::run(copyEverySecond, std::size_t { 1 });
        copyEverySecond(0);
        odd.waitForFinished();
    } else {
        copyEverySecond(0);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return static_cast<int>(copies.size());
}

} // namespace

bool importProject(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n)
{
    const std::optional<QString> chosen = dialogs.chooseFolder();
    if (!chosen) {
        std::cout << "cancel select Dir" << std::endl;
        dialogs.message(l10n.selectImportFolder(), l10n.cancel() + " !", { l10n.ok() });
        return false;
    }
    const QString folder = *chosen;
    const QString importFile = folder + "/project_leaks.json";
    if (!QFileInfo::exists(importFile)) {
        std::cout << "File " << folder.toStdString() << "/project_leaks.json not exists" << std::endl;
        dialogs.message(l10n.importProject(), l10n.project() + " " + folder + " " + l10n.doesNotExist(), { l10n.ok() });
        return false;
    }

    CommandTransaction transaction(states);
    const auto failureEnding = [&](const char* consoleLine, const std::string& error) {
        if (const auto lost = transaction.finish(); lost && *lost != error)
            std::cout << "exception " << *lost << std::endl;
        std::cout << consoleLine << error << std::endl;
        dialogs.message(
            l10n.importProjectError(), l10n.exception() + " :" + QString::fromStdString(error), { l10n.ok() });
        return false;
    };

    ProjectLeakResponse response;
    QString mediaFolder;
    bool recordsChanged = false;
    try {
        const QString storage = MediaFiles::storageRoot();
        // Reading and decoding a large file is slow enough to be felt: it runs off the UI thread.
        runInBackground([&] { response = readImportFile(importFile, l10n); });
        mediaFolder = storage + "/" + QString::fromStdString(response.project.id);
        recordsChanged = storeProject(states.projectState, response.project);
    } catch (const std::exception& e) {
        return failureEnding("Import exception; ", e.what());
    }

    try {
        runInBackground([&] { MediaFiles::makeFolder(mediaFolder); });

        const Project& project = response.project;
        const int total = static_cast<int>(response.leaks.size());
        bool copyAll = false;
        MadeFolders made;
        for (int i = 0; i < total; ++i) {
            dialogs.progressStep(i + 1, total, l10n.progressLeakOf().arg(i + 1).arg(total));
            auto leak = std::make_shared<Leak>(std::move(response.leaks[static_cast<std::size_t>(i)]));

            // The project's settings hold for all its leaks; values are stored as measured.
            leak->distance_unit = project.distance_unit;
            leak->currency_unit = project.currency_unit;
            leak->flow_unit = project.flow_unit;
            leak->pressure_unit = project.pressure_unit;
            leak->volume_unit = project.volume_unit;
            leak->cost_per_unit = project.cost_per_unit;
            leak->operating_hour_per_year = project.operating_hour_per_year;

            if (QString::fromStdString(leak->id).toUcs4().size() <= kLocalIdLength)
                leak->id += "_" + leak->project_id;

            std::vector<MediaFile> files;
            for (const auto& media : kMedia) {
                const std::string& url = (*leak).*media.url;
                if (!url.empty())
                    files.push_back({ QString::fromStdString(url), media.photo });
            }

            const auto stored = states.leakState.findLeakByID(leak->id);
            bool written = false;
            if (!stored) {
                states.leakState.createLeakNoNotify(leak);
                written = true;
            } else if (seconds(leak->update_at, "leak \"" + leak->id + "\"")
                > seconds(stored->update_at, "the stored leak \"" + leak->id + "\"")) {
                states.leakState.updateLeakNoNotify(leak);
                written = true;
            }
            // Once one leak was written, the media of every later leak are copied as well.
            if (written)
                recordsChanged = copyAll = true;

            if (!files.empty()) {
                int copied = 0;
                runInBackground([&] { copied = copyMedia(folder, mediaFolder, files, copyAll, made); });
                // Pictures shown from these paths must be read again from the new files.
                if (copied > 0)
                    QPixmapCache::clear();
            }
        }
    } catch (const std::exception& e) {
        return failureEnding("import exception ", e.what());
    }

    if (const auto error = transaction.finish())
        return failureEnding("import exception ", *error);
    if (recordsChanged)
        states.leakState.nofity();
    dialogs.message(l10n.importProject(), l10n.done() + " !", { l10n.ok() });
    return true;
}

bool runImportProject(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n)
{
    dialogs.progressStart(l10n.importProject() + " ...");
    ProgressScope progress(dialogs);
    return importProject(states, dialogs, l10n);
}
