/*
 * Turns arbitrary input bytes into an import or a report and aborts the process when a rule is
 * broken. fuzzImport stores the bytes as the project's JSON in a temporary export folder, runs
 * importProject with scripted dialogs and then looks at which files exist. fuzzReport draws every
 * field of a report from the bytes through the Bytes reader, generates the PDF and checks its
 * frame. Input that is refused is a normal outcome; what counts is that the refusal is reported in
 * the expected way and nothing is left in the wrong place.
 */
#include "fuzz_targets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "commands/import_project.h"
#include "commands/project_detail.h"
#include "data/app_data.h"
#include "l10n/app_localizations.h"
#include "report/pdf_quor_api.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"

namespace {

// Aborts instead of throwing, so the handler for std::exception in fuzzReport cannot take a broken
// rule for a reported failure.
[[noreturn]] void broken(const std::string& rule)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n", rule.c_str());
    std::abort();
}

QByteArray pictureBytes(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent folders are created first, so callers can name a nested path in an empty folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        broken("cannot prepare " + path.toStdString());
    file.write(bytes);
}

// Every file below `root`, relative to it.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Hidden and system entries are included so that dot files and broken links count too. Folders
    // are not listed, so a new empty folder goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order; sorting lets two listings be compared with !=.
    files.sort();
    return files;
}

// Takes values from the front of the input; zeros once it is used up.
class Bytes {
public:
    // Keeps only the pointer, so the input must outlive the reader.
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint64_t bits(int count)
    {
        // Reads whole bytes, the first one highest: bits(24) on 01 02 03 gives 66051. A count that
        // is no multiple of 8 is rounded up, and more than 64 would push the first bytes out.
        std::uint64_t value = 0;
        for (int i = 0; i < count; i += 8)
            value = (value << 8) | byte();
        return value;
    }
    // Takes two bytes, so no result exceeds 65535: 01 2C is 300, and below(40) gives 20. A limit
    // of zero or less gives 0 and takes nothing from the input.
    int below(int limit) { return limit <= 0 ? 0 : static_cast<int>(bits(16) % static_cast<unsigned>(limit)); }
    bool flag() { return byte() & 1; }

    // Plain figures mostly; now and then one of the values that break arithmetic and formatting.
    double number()
    {
        // Three of the eight choices give extreme or negative values. Once the input is used up
        // the choice is 0 and its 64 bits are zero, so the result is 0.0.
        switch (byte() % 8) {
        case 0: {
            double value;
            const std::uint64_t raw = bits(64);
            // memcpy reinterprets the bits without breaking the aliasing rules, as a pointer cast
            // would.
            std::memcpy(&value, &raw, sizeof value);
            return value; // NaN, infinities, denormals included
        }
        case 1:
            return -static_cast<double>(bits(32)) / 100.0;
        case 2:
            return std::numeric_limits<double>::max() / (1 + below(4));
        default:
            // From 0 to 167772.15 in steps of 0.01.
            return static_cast<double>(bits(24)) / 100.0;
        }
    }
    std::int64_t integer()
    {
        // Any 64-bit value, then 0 to -999, and for the other two choices 0 to 11.
        switch (byte() % 4) {
        case 0:
            return static_cast<std::int64_t>(bits(64));
        case 1:
            return -below(1000);
        default:
            return below(12);
        }
    }

