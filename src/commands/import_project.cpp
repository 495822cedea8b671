#include "commands/import_project.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include "commands/background.h"
#include "commands/command_transaction.h"
#include "commands/dialogs.h"
#include "commands/progress_scope.h"
#include "commands/project_settings.h"
#include "data/media_files.h"
#include "l10n/app_localizations.h"
#include "models/project_leak_response.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/log.h"
#include "utils/units.h"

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

// The quantities a leak may state a unit of its own for: the unit field and the value it
// qualifies, with the conversion between the units.
constexpr struct {
    const char* key;
    std::optional<std::string> Leak::*unit;
    std::string Project::*projectUnit;
    double Leak::*value;
    double (*convert)(double, const std::string&, const std::string&);
} kStatedUnits[] = {
    { "distance_unit", &Leak::distance_unit, &Project::distance_unit, &Leak::distance, &Utils::convertDistance },
    { "pressure_unit", &Leak::pressure_unit, &Project::pressure_unit, &Leak::pressure, &Utils::convertPressure },
    { "flow_unit", &Leak::flow_unit, &Project::flow_unit, &Leak::calculate_loss, &Utils::convertFlow },
};

// A unit the leak states that differs from its project's: its value was measured in it.
const std::string* ownUnit(const std::optional<std::string>& unit, const std::string& projectUnit)
{
    return unit && !unit->empty() && *unit != projectUnit ? &*unit : nullptr;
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
        for (const auto& media : kMedia)
            MediaFiles::checkMediaUrl("leaks[" + std::to_string(i) + "]." + media.key, response.leaks[i].*media.url);
        // A value in a unit that cannot be converted into the project's would be stored as a
        // wrong figure: the file is refused, naming the leak and the unit.
        for (const auto& stated : kStatedUnits) {
            const Leak& leak = response.leaks[i];
            const std::string& projectUnit = response.project.*stated.projectUnit;
            if (const std::string* own = ownUnit(leak.*stated.unit, projectUnit);
                own && stated.convert(1.0, *own, projectUnit) == 0)
                throw std::runtime_error("leaks[" + std::to_string(i) + "]." + stated.key + " of leak \"" + leak.id
                    + "\": \"" + *own + "\" cannot be converted into the project's \"" + projectUnit + "\"");
        }
    }
    return response;
}

// The leak as it reads once brought onto the project's units and settings, the way a settings
// save brings every leak onto the project's; nothing when it already is.
std::optional<Leak> convertedOnto(const Leak& leak, const Project& project)
{
    Leak converted = leak;
    convertLeak(converted, project);
    const bool same = converted.pressure == leak.pressure && converted.pressure_unit == leak.pressure_unit
        && converted.calculate_loss == leak.calculate_loss && converted.flow_unit == leak.flow_unit
        && converted.distance == leak.distance && converted.distance_unit == leak.distance_unit
        && converted.cost_per_unit == leak.cost_per_unit && converted.volume_unit == leak.volume_unit
        && converted.calculate_costs == leak.calculate_costs
        && converted.operating_hour_per_year == leak.operating_hour_per_year;
    if (same)
        return std::nullopt;
    return converted;
}

// After the project step the stored leaks of the project may be in other units than the project
// (the file's newer project replaced one whose units the user had changed): they are brought onto
// the project's, so no figure is shown in a unit it was not measured or converted in. Their
// update_at stays, so a newer export of a leak still replaces it. Gives whether any was written.
bool convertStoredLeaks(LeakState& leakState, const Project& project)
{
    bool written = false;
    for (const auto& leak : leakState.leaksOfProject(project.id)) {
        if (auto converted = convertedOnto(*leak, project)) {
            leakState.updateLeakNoNotify(std::make_shared<Leak>(std::move(*converted)));
            written = true;
        }
    }
    return written;
}

// The project is written only when the file's copy is newer than the stored one.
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

enum class LeakWrite { None, Create, Update };

// One leak as the import will treat it: the record to store and what to do with it.
struct PlannedLeak {
    std::shared_ptr<Leak> leak;
    LeakWrite write = LeakWrite::None;
};