    // Valid UTF-8 (as every text that reaches a report is) from many scripts, with line breaks,
    // tabs, combining marks and characters outside the basic plane.
    std::string text(int longest)
    {
        static const char32_t kStarts[] = { U'a', U'Ä', U'ß', U'泄', U'漏', U'测', U'ا', U'א', U'ก', U'Ж', U'\u0301',
            U'\n', U'\t', U' ', U'0', U'%', U'&', U'<', U'\u200b', U'\U0001F4A7', U'\uFFFD', U'\u202e' };
        // Counts code points, not bytes, so the UTF-8 text can be up to four times as long.
        const int length = below(longest + 1);
        QString result;
        for (int i = 0; i < length; ++i) {
            const char32_t start = kStarts[below(static_cast<int>(std::size(kStarts)))];
            // Adds 0 to 3 to reach neighbouring characters, so 'a' can become 'd'. No start lies
            // close enough to the surrogates to reach one, which keeps the text valid. If the
            // input ends in the middle of a text, the rest is filled with 'a'.
            const char32_t c = start + static_cast<char32_t>(byte() % 4);
            result += QString::fromUcs4(&c, 1);
        }
        return result.toStdString();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace

void fuzzImport(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir root;
    const QString exportFolder = root.path() + "/export";
    const QString dataFolder = root.path() + "/data";
    // Media that valid-looking urls find, and a file beside the export that no url may reach.
    writeFile(exportFolder + "/images/a.jpg", pictureBytes(QSize(8, 6), "JPEG"));
    writeFile(exportFolder + "/voices/a.wav", "RIFF");
    writeFile(root.path() + "/outside.txt", "secret");
    writeFile(exportFolder + "/project_leaks.json",
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // Taken after the last file is prepared, so any later difference comes from the import.
    const QStringList exportBefore = filesBelow(exportFolder);

    {
        // The inner block destroys the states and then the data before the files are listed.
        // AppData comes first because AppStates is built on it.
        AppData appData(dataFolder);
        AppStates states(appData);
        ScriptedDialogs dialogs;
        dialogs.folderAnswers = { exportFolder };
        const AppLocalizations& l10n = lookupAppLocalizations(AppLocale { "en", "" });
        try {
            importProject(states, dialogs, l10n);
        } catch (const std::exception& e) {
            // importProject has to tell of bad input through the dialogs, so even an exception for
            // a malformed file breaks the rule.
            broken(std::string("the import threw instead of reporting: ") + e.what());
        }
        if (dialogs.openProgress() != 0)
            broken("a progress dialog was left open");
    }

    // Compares the names of the files, not their contents.
    if (filesBelow(exportFolder) != exportBefore)
        broken("the export folder was changed");
    for (const QString& file : filesBelow(root.path())) {
        // Everything under the root must be in the export, in the application's own data folder,
        // or be the prepared outside.txt.
        if (!file.startsWith("export/") && !file.startsWith("data/quor/") && file != "outside.txt")
            broken("a file was written outside the data folder: " + file.toStdString());
        // outside.txt is the only .txt file prepared, so one in the storage folder is taken as a
        // copy of it.
        if (file.startsWith("data/quor/storage/") && file.endsWith(".txt"))
            broken("a file from outside the export was copied: " + file.toStdString());
    }
}

void fuzzReport(const std::uint8_t* data, std::size_t size)
{
    // Static, so the pictures are made once per process and shared by all runs. It must stand
    // before `prepared`, whose initializer writes into it.
    static QTemporaryDir media;
    static const bool prepared = [] {
        writeFile(media.path() + "/images/ok.jpg", pictureBytes(QSize(40, 30), "JPEG"));
        writeFile(media.path() + "/images/portrait.jpg", pictureBytes(QSize(30, 400), "JPEG"));
        writeFile(media.path() + "/images/logo.png", pictureBytes(QSize(20, 20), "PNG"));
        writeFile(media.path() + "/images/empty.jpg", QByteArray());
        writeFile(media.path() + "/images/garbage.jpg", "not a picture at all");
        return true;
    }();
    (void)prepared;
    // Covers no photo, usable pictures, an empty file, a file that is no picture, a missing file
    // and a folder.
    static const char* const kPhotos[] = { "", "images/ok.jpg", "images/portrait.jpg", "images/logo.png",
        "images/empty.jpg", "images/garbage.jpg", "images/missing.jpg", "images/" };
    static const char* const kLanguages[] = { "en", "de", "zh" };

    // The order of the reads below defines what each input byte means; moving or adding one
    // changes the report that a saved input produces.
    Bytes in(data, size);
    ReportInputs inputs;
    inputs.labels = reportLabels(lookupAppLocalizations(AppLocale { kLanguages[in.below(3)], "" }));
    auto project = std::make_shared<Project>();
    project->id = "P1";
    project->create_at = std::to_string(in.integer());
    project->name = in.text(60);
    // Half of the inputs allow a very long note, which may have to run over several pages.
    project->note = in.text(in.flag() ? 3000 : 40);
    project->distance_unit = in.flag() ? "ft" : in.text(4);
    project->currency_unit = in.text(5);
    project->flow_unit = in.flag() ? "l/min" : in.text(6);
    project->pressure_unit = in.text(4);
    project->cost_per_unit = in.number();
    project->operating_hour_per_year = in.integer();
    inputs.project = *project;

    // From 0 to 39 leaks, so a report without leaks is covered too.
    const int leakCount = in.below(40);
    for (int i = 0; i < leakCount; ++i) {
        auto leak = std::make_shared<Leak>();
        leak->id = "L" + std::to_string(i);
        leak->project_id = project->id;
        leak->create_at = std::to_string(in.integer());
        leak->update_at = in.flag() ? leak->create_at : in.text(12);
        leak->tag = in.text(14);
        leak->location = in.flag() ? "Hall " + std::to_string(in.below(130)) : in.text(50);
        leak->grp = in.text(30);
        leak->note = in.text(in.flag() ? 2000 : 30);
        leak->distance = in.number();
        leak->pressure = in.number();
        leak->sound_level = in.number();
        leak->leakage_grade = in.integer();
        leak->calculate_loss = in.number();
        leak->calculate_costs = in.number();
        leak->image1_url = kPhotos[in.below(static_cast<int>(std::size(kPhotos)))];
        leak->image2_url = kPhotos[in.below(static_cast<int>(std::size(kPhotos)))];
        if (in.flag())
            leak->distance_unit = in.text(4);
        inputs.leaks.push_back(leak);
        // The selection holds the same leak objects as the full list, in the same order, and may
        // be empty.
        if (in.flag())
            inputs.selected.push_back(leak);
    }
    // Computed from the finished list, so the summary's figures have to cope with the NaN and
    // infinite values in the leaks.
    inputs.summary = summarize(project, inputs.leaks);
    inputs.customer.name = in.text(40);
    inputs.customer.address1 = in.text(80);
    inputs.company.name = in.text(40);
    inputs.company.contact_email = in.text(30);
    inputs.mediaFolder = media.path() + "/";
    // Half of the inputs use a logo file that is not a picture.
    inputs.logoPath = in.flag() ? media.path() + "/images/logo.png" : media.path() + "/images/garbage.jpg";

    std::string pdf;
    try {
        // The PDF arrives in pieces through the callback and is collected in memory; a throw part
        // way leaves it incomplete, and it is then not checked.
        const int pages = PdfQuorApi::generate(
            inputs, ReportAssets::packaged(), [&pdf](const char* bytes, std::size_t n) { pdf.append(bytes, n); });
        if (pages < 1)
            broken("a report without pages");
        // The header must be at the very start and the end marker within the last 16 bytes. The
        // size is compared first because subtracting 16 from a smaller unsigned size would wrap
        // around.
        if (pdf.rfind("%PDF-", 0) != 0 || pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0) == std::string::npos)
            broken("a report that is not a whole PDF");
    } catch (const std::exception&) {
        // A reported failure (a photo that is no picture, a block that fits no page) is an outcome.
    }
}