// One file to copy, in the order the leaks come in the file.
struct Copy {
    std::size_t leak; // index of the first leak that names this target
    QString source;
    QString target;
    // Copied only when the media folder lacks it, or holds it with another size, and the export
    // has it: a photo added to the export after an earlier run still arrives, a file cut short by
    // a full disk, a kill or a power loss is replaced, while one the export still lacks does not
    // stop the import again (the run that stored its leak reported it).
    bool onlyIfNotWhole;
};

// What the import will do, worked out before anything is written: which leaks it creates or
// updates and which files it copies. The import's writes are one transaction committed at its
// end, so doing the copies first and the record writes after is invisible outside it, and it lets
// the copies run side by side without a thread hop per leak.
struct Plan {
    QString mediaFolder;
    std::vector<PlannedLeak> leaks;
    std::vector<Copy> copies;
    std::vector<QString> folders; // sub-folders to make, in the order they are first needed
    std::vector<std::size_t> folderLeaks;
    bool recordsChanged = false;
    // A leak the import cannot get past (a time stamp that is not a number): the leaks before it
    // are imported, nothing of it or after it is.
    std::optional<std::pair<std::size_t, std::string>> stop;
    // Per copy: whether it was made (each written by the one thread that made it).
    std::vector<char> made;
};

Plan planLeaks(
    const AppStates& states, ProjectLeakResponse& response, const QString& exportFolder, const QString& mediaFolder)
{
    const LeakState& leakState = states.leakState;
    Plan plan;
    plan.mediaFolder = mediaFolder;
    const Project& project = response.project;
    // The update_at and project of the record the list would hold for an id once the leaks
    // before are stored.
    struct Written {
        std::string updateAt;
        std::string projectId;
    };
    std::unordered_map<std::string, Written> written;
    QSet<QString> targets;
    bool copyAll = false;
    bool imagesNeeded = false;
    bool voicesNeeded = false;
    for (std::size_t i = 0; i < response.leaks.size(); ++i) {
        auto leak = std::make_shared<Leak>(std::move(response.leaks[i]));

        // A leak that states a unit of its own was measured in it: the value is converted into
        // the project's unit. One that states none is in the project's units.
        for (const auto& stated : kStatedUnits) {
            if (const std::string* own = ownUnit((*leak).*stated.unit, project.*stated.projectUnit))
                (*leak).*stated.value = stated.convert((*leak).*stated.value, *own, project.*stated.projectUnit);
        }
        // The project's settings hold for all its leaks.
        leak->distance_unit = project.distance_unit;
        leak->currency_unit = project.currency_unit;
        leak->flow_unit = project.flow_unit;
        leak->pressure_unit = project.pressure_unit;
        leak->volume_unit = project.volume_unit;
        leak->cost_per_unit = project.cost_per_unit;
        leak->operating_hour_per_year = project.operating_hour_per_year;

        // The values are in the units of the file's project; the project the leak is listed in
        // may have others (the user changed them since the export).
        const auto listedIn = states.projectState.findProjectByID(leak->project_id);
        if (listedIn) {
            if (auto converted = convertedOnto(*leak, *listedIn))
                *leak = std::move(*converted);
        }

        // The project that the record stored under an id belongs to, if one is.
        const auto ownerOf = [&](const std::string& id) -> std::optional<std::string> {
            if (const auto earlier = written.find(id); earlier != written.end())
                return earlier->second.projectId;
            if (const auto stored = leakState.findLeakByID(id))
                return stored->project_id;
            return std::nullopt;
        };
        // A long id is taken as unique, but two detectors may number their leaks alike: when
        // another project holds the id, the leak gets the suffix a short id gets, so neither
        // survey loses or takes the other's leak, and a re-import finds it under the same id.
        const auto heldElsewhere = [&] {
            const auto owner = ownerOf(leak->id);
            return owner && *owner != leak->project_id;
        };
        if (QString::fromStdString(leak->id).toUcs4().size() <= kLocalIdLength || heldElsewhere())
            leak->id += "_" + leak->project_id;

        LeakWrite write = LeakWrite::None;
        try {
            const auto earlier = written.find(leak->id);
            const auto stored = earlier == written.end() ? leakState.findLeakByID(leak->id) : nullptr;
            if (earlier == written.end() && !stored) {
                write = LeakWrite::Create;
            } else {
                const std::string& storedStamp
                    = earlier != written.end() ? earlier->second.updateAt : stored->update_at;
                if (seconds(leak->update_at, "leak \"" + leak->id + "\"")
                    > seconds(storedStamp, "the stored leak \"" + leak->id + "\""))
                    write = LeakWrite::Update;
            }
        } catch (const std::exception& e) {
            plan.stop = std::make_pair(i, std::string(e.what()));
            return plan;
        }
        if (write != LeakWrite::None) {
            written[leak->id] = { leak->update_at, leak->project_id };
            // Once one leak was written, the media of every later leak are copied as well.
            plan.recordsChanged = copyAll = true;
        }

        for (const auto& media : kMedia) {
            const std::string& url = (*leak).*media.url;
            if (url.empty())
                continue;
            const QString relative = QString::fromStdString(url);
            const QString target = mediaFolder + relative;
            // One target is copied once, by the first leak that names it: copies run side by side,
            // so no two may write the same file ("images/a.jpg" as both photos, or once more as
            // "images//a.jpg").
            const QString clean = QDir::cleanPath(target);
            if (targets.contains(clean))
                continue;
            targets.insert(clean);
            bool& needed = media.photo ? imagesNeeded : voicesNeeded;
            if (!needed) {
                needed = true;
                plan.folders.push_back(mediaFolder + (media.photo ? "images" : "voices"));
                plan.folderLeaks.push_back(i);
            }
            plan.copies.push_back({ i, exportFolder + "/" + relative, target, !copyAll });
        }
        plan.leaks.push_back({ std::move(leak), write });
    }
    return plan;
}

// Whether a file the export has is missing from the media folder or is not whole there.
bool needsCopy(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (!from.isFile())
        return false;
    const QFileInfo to(target);
    return !to.exists() || to.size() != from.size();
}

// How far the copies have got, for an upload that follows them from another thread. A copy's
// `made` entry and failure are written before it counts as finished.
struct CopyWatch {
    explicit CopyWatch(std::size_t copies)
        : finished(copies)
        , failures(copies)
    {
    }
    std::vector<std::atomic<bool>> finished;
    std::vector<std::exception_ptr> failures;
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false; // no copy is made any more (guarded by mutex)

    void finish(std::size_t i)
    {
        finished[i].store(true);
        signal();
    }
    void end()
    {
        {
            const std::lock_guard lock(mutex);
            over = true;
        }
        changed.notify_all();
    }
    // Waits until copy `i` is finished or none will be made any more; gives whether it was
    // made, or false when it failed or was never started.
    bool waitFor(std::size_t i)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished[i].load() || over; });
        return finished[i].load() && !failures[i];
    }

private:
    void signal()
    {
        {
            const std::lock_guard lock(mutex);
        }
        changed.notify_all();
    }
};

// Runs on worker threads and touches files only. The copies go through a few threads: a copy is
// bound by the kernel copying pages and by the file system's fixed cost per file, and a second
// core nearly halves the import of an export of many small files. Gives the index of the first
// leak (in file order) whose folder or copy failed, with the failure; every copy before the
// failing one has been made, and none after it is started once the failure is known.
std::optional<std::pair<std::size_t, std::exception_ptr>> copyMedia(
    Plan& plan, std::atomic<std::size_t>& leaksDone, CopyWatch& watch)
{
    const std::vector<Copy>& copies = plan.copies;
    plan.made.assign(copies.size(), 0);
    // Copies at this index and after are not made: the import never gets that far.
    std::size_t end = copies.size();
    std::optional<std::pair<std::size_t, std::exception_ptr>> folderFailure;
    for (std::size_t f = 0; f < plan.folders.size(); ++f) {
        try {
            MediaFiles::makeFolder(plan.folders[f]);
        } catch (...) {
            folderFailure = std::make_pair(plan.folderLeaks[f], std::current_exception());
            end = static_cast<std::size_t>(std::find_if(copies.begin(), copies.end(), [&](const Copy& c) {
                return c.leak >= plan.folderLeaks[f];
            }) - copies.begin());
            break;
        }
    }

    // The usual reasons a copy fails (a file missing from the export, a url into a folder the
    // import does not make) are found before any copy starts, so no later copy is made, exactly as
    // when the files were copied one leak at a time; the failing copy itself still runs, for its
    // error.
    QSet<QString> folders(plan.folders.begin(), plan.folders.end());
    // Named as absolutePath() names a folder, without the closing "/".
    folders.insert(QDir::cleanPath(plan.mediaFolder));
    for (std::size_t i = 0; i < end; ++i) {
        const Copy& copy = copies[i];
        if (copy.onlyIfNotWhole)
            continue;
        const QString parent = QFileInfo(copy.target).absolutePath();
        if (!(folders.contains(parent) || QFileInfo(parent).isDir()) || !QFileInfo::exists(copy.source)) {
            end = i + 1;
            break;
        }
    }

    std::vector<std::exception_ptr>& failures = watch.failures;
    std::vector<std::atomic<bool>>& finished = watch.finished;
    std::atomic<std::size_t> next { 0 };
    std::atomic<std::size_t> stop { end };
    // Takes the next copy in file order and makes it; false when none is left below `stop`.
    const auto copyNext = [&] {
        const std::size_t i = next.fetch_add(1);
        if (i >= stop.load())
            return false;
        const Copy& copy = copies[i];
        try {
            if (!copy.onlyIfNotWhole || needsCopy(copy.source, copy.target)) {
                MediaFiles::copyFileReplacing(copy.source, copy.target);
                plan.made[i] = 1;
            }
        } catch (...) {
            failures[i] = std::current_exception();
            std::size_t seen = stop.load();
            while (i + 1 < seen && !stop.compare_exchange_weak(seen, i + 1)) { }
        }
        watch.finish(i);
        return true;
    };

    // This thread copies too, and between its copies tells how many leaks are complete: those
    // before the first copy that is not made yet, or failed.
    std::size_t scan = 0;
    const auto advance = [&] {
        while (scan < copies.size() && finished[scan].load() && !failures[scan])
            ++scan;
        leaksDone.store(scan < copies.size() ? copies[scan].leak : plan.leaks.size());
    };
    const auto failed = [&] { return std::any_of(failures.begin(), failures.end(), [](auto& f) { return f; }); };
    const int threads = std::clamp(QThread::idealThreadCount(), 2, 4);
    for (;;) {
        std::vector<std::thread> pool;
        for (int t = 1; t < threads && next.load() + static_cast<std::size_t>(t) < stop.load(); ++t)
            pool.emplace_back([&] {
                while (copyNext()) { }
            });
        while (copyNext())
            advance();
        for (std::thread& t : pool)
            t.join();
        advance();
        // A copy the check expected to fail went through after all (the file arrived meanwhile):
        // the rest follows.
        if (failed() || folderFailure || stop.load() >= copies.size())
            break;
        next.store(stop.load());
        stop.store(copies.size());
    }

    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (failures[i])
            return std::make_pair(copies[i].leak, failures[i]);
    }
    return folderFailure;
}

// On a server the media go into the same transaction as their leaks, for the other
// workstations: a failure stores neither. So each file goes up as soon as its copy here is made,
// while the later ones are copied, and a copy that fails here still stores nothing there (or, for
// a file missing from the export, what the leaks up to it need). A file this run copied from the
// export goes up where the server holds other bytes; one it left as it was (its leak is not
// newer, the copy here is whole) only where the server lacks it: the server's copy came from the
// export too. Runs on a worker thread with the connection lent to it; gives what copyMedia gives.
std::optional<std::pair<std::size_t, std::exception_ptr>> copyAndUpload(
    Plan& plan, CopyWatch& watch, std::atomic<std::size_t>& leaksDone, Media& media, const std::string& projectId)
{
    std::optional<std::pair<std::size_t, std::exception_ptr>> copyFailure;
    // The progress shown is the upload's, the longer of the two.
    std::atomic<std::size_t> copiesDone { 0 };
    std::exception_ptr copyCrash;
    std::thread copier([&] {
        try {
            copyFailure = copyMedia(plan, copiesDone, watch);
        } catch (...) {
            copyCrash = std::current_exception();
        }
        watch.end();
    });
    std::unique_ptr<Media::ImportShare> upload;
    const auto send = [&](std::size_t i) {
        const QString relative = plan.copies[i].target.mid(plan.mediaFolder.size());
        if (plan.made[i])
            upload->compared(relative);
        else
            upload->kept(relative);
    };
    // A copy made with none failed before it belongs to a leak that is stored, whatever fails later.
    std::size_t sent = 0;
    try {
        upload = media.shareWhileImporting(projectId, plan.mediaFolder);
        for (; sent < plan.copies.size() && watch.waitFor(sent); ++sent) {
            send(sent);
            leaksDone.store(plan.copies[sent].leak);
        }
    } catch (...) {
        copier.join();
        throw;
    }
    copier.join();
    if (copyCrash)
        std::rethrow_exception(copyCrash);
    // The rest of the copies of the leaks that are stored, as the copies left them.
    const std::size_t failedLeak = copyFailure ? copyFailure->first : plan.leaks.size();
    for (; sent < plan.copies.size() && plan.copies[sent].leak <= failedLeak; ++sent)
        send(sent);
    upload->finish();
    return copyFailure;
}

// The import of a chosen folder; nothing when a second attempt is due.
std::optional<Outcome> importFolder(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n,
    const QString& folder, int& shown, bool lastAttempt)
{
    const QString importFile = folder + "/project_leaks.json";
    std::optional<CommandTransaction> transaction;
    // A photo or memo missing from the export is the survey's own gap, which no re-run fills: the
    // leaks up to it stay stored everywhere, so that the next run goes past it.
    bool exportLacksFile = false;
    const auto failureEnding
        = [&](const char* consoleLine, std::string error, const std::exception* cause) -> std::optional<Outcome> {
        const auto* databaseError = dynamic_cast<const DatabaseError*>(cause);
        const bool alikeIds
            = databaseError && databaseError->state() == "23505" && transaction && transaction->sharedByWorkstations();
        if (transaction) {
            // On a server the import is otherwise all or nothing for the other workstations: a
            // re-run starts from what they see. The local file keeps what went through, and a
            // re-run completes it.
            if (!exportLacksFile && transaction->sharedByWorkstations())
                transaction->rollback();
            else if (const auto lost = transaction->commit(); lost && *lost != error)
                Log::line("exception " + *lost);
        }
        if (alikeIds && !lastAttempt) {
            Log::line(
                "import: another workstation stored leaks of the same ids meanwhile (" + error + "); trying once more");
            return std::nullopt;
        }
        if (alikeIds)
            error += "; another workstation was importing leaks with the same ids at the same moment: running "
                     "the import again completes it";
        Log::line(consoleLine + error);
        dialogs.message(
            l10n.importProjectError(), l10n.exception() + " :" + QString::fromStdString(error), { l10n.ok() });
        return Outcome::Failed;
    };

    ProjectLeakResponse response;
    QString mediaFolder;
    bool recordsChanged = false;
    try {
        transaction.emplace(states);
        MediaFiles::checkAppFolderKnown(states.data.storage());
        // Reading and decoding a large file is slow enough to be felt: it runs off the UI thread.
        runInBackground([&] { response = readImportFile(importFile, l10n); });
        mediaFolder = MediaFiles::projectMediaFolder(states.data.storage(), response.project.id);
        // Another workstation's deletion or settings save of this project waits for the import,
        // or the import for it: the leaks go onto the project as it was last committed.
        holdProject(states, response.project.id);
        recordsChanged = storeProject(states.projectState, response.project);
        if (const auto project = states.projectState.findProjectByID(response.project.id))
            recordsChanged = convertStoredLeaks(states.leakState, *project) || recordsChanged;
    } catch (const std::exception& e) {
        return failureEnding("Import exception; ", e.what(), &e);
    }

    try {
        // A failure names the folder without the closing "/".
        MediaFiles::makeFolder(QDir::cleanPath(mediaFolder));
        const int total = static_cast<int>(response.leaks.size());
        Plan plan = planLeaks(states, response, folder, mediaFolder);

        // "Leak i of n" for every leak in turn, as far as the copies have got.
        std::atomic<std::size_t> leaksDone { 0 };
        const int last = plan.stop ? static_cast<int>(plan.stop->first) + 1 : total;
        const auto showProgress = [&](int upTo) {
            for (; shown < std::min(upTo, last); ++shown)
                dialogs.progressStep(shown + 1, total, l10n.progressLeakOf().arg(shown + 1).arg(total));
        };
        std::optional<std::pair<std::size_t, std::exception_ptr>> copyFailure;
        CopyWatch watch(plan.copies.size());
        const auto poll = [&] { showProgress(static_cast<int>(leaksDone.load()) + 1); };
        Database& db = states.data.db().database();
        if (!plan.copies.empty() && !db.keepsMedia()) {
            runInBackground([&] { copyFailure = copyMedia(plan, leaksDone, watch); }, poll);
        } else if (!plan.copies.empty()) {
            // Where the media are kept for other workstations, they go into the same transaction
            // as their leaks: a failure stores neither. The calling thread waits for the upload
            // and does not use the connection meanwhile.
            const Database::Lend lent(db);
            Media& media = states.data.db().media();
            runInBackground(
                [&] { copyFailure = copyAndUpload(plan, watch, leaksDone, media, response.project.id); }, poll);
        }
        const std::size_t failedLeak = copyFailure ? copyFailure->first : plan.leaks.size();
        showProgress(static_cast<int>(failedLeak) + 1);

        // The records, in file order, up to the first leak that failed: a leak whose copy failed
        // was stored before its copy was tried, so it stays stored.
        // New leaks in a row go in together.
        LeakState::List created;
        for (std::size_t i = 0; i < plan.leaks.size() && i <= failedLeak; ++i) {
            const PlannedLeak& planned = plan.leaks[i];
            if (planned.write == LeakWrite::Create)
                created.push_back(planned.leak);
            if (planned.write == LeakWrite::Update) {
                states.leakState.createLeaksNoNotify(created);
                created.clear();
                states.leakState.updateLeakNoNotify(planned.leak);
            }
        }
        states.leakState.createLeaksNoNotify(created);
        if (copyFailure) {
            exportLacksFile = std::any_of(plan.copies.begin(), plan.copies.end(),
                [&](const Copy& copy) { return copy.leak == failedLeak && !QFileInfo::exists(copy.source); });
            std::rethrow_exception(copyFailure->second);
        }
        if (plan.stop)
            throw std::runtime_error(plan.stop->second);
        recordsChanged = recordsChanged || plan.recordsChanged;
    } catch (const std::exception& e) {
        return failureEnding("import exception ", e.what(), &e);
    }

    if (const auto error = transaction->commit())
        return failureEnding("import exception ", *error, nullptr);
    if (recordsChanged)
        states.leakState.notify();
    dialogs.message(l10n.importProject(), l10n.done() + " !", { l10n.ok() });
    return Outcome::Done;
}

} // namespace

Outcome importProject(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n)
{
    const std::optional<QString> chosen = dialogs.chooseFolder();
    if (!chosen) {
        Log::line("cancel select Dir");
        dialogs.message(l10n.selectImportFolder(), l10n.cancel() + " !", { l10n.ok() });
        return Outcome::Cancelled;
    }
    const QString& folder = *chosen;
    const QString importFile = folder + "/project_leaks.json";
    if (!QFileInfo::exists(importFile)) {
        Log::line("File " + folder.toStdString() + "/project_leaks.json not exists");
        dialogs.message(l10n.importProject(), l10n.project() + " " + folder + " " + l10n.doesNotExist(), { l10n.ok() });
        return Outcome::Failed;
    }

    // Leaks of alike ids that another workstation's import stored meanwhile (its transaction was
    // not committed when this one planned) break the unique id: once they are committed, the
    // lists read again show their owner, and a second attempt gives this survey's leaks ids of
    // their own.
    int shown = 0;
    for (int attempt = 1;; ++attempt) {
        if (const auto outcome = importFolder(states, dialogs, l10n, folder, shown, attempt == 2))
            return *outcome;
    }
}

Outcome runImportProject(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n)
{
    dialogs.progressStart(l10n.importProject() + " ...");
    ProgressScope progress(dialogs);
    return importProject(states, dialogs, l10n);
}
