/*
 * Writes real PDF reports into a temporary data folder and reads them back with Poppler and the
 * poppler-utils tools, comparing texts, pages, outline, pictures and tags. ReportSession builds a
 * complete request, a test changes it, and run() or runGenerateReport() writes the file that
 * path() names. ScriptedDialogs stands in for the user: answers are set before the run, and what
 * was shown is read from its events afterwards. The labels, file names, statistics and tag lines
 * behind the report are also tested directly, without a PDF.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <poppler-qt6.h>

#include "commands/project_detail.h"
#include "commands/report_command.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "pdf_structure.h"
#include "report/leak_statistics.h"
#include "report/pdf_quor_api.h"
#include "report/report_labels.h"
#include "scripted_dialogs.h"
#include "temp_data_dir.h"
#include "test_files.h"

namespace {

// The tests name a language by its code alone; the same catalogue then feeds both the report and
// the texts expected of it.
const AppLocalizations& catalogue(const char* language)
{
    return lookupAppLocalizations(AppLocale { language, "" });
}

// A project "P1" whose leaks are made by `leakAt`, with a complete customer and company.
struct ReportSession {
    TempDataDir dir;
    ScriptedDialogs dialogs;
    // run() and path() read the request anew at each call, so a test may change it after
    // construction and between two runs.
    ReportRequest request;

    // leakAt gets an index from 0 while ids and tags count from 1: index 0 is leak L1 with tag
    // A01B02C01.
    explicit ReportSession(int leaks, const std::function<void(Leak&, int)>& leakAt = {})
    {
        request.project = makeProject("P1", "Werk Nord");
        for (int i = 0; i < leaks; ++i) {
            auto leak = makeLeak("L" + std::to_string(i + 1), "P1");
            // Padded to two digits, so index 8 gives A01B02C09. A longer number is not cut: index
            // 104 gives A01B02C105.
            leak->tag = "A01B02C" + QString::number(i + 1).rightJustified(2, '0').toStdString();
            // An empty function is false and is skipped. The call comes after the tag is set, so
            // leakAt may replace any default.
            if (leakAt)
                leakAt(*leak, i);
            request.leaks.push_back(leak);
        }
        // A list of its own that points to the same leaks: clearing it drops the leak pages, while
        // request.leaks still feeds the statistics.
        request.selected = request.leaks;
        // Must follow the loop, so that the summary is made from the leaks as leakAt left them.
        request.summary = summarize(request.project, request.leaks);
        // Customer and company get both a name and an address1, because the command refuses to
        // write a report when it finds these missing.
        request.customer = std::make_shared<Customer>();
        request.customer->name = "Acme Druckluft";
        request.customer->address1 = "Hafenstraße 1";
        request.company = std::make_shared<ServiceCompany>();
        request.company->name = "Air Audit";
        request.company->address1 = "Dock 4";
    }

    // Calls generateReport directly, without the progress display; the tests of progress and
    // cancelling call runGenerateReport instead.
    Outcome run(const char* language = "en", QString* written = nullptr)
    {
        return generateReport(dir.storage(), dialogs, catalogue(language), request, written);
    }
    // Follows the project's current name, so after a rename it names the new file and no longer
    // the old one. It does not look at request.outputPath.
    QString path() const { return dir.documents() + "/" + reportFileName(*request.project); }
};

// A file that cannot be loaded records a failure and still returns null, so a caller has to check
// before it uses the document.
std::unique_ptr<Poppler::Document> open(const QString& path)
{
    auto document = Poppler::Document::load(path);
    EXPECT_NE(document, nullptr) << path.toStdString();
    return document;
}

QStringList pageTexts(const QString& path)
{
    QStringList texts;
    auto document = open(path);
    if (!document)
        return texts;
    // Index 0 is page 1. The null rectangle asks Poppler for the text of the whole page.
    for (int i = 0; i < document->numPages(); ++i)
        texts << document->page(i)->text(QRectF());
    return texts;
}

// The output of a poppler-utils tool on the file.
QString tool(const QString& name, const QString& path)
{
    // Only standard output is returned. A tool that cannot be started gives an empty text, so a
    // caller needs at least one check that something is there.
    QProcess p;
    p.start(name, { path });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray jpegOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // One flat colour is enough, since the tests look at the size in pixels and at whether the
    // file can be read as a picture.
    image.fill(QColor(0x3a, 0x6e, 0xa5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the JPEG bytes then land in `bytes`,
    // which the buffer only points to.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace

TEST(ReportLabels, FiftyEntriesFortyEightKeysInEveryLanguage)
{
    // Fifty entries give 48 keys, so two entries repeat a key that another one already has. Each
    // language must keep both numbers.
    for (const char* language : { "en", "de", "zh" }) {
        const auto entries = reportLabelEntries(catalogue(language));
        EXPECT_EQ(entries.size(), 50u) << language;
        EXPECT_EQ(reportLabelsByKey(catalogue(language)).size(), 48u) << language;
    }
    // The space at the end of the German "von " belongs to the label. The footer adds its own
    // space, which is why the German footer has two before the total.
    struct Case {
        const char* language;
        const char* key;
        std::string text;
    } cases[] = {
        { "en", "page", "Page" },
        { "de", "ofof", "von " },
        { "zh", "page", "页码：" },
        { "zh", "ofof", "/" },
        { "de", "list_of_leakages", "Liste alle Leckagen" },
        { "en", "hours", "hour(s)" },
        { "zh", "name", "公司名称" },
        { "de", "leak_numbers_by_grade", "Lecknummer nach Grad" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportLabelsByKey(catalogue(c.language)).at(c.key), c.text) << c.language << " " << c.key;
}

TEST(ReportFileName, StampWithoutColonsAndNameKeptInsideTheFolder)
{
    // Each character that is replaced becomes one underscore: the run of ">", "|", "*", "?" and
    // the tab after the 1 gives five. Dots, spaces and Chinese characters stay.
    auto project = makeProject("P1", "Hall 3");
    // Creation times are kept as text holding seconds since 1970; the colons of 14:05:09 become
    // underscores in the file name.
    project->create_at = "1622556309"; // 2021-06-01 14:05:09 UTC
    EXPECT_EQ(reportFileName(*project), "report_Hall 3_2021-06-01 14_05_09.pdf");
    project->name = "../Werk/Nord: \"A\" <1>|*?\t泄漏";
    EXPECT_EQ(reportFileName(*project), "report_.._Werk_Nord_ _A_ _1_____泄漏_2021-06-01 14_05_09.pdf");
}

TEST(LeakStatistics, GroupsCountsAndColours)
{
    std::vector<std::shared_ptr<Leak>> leaks;
    // "Hall A" gathers 10 + 4 = 14 from the first and last entry, "hall A" has 5 and the empty
    // location 1, together 20.
    const struct {
        const char* location;
        std::int64_t grade;
        double loss;
    } data[] = { { "Hall A", 2, 10 }, { "hall A", 2, 5 }, { "", 7, 1 }, { "Hall A", 1, 4 } };
    for (const auto& d : data) {
        // All four leaks share one id on purpose of nothing but grouping: the rows are formed by
        // location or grade, so the id plays no part.
        auto leak = makeLeak("L", "P");
        leak->location = d.location;
        leak->leakage_grade = d.grade;
        leak->calculate_loss = d.loss;
        leaks.push_back(leak);
    }
    const Statistics byLocation = statisticsByLocation(leaks);
    ASSERT_EQ(byLocation.rows.size(), 3u);
    EXPECT_EQ(byLocation.rows[0].caption, "Hall A");
    EXPECT_EQ(byLocation.rows[0].count, 2);
    EXPECT_EQ(byLocation.rows[0].loss, 14);
    EXPECT_EQ(byLocation.rows[1].caption, "hall A") << "case counts";
    EXPECT_EQ(byLocation.rows[2].caption, "") << "the empty text is a row of its own";
    EXPECT_EQ(byLocation.totalLoss, 20);

    // Grades 0 to 4 have a row even without leaks, as 0, 3 and 4 do here. A higher grade gets one
    // only when a leak has it, so 7 appears and 5 and 6 do not.
    const Statistics byGrade = statisticsByGrade(leaks, "Level");
    std::vector<std::string> captions;
    for (const auto& row : byGrade.rows)
        captions.push_back(row.caption);
    EXPECT_EQ(
        captions, (std::vector<std::string> { "Level 0", "Level 1", "Level 2", "Level 3", "Level 4", "Level 7" }));
    EXPECT_EQ(byGrade.rows[2].count, 2);
    EXPECT_EQ(byGrade.largestCount, 2);

    // Percentages are cut, not rounded: 5.99 of 100 is 5.
    EXPECT_EQ(wholePercent(5.99, 100), 5);
    EXPECT_EQ(wholePercent(6, 100), 6);
    EXPECT_EQ(chartColor(0), 0xFF6F00u) << "slice 0 takes entry 1";
    EXPECT_EQ(chartColor(44), 0xFFB300u) << "slice 44 takes entry 45";
    EXPECT_EQ(chartColor(110), 0x000000u);
    // The colours repeat after 111 slices, which makes slice 110 the last of the first round.
    EXPECT_EQ(chartColor(111), chartColor(0)) << "more slices than colours go round again";

    // Only the number of rows matters: five tables of 20 hold 100 of them, and the sixth takes the
    // other 5.
    std::vector<StatisticsRow> rows(105);
    const auto tables = statisticsTables(rows);
    ASSERT_EQ(tables.size(), 6u) << "rows past the hundredth continue in a sixth table";
    EXPECT_EQ(tables.back().size(), 5u);
}

TEST(ReportTags, TagColumnLines)
{
    // The first line holds the tag's last three characters, the second its characters four to six,
    // the third its first three. With nine characters these pieces meet exactly; with seven or
    // eight they overlap, as the E below stands in both "EFG" and "CDE".
    EXPECT_EQ(PdfQuorApi::tagLines("A01B02C03"), (std::vector<std::string> { "C03", "B02", "A01" }));
    EXPECT_EQ(PdfQuorApi::tagLines("T-5"), (std::vector<std::string> { "T-5", "", "" }));
    // Characters outside the basic plane count once and are never cut in two.
    EXPECT_EQ(PdfQuorApi::tagLines("AB\U0001F527CDEFG"), (std::vector<std::string> { "EFG", "CDE", "AB\U0001F527" }));
    // Five characters are too few to be cut, so the whole tag stands in the first line. They take
    // 20 bytes in UTF-8, so counting bytes instead of characters would cut the tag here.
    EXPECT_EQ(PdfQuorApi::tagLines("\U0001F527\U0001F527\U0001F527\U0001F527\U0001F527"),
        (std::vector<std::string> { "\U0001F527\U0001F527\U0001F527\U0001F527\U0001F527", "", "" }));
    // Seven characters: the last three are 泄漏点, characters four to six are 气泄漏, so 泄漏 is printed
    // twice.
    EXPECT_EQ(PdfQuorApi::tagLines("压缩空气泄漏点"), (std::vector<std::string> { "泄漏点", "气泄漏", "压缩空" }));
}

// With the list searched or filtered so that some ticked leaks are hidden, the report asks which
// to print, "all ticked" the default as without a filter; otherwise it asks nothing.
TEST(ReportCommand, AFilteredListAsksWhichTickedLeaksToPrint)
{
    std::vector<std::shared_ptr<Leak>> leaks;
    for (const char* id : { "L1", "L2", "L3", "L4" })
        leaks.push_back(makeLeak(id, "P1"));
    // Ticked and shown lists are picked from the same four leaks, so a leak in both lists is the
    // same object, with the same id.
    const auto pick = [&leaks](std::initializer_list<int> indexes) {
        std::vector<std::shared_ptr<Leak>> list;
        for (const int i : indexes)
            list.push_back(leaks[static_cast<std::size_t>(i)]);
        return list;
    };
    // A missing list reads "<closed>" and an empty one reads as no text, so giving up the report
    // cannot be mistaken for printing no leaks.
    const auto ids = [](const std::optional<std::vector<std::shared_ptr<Leak>>>& list) {
        if (!list)
            return QString("<closed>");
        QStringList names;
        for (const auto& leak : *list)
            names << QString::fromStdString(leak->id);
        return names.join(',');
    };
    // In the cases that ask, L1, L2 and L3 are ticked and L4 and L2 are shown. Only L2 is in both
    // lists, hence 1 of 3; L4 is shown but not ticked and does not count.
    const QString asked = "message|Erstelle PDF Report|Die Liste zeigt 1 der 3 für den Bericht angekreuzten Leckagen. "
                          "Welche soll er enthalten? Die Statistik zählt in beiden Fällen alle Leckagen des "
                          "Projekts.|Die 1 angezeigten,Alle 3 angekreuzten,Abbrechen";
    // The question comes only when some, but not all, of the ticked leaks are shown. With none of
    // them shown there is no smaller choice to offer, and all ticked leaks are printed unasked.
    const struct {
        const char* label;
        std::vector<std::shared_ptr<Leak>> ticked;
        std::vector<std::shared_ptr<Leak>> shown;
        QString answer;
        QString printed;
        bool asks;
    } cases[] = {
        { "not filtered", pick({ 0, 1, 2 }), pick({ 0, 1, 2, 3 }), "", "L1,L2,L3", false },
        { "every ticked leak shown", pick({ 0, 2 }), pick({ 0, 2 }), "", "L1,L3", false },
        { "no ticked leak shown", pick({ 0, 1 }), pick({ 3 }), "", "L1,L2", false },
        { "the shown", pick({ 0, 1, 2 }), pick({ 3, 1 }), "Die 1 angezeigten", "L2", true },
        { "all ticked", pick({ 0, 1, 2 }), pick({ 3, 1 }), "Alle 3 angekreuzten", "L1,L2,L3", true },
        { "cancelled", pick({ 0, 1, 2 }), pick({ 3, 1 }), "Abbrechen", "<closed>", true },
        { "closed", pick({ 0, 1, 2 }), pick({ 3, 1 }), "", "<closed>", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { c.answer };
        EXPECT_EQ(ids(reportLeaksToPrint(dialogs, catalogue("de"), c.ticked, c.shown)), c.printed);
        // The whole event list is compared, so a dialog that appears where none is expected fails
        // the case too.
        EXPECT_EQ(dialogs.events, c.asks ? QStringList { asked } : QStringList {});
        if (c.asks) {
            EXPECT_EQ(dialogs.defaultButtons, QStringList { "Alle 3 angekreuzten" });
        }
    }
}

// The checks come first, customer before company, one dialog; nothing is written.
TEST(ReportCommand, ChecksStopBeforeAnyFile)
{
    // Each change spoils a request that is otherwise complete. The first case spoils customer and
    // company together and still expects the customer's message alone, which fixes the order of
    // the checks.
    struct Case {
        const char* name;
        std::function<void(ReportRequest&)> change;
        QString message;
    } cases[] = {
        { "customer without address",
            [](ReportRequest& r) {
                r.customer->address1 = "";
                r.company->name = "";
            },
            "message|Customer info error|name or address1 can not be empty!|yes" },
        { "customer without name", [](ReportRequest& r) { r.customer->name = ""; },
            "message|Customer info error|name or address1 can not be empty!|yes" },
        { "company without address", [](ReportRequest& r) { r.company->address1 = ""; },
            "message|Service Company info error|name or address1 can not be empty!|yes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSession s(1);
        c.change(s.request);
        EXPECT_EQ(s.run(), Outcome::Failed);
        EXPECT_EQ(s.dialogs.messages(), QStringList { c.message });
        // The session starts with a data folder of its own, so a file at this path could only come
        // from the refused run.
        EXPECT_FALSE(QFile::exists(s.path()));
    }
}

TEST(ReportCommand, WritesOffersToOpenAndOpensOnRequest)
{
    ReportSession s(2);
    // The answer is the label of the button, so it has to match the text in the language of the
    // run.
    s.dialogs.buttonAnswers = { "Open" };
    QString written;
    EXPECT_EQ(s.run("en", &written), Outcome::Done);
    // Without an outputPath in the request, the path handed back is the documents folder with the
    // name from reportFileName.
    EXPECT_EQ(written, s.path());
    EXPECT_EQ(s.dialogs.events,
        (QStringList { "message|Generate PDF report for project: Werk Nord|Output: " + s.path() + "|Ok,Open",
            "open file|" + s.path() }));
    EXPECT_TRUE(QFile::exists(s.path()));

    // "Ok" closes without opening.
    s.dialogs.events.clear();
    // Events add up over the runs of a session; they are cleared before each new run so that the
    // list compared holds that run alone.
    s.dialogs.buttonAnswers = { "Ok" };
    EXPECT_EQ(s.run(), Outcome::Done);
    EXPECT_EQ(s.dialogs.events,
        QStringList { "message|Generate PDF report for project: Werk Nord|Output: " + s.path() + "|Ok,Open" });

    // A name that reads like a path still writes into the documents folder.
    s.dialogs.events.clear();
    s.request.project->name = "../../etc/x";
    EXPECT_EQ(s.run(), Outcome::Done);
    // Every slash in the project's name becomes an underscore, so path() has no further folder in
    // it and its parent is the documents folder itself.
    EXPECT_EQ(QFileInfo(s.path()).absolutePath(), QFileInfo(s.dir.documents()).absoluteFilePath());
    EXPECT_TRUE(QFile::exists(s.path()));
}

// A failure leaves no file behind, and an earlier good report stays as it was.
TEST(ReportCommand, FailuresLeaveNoFileAndKeepTheOldReport)
{
    ReportSession s(1);
    ASSERT_EQ(s.run(), Outcome::Done);
    // The bytes are kept rather than the date or size, so that a report written again with other
    // content is noticed.
    const QByteArray good = readFile(s.path());

    // A photo file that is there but no picture.
    writeFile(s.dir.appFolder() + "/storage/P1/images/L1_1.jpg", "not a picture");
    s.dialogs.events.clear();
    // A failing report also prints its exception to the console; the capture keeps that text for
    // the check below.
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.run(), Outcome::Failed);
    const std::string console = testing::internal::GetCapturedStdout();
    // Stops the test here when the number of messages is wrong, because the next check reads the
    // first one by index.
    ASSERT_EQ(s.dialogs.messages().size(), 1);
    EXPECT_TRUE(
        s.dialogs.messages()[0].startsWith("message|Generate PDF file Error|exception: Cannot read the picture '"))
        << s.dialogs.messages()[0].toStdString();
    EXPECT_NE(console.find("Exception: "), std::string::npos);
    EXPECT_EQ(readFile(s.path()), good) << "the earlier report is untouched";
    EXPECT_EQ(QDir(s.dir.documents()).entryList(QDir::Files).size(), 1) << "no temporary file left";

    // A folder that cannot be written (a file where the folder should be: refused even to root).
    QFile::remove(s.dir.appFolder() + "/storage/P1/images/L1_1.jpg");
    const QString blocker = s.dir.documents() + "/blocker";
    writeFile(blocker, "a file");
    // A set outputPath takes the place of the documents folder and the usual file name.
    s.request.outputPath = blocker + "/report.pdf";
    s.dialogs.events.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.run(), Outcome::Failed);
    // The text is not needed, but the call is: it ends the capture, and GoogleTest allows only one
    // capture of standard output at a time.
    testing::internal::GetCapturedStdout();
    // value(0) gives an empty text when there is no message, so the check fails instead of reading
    // past the end of the list.
    EXPECT_TRUE(s.dialogs.messages().value(0).startsWith("message|Generate PDF file Error|exception: Cannot write"))
        << s.dialogs.messages().value(0).toStdString();
    EXPECT_EQ(readFile(blocker), "a file");
}

// Footers count the whole document, in every language's own form.
TEST(ReportDocument, FootersCountTheWholeDocument)
{
    struct Case {
        const char* language;
        QString footer; // %1 page, %2 total
        QString heading;
    } cases[] = {
        { "en", "Page %1 of %2", "Leak losses(l/min)" },
        { "de", "Seite %1 von  %2", "Verluste(l/min)" },
        { "zh", "页码： %1 / %2", "泄漏损失(l/min)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ReportSession s(3);
        ASSERT_EQ(s.run(c.language), Outcome::Done);
        const QStringList pages = pageTexts(s.path());
        // The five pages also guarantee that pages[1], read after the loop, exists.
        ASSERT_GE(pages.size(), 5);
        // Text extraction merges runs of spaces, so the footer is compared with its spaces merged.
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i].simplified().contains(c.footer.arg(i + 1).arg(pages.size()).simplified()))
                << pages[i].toStdString();
        EXPECT_TRUE(pages[1].contains(c.heading)) << pages[1].toStdString();
    }
}

TEST(ReportDocument, WhatThePagesHold)
{
    {
        SCOPED_TRACE("no leaks: front and notes only");
        // With no leaks, the statistics and the leak pages are left out and two pages remain: the
        // front, then the notes.
        ReportSession s(0);
        s.request.project->note = "Nachmessung im März, Halle 3 – 泄漏检测";
        ASSERT_EQ(s.run("de"), Outcome::Done);
        const QStringList pages = pageTexts(s.path());
        ASSERT_EQ(pages.size(), 2);
        EXPECT_TRUE(pages[0].contains("Leckage-Bericht"));
        EXPECT_TRUE(pages[0].contains("Hafenstraße 1")) << "German text extracts as written";
        EXPECT_TRUE(pages[1].contains("Nachmessung im März, Halle 3 – 泄漏检测")) << "and Chinese too";
    }
    {
        SCOPED_TRACE("no leak ticked: no leak pages");
        ReportSession s(2);
        // Only the selection is emptied. The two leaks stay in request.leaks, so the location
        // statistics are still printed.
        s.request.selected.clear();
        ASSERT_EQ(s.run(), Outcome::Done);
        const QString all = pageTexts(s.path()).join("\n");
        EXPECT_FALSE(all.contains("List of Leakages"));
        EXPECT_TRUE(all.contains("Location Statistics"));
    }
    {
        SCOPED_TRACE("45 locations, grades 0-4 and 7");
        // Each leak has a location of its own, which gives 45 rows. Grades run 0 to 4 over and
        // over, and the last leak alone gets 7.
        ReportSession s(45, [](Leak& leak, int i) {
            leak.location = "Halle " + std::to_string(i + 1);
            leak.leakage_grade = i == 44 ? 7 : i % 5;
        });
        ASSERT_EQ(s.run("en"), Outcome::Done);
        const QString all = pageTexts(s.path()).join("\n");
        // A header for each location table (again on the next page where one continues there), one
        // for the group table (one group) and one for the grade table.
        EXPECT_GE(all.count("Leak costs(EUR)") - 2, 3) << "three tables of 20, 20 and 5 rows";
        // The 2 taken off are the headers of the group and grade tables. Three location tables
        // remain, and the upper limit leaves room for two headers repeated on a following page.
        EXPECT_LE(all.count("Leak costs(EUR)") - 2, 5);
        // indexOf gives -1 for a text that is not found, so a missing "Level 7" row fails the
        // order check below.
        const qsizetype level4 = all.indexOf("Level 4");
        const qsizetype level7 = all.indexOf("Level 7");
        EXPECT_GT(level4, all.indexOf("Level 0"));
        EXPECT_GT(level7, level4) << "a grade beyond 4 follows in its own row";
    }
    {
        SCOPED_TRACE("105 locations: six tables, none dropped");
        ReportSession s(105, [](Leak& leak, int i) { leak.location = "Ort " + std::to_string(i + 1); });
        s.request.selected.clear();
        ASSERT_EQ(s.run(), Outcome::Done);
        const QString all = pageTexts(s.path()).join("\n");
        // The word boundaries keep "Ort 1" from being found inside "Ort 10" or "Ort 105", so each
        // number has to be there itself.
        for (int i = 1; i <= 105; ++i)
            EXPECT_TRUE(all.contains(QRegularExpression(QString("\\bOrt %1\\b").arg(i)))) << i;
        EXPECT_GE(all.count("Leak costs(EUR)") - 2, 6);
    }
}

// A leak's section is never split: its first and last lines are on one page.
TEST(ReportDocument, SectionsStayWholeAndPhotosAreStoredSmall)
{
    // The note of 400 characters without a space makes each section tall, and every second leak
    // (L2, L4 to L12) has a second photo. Sections of different heights meet the page ends at
    // different places.
    ReportSession s(12, [](Leak& leak, int i) {
        leak.note = std::string(400, 'x');
        leak.image2_url = i % 2 ? "images/" + leak.id + "_2.jpg" : "";
    });
    // A phone photo upright, and one on its side.
    for (int i = 1; i <= 12; ++i) {
        const QString base = s.dir.appFolder() + "/storage/P1/images/L" + QString::number(i);
        writeFile(base + "_1.jpg", jpegOf(QSize(4000, 3000)));
        writeFile(base + "_2.jpg", jpegOf(QSize(3000, 4000)));
    }
    ASSERT_EQ(s.run(), Outcome::Done);
    const QStringList pages = pageTexts(s.path());
    for (int i = 1; i <= 12; ++i) {
        // The first line of the tag column holds the tag's last three characters, so leak 1 is
        // found by "C01".
        const QString tag = "C" + QString::number(i).rightJustified(2, '0');
        int pageOfTag = -1;
        // Goes on after a match, so the last page with the tag is taken; that page must also hold
        // the section's closing line.
        for (int p = 0; p < pages.size(); ++p) {
            if (pages[p].contains(tag))
                pageOfTag = p;
        }
        ASSERT_GE(pageOfTag, 0) << tag.toStdString();
        EXPECT_TRUE(pages[pageOfTag].contains("Last updated")) << "section of " << tag.toStdString() << " split";
    }
    // Photos are JPEGs about the size they are drawn at 200 dpi, not the phone's 4000 px.
    QProcess p;
    p.start("pdfimages", { "-list", s.path() });
    p.waitForFinished(30000);
    // The first two lines of the list are the column titles and the rule below them.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n').mid(2);
    int jpegs = 0;
    for (const QString& line : lines) {
        // Columns used, counted from 0: 2 is the type, 3 the width, 4 the height and 8 the
        // encoding. Shorter lines, such as the empty one at the end, and entries that are no plain
        // image are skipped.
        const QStringList f = line.simplified().split(' ');
        if (f.size() < 10 || f[2] != "image")
            continue;
        if (f[8] == "jpeg") {
            ++jpegs;
            // At 200 dpi, 1300 px are 6.5 inches, about 16.5 cm. A photo stored as taken would
            // have 4000 px on its longer side.
            EXPECT_LE(std::max(f[3].toInt(), f[4].toInt()), 1300) << line.toStdString();
        }
    }
    EXPECT_GE(jpegs, 12);
    EXPECT_LT(QFileInfo(s.path()).size(), 24 * 100 * 1024) << "at most about 100 KB a photo";
    const QString fonts = tool("pdffonts", s.path());
    // pdffonts lists "embedded" and "subset" side by side, so "yes yes" is a font with both. This
    // check also fails on empty output, which the next one, looking for a "no", would let pass.
    EXPECT_TRUE(fonts.contains("yes yes")) << "embedded as subsets: " << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(" no ")) << fonts.toStdString();
}

TEST(ReportDocument, OutlineLeadsToEveryPartAndLeak)
{
    ReportSession s(3);
    ASSERT_EQ(s.run(), Outcome::Done);
    auto document = open(s.path());
    ASSERT_NE(document, nullptr);
    QStringList titles;
    // The function has a declared type because it calls itself by name, which a lambda held in an
    // `auto` variable cannot do.
    std::function<void(const QVector<Poppler::OutlineItem>&)> walk = [&](const QVector<Poppler::OutlineItem>& items) {
        for (const auto& item : items) {
            // The title is added before its children are visited, so the flat list has the order
            // in which the outline reads from top to bottom.
            titles << item.name();
            walk(item.children());
        }
    };
    walk(document->outline());
    EXPECT_EQ(titles,
        (QStringList { "Leak Report", "Location Statistics", "Group Statistics", "Leak Grade Statistics",
            "List of Leakages", "A01B02C01", "A01B02C02", "A01B02C03", "Notes/Additional Info" }));
}

// Without an application that can show PDF files, "Open" names the file and its folder, to be
// copied; the report stays written.
TEST(ReportCommand, OpenWithoutAViewerNamesTheFileAndItsFolder)
{
    // The English word "Output" in the German message is the catalogue's own text and is expected
    // as it stands.
    struct Case {
        const char* language;
        QString output;
        QString message; // %1 the file's name, %2 its folder
    } cases[] = {
        { "en", "message|Generate PDF report for project: Werk Nord|Output: %1|Ok,Open",
            "message|PDF not opened|No application could be started to show the report. It is saved here; open it from "
            "its folder:\n\nFile: %1\nFolder: %2|Ok" },
        { "de", "message|Erstelle PDF Bericht für Projekt: Werk Nord|Output: %1|Ok,Öffnen",
            "message|PDF nicht geöffnet|Es konnte kein Programm gestartet werden, das den Bericht anzeigt. Er ist hier "
            "gespeichert; öffnen Sie ihn aus seinem Ordner:\n\nDatei: %1\nOrdner: %2|Ok" },
        { "zh", "message|为项目生成 PDF 报告: Werk Nord|输出: %1|OK,打开",
            "message|未打开 PDF|无法启动用于显示报告的应用程序。报告已保存在以下位置，请从其文件夹中打开：\n\n文件: "
            "%1\n文件夹: %2|OK" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ReportSession s(1);
        s.dialogs.buttonAnswers = { catalogue(c.language).open() };
        // Makes the scripted desktop report that the file could not be opened. The outcome is
        // still Done, since the report itself was written.
        s.dialogs.openFileResult = false;
        testing::internal::CaptureStdout();
        EXPECT_EQ(s.run(c.language), Outcome::Done);
        const std::string console = testing::internal::GetCapturedStdout();
        const QString name = reportFileName(*s.request.project);
        // Both values go into one arg() call, so a percent sign in the file name cannot be taken
        // for the place of the folder.
        EXPECT_EQ(s.dialogs.events,
            (QStringList { c.output.arg(s.path()), "open file|" + s.path(), c.message.arg(name, s.dir.documents()) }));
        EXPECT_NE(console.find("Could not open " + s.path().toStdString()), std::string::npos) << console;
        EXPECT_TRUE(QFile::exists(s.path()));
    }
}

// "Generate PDF report …" tells the layout, then every page written of all, in order.
TEST(ReportCommand, ProgressTellsThePagesWritten)
{
    for (const char* language : { "en", "de", "zh" }) {
        SCOPED_TRACE(language);
        ReportSession s(6);
        s.dialogs.recordSteps = true;
        const AppLocalizations& t = catalogue(language);
        EXPECT_EQ(runGenerateReport(s.dir.storage(), s.dialogs, t, s.request), Outcome::Done);
        auto document = open(s.path());
        ASSERT_NE(document, nullptr);
        // The number of pages is read from the finished file, since the expected steps are built
        // from it.
        const int pages = document->numPages();
        ASSERT_GE(pages, 5);
        QStringList expected { "progress|" + t.generatePdfReport() + "|" + t.cancel(),
            "step|0/0|" + t.reportLayingOut() };
        // Counts from 0 up to and including the last page. With the layout step before it, a
        // report of 5 pages makes 7 steps.
        for (int i = 0; i <= pages; ++i)
            expected << QString("step|%1/%2|").arg(i).arg(pages) + t.reportPagesWritten().arg(i).arg(pages);
        // The final message is copied from the run, so its wording is not tested here, only its
        // place: after the last step and before the progress ends.
        expected << s.dialogs.messages() << "progress end";
        EXPECT_EQ(s.dialogs.events, expected);
    }
    EXPECT_EQ(catalogue("en").reportPagesWritten().arg(3).arg(7), "3 of 7 pages written");
    EXPECT_EQ(catalogue("de").reportPagesWritten().arg(3).arg(7), "3 von 7 Seiten geschrieben");
    EXPECT_EQ(catalogue("zh").reportPagesWritten().arg(3).arg(7), "已写入 3 / 7 页");
}

// A cancel at any step, even after the last page, writes nothing: an earlier report of the same
// name stays as it was, no temporary file is left, and the command ends Cancelled without a word.
TEST(ReportCommand, CancelAtAnyStepWritesNothingAndKeepsTheEarlierReport)
{
    ReportSession s(6);
    ASSERT_EQ(s.run(), Outcome::Done);
    const QByteArray earlier = readFile(s.path());
    const int pages = open(s.path())->numPages();
    const QString title = "progress|Generate PDF report …|Cancel";

    // Step 1 is the layout and the other pages + 1 steps count from 0 to all pages written, so the
    // last round cancels when every page is done.
    for (int step = 1; step <= pages + 2; ++step) {
        SCOPED_TRACE(step);
        s.request.project->note = "changed"; // a report that differs from the earlier one
        // A new object rather than cleared events, so that nothing the dialogs kept from the
        // previous round reaches this one.
        s.dialogs = ScriptedDialogs();
        s.dialogs.recordSteps = true;
        s.dialogs.cancelAtStep = step;
        const Outcome outcome = runGenerateReport(s.dir.storage(), s.dialogs, catalogue("en"), s.request);
        EXPECT_EQ(outcome, Outcome::Cancelled);
        EXPECT_EQ(exitCodeOf(outcome), 1);
        // One opening line, `step` steps, "cancel" and "progress end" make step + 3 events. The
        // steps have the indexes 1 to `step`, which puts "cancel" at step + 1.
        ASSERT_EQ(s.dialogs.events.size(), step + 3) << s.dialogs.events.join('\n').toStdString();
        EXPECT_EQ(s.dialogs.events.first(), title);
        EXPECT_EQ(s.dialogs.events[step + 1], "cancel");
        EXPECT_EQ(s.dialogs.events.last(), "progress end");
        EXPECT_TRUE(s.dialogs.messages().isEmpty());
        EXPECT_EQ(readFile(s.path()), earlier);
        // Compares the names, so a temporary file left beside the report is noticed, as is a
        // report under another name.
        EXPECT_EQ(QDir(s.dir.documents()).entryList(QDir::Files), QStringList { QFileInfo(s.path()).fileName() });
    }

    // Without an earlier report there is none afterwards.
    ReportSession fresh(2);
    // The steps are the layout, then 0, 1 and 2 pages written, so the cancel comes when two pages
    // are counted.
    fresh.dialogs.cancelAtStep = 4;
    EXPECT_EQ(
        runGenerateReport(fresh.dir.storage(), fresh.dialogs, catalogue("en"), fresh.request), Outcome::Cancelled);
    EXPECT_TRUE(QDir(fresh.dir.documents()).entryList(QDir::Files).isEmpty());
}

// The PDF tells its title, author, creator, creation date and language, and is tagged for screen
// readers: headings, texts, tables, the photos and charts with their alternative texts, and the
// tags read whole.
TEST(ReportDocument, MetadataLanguageAndStructure)
{
    struct Case {
        const char* language;
        QString title;
        QString lang;
        QString photo;
        QString logo;
        QString pie;
        QString bars;
    } cases[] = {
        { "en", "Leak Report – Werk Nord", "en", "Photo 1 of leak A01B02C01", "Logo of Air Audit",
            "Leak losses by location: Hall 1 100%",
            "Leak number by Grade: Level 0 = 0, Level 1 = 0, Level 2 = 3, Level 3 = 0, Level 4 = 0" },
        { "de", "Leckage-Bericht – Werk Nord", "de", "Foto 1 der Leckage A01B02C01", "Logo von Air Audit",
            "Leckage-Verluste nach Ort: Hall 1 100%",
            "Lecknummer nach Grad: Grad 0 = 0, Grad 1 = 0, Grad 2 = 3, Grad 3 = 0, Grad 4 = 0" },
        { "zh", "泄漏报告 – Werk Nord", "zh-CN", "泄漏 A01B02C01 的照片 1", "Air Audit 的标志",
            "按位置统计的泄漏损失: Hall 1 100%",
            "按泄漏等级统计的泄漏数量: 等级 0 = 0, 等级 1 = 0, 等级 2 = 3, 等级 3 = 0, 等级 4 = 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // All three leaks have grade 2, hence "Level 2 = 3" and zeros elsewhere in the bar chart's
        // text. The first leak also names a second picture for which no file is written; the
        // default picture takes its place and gets no alternative text.
        ReportSession s(3, [](Leak& leak, int i) {
            leak.leakage_grade = 2;
            leak.image2_url = i == 0 ? "images/none.jpg" : leak.image2_url;
        });
        for (int i = 1; i <= 3; ++i)
            writeFile(
                s.dir.appFolder() + "/storage/P1/images/L" + QString::number(i) + "_1.jpg", jpegOf(QSize(400, 300)));
        writeFile(s.dir.storage().getLogoPath(), readFile(QUOR_ASSET_DIR "/images/Logo_ARDEO_black.png"));
        const QDateTime started = QDateTime::currentDateTime();
        ASSERT_EQ(s.run(c.language), Outcome::Done);

        auto document = open(s.path());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->info("Title"), c.title);
        EXPECT_EQ(document->info("Author"), "Air Audit");
        EXPECT_EQ(document->info("Creator"), "QUOR " QUOR_VERSION);
        // The difference may go either way, as a PDF date holds whole seconds and can lie just
        // before the start.
        EXPECT_LE(std::abs(document->date("CreationDate").secsTo(started)), 60);
        EXPECT_TRUE(tool("pdfinfo", s.path()).contains(QRegularExpression("Tagged: +yes")));

        const PdfStructure structure(s.path());
        EXPECT_TRUE(structure.checked) << structure.checkOutput.toStdString();
        EXPECT_EQ(PdfStructure::text(structure.catalog["/Lang"]), c.lang);
        EXPECT_TRUE(structure.catalog["/MarkInfo"].toObject()["/Marked"].toBool());
        EXPECT_TRUE(structure.catalog.contains("/StructTreeRoot"));
        EXPECT_TRUE(structure.identifiesItself(c.title)) << structure.metadata.toStdString();
        EXPECT_EQ(structure.headersWithoutScope(), 0);

        const QStringList roles = structure.roles();
        EXPECT_EQ(roles.count("Document"), 1);
        EXPECT_EQ(roles.count("H1"), 1) << "the report's title";
        // Project info, service company, project summary, statistics, leaks, notes.
        EXPECT_EQ(roles.count("H2"), 6) << roles.join(' ').toStdString();
        EXPECT_EQ(roles.count("H3"), 3) << "location, group and grade statistics";
        EXPECT_EQ(roles.count("Table"), 3);
        // Order in the document: 0 is the logo, 1 to 4 are the charts with the location pie first
        // and the grade bars last, 5 to 7 the first photos of leaks 1 to 3.
        const QStringList alts = structure.alts();
        // The logo, the four charts, the photos the leaks have (the default picture is none).
        ASSERT_EQ(alts.size(), 1 + 4 + 3) << alts.join('\n').toStdString();
        EXPECT_EQ(alts[0], c.logo);
        EXPECT_EQ(alts[1], c.pie);
        EXPECT_EQ(alts[4], c.bars);
        EXPECT_EQ(alts[5], c.photo);
        EXPECT_EQ(alts[7], QString(c.photo).replace("C01", "C03"));

        // The tag, printed in pieces of three from its end, reads and is found whole.
        QStringList actual;
        // The first piece of each tag carries the whole tag as its replacement text and the other
        // two carry an empty one, so a screen reader says it once. An empty text is listed, an
        // element without the entry is not.
        for (const PdfStructure::Element& e : structure.elements) {
            if (e.value.contains("/ActualText"))
                actual << e.role + ":" + PdfStructure::text(e.value["/ActualText"]);
        }
        EXPECT_EQ(
            actual, (QStringList { "P:A01B02C01", "P:", "P:", "P:A01B02C02", "P:", "P:", "P:A01B02C03", "P:", "P:" }));
    }
}

// On Letter the report holds what it holds on A4, word for word (the page numbers apart), on pages
// of 612 x 792 pt with every text inside the margins; each leak's section stays on one page, also
// the tallest (an upright photo), and the grade statistics keep their table and both charts on one
// page. A4 is measured the same way, as the paper the layout was made for.
TEST(ReportDocument, LetterHoldsWhatA4HoldsInsideItsMargins)
{
    // For each language A4 has to come before Letter, because the words found on A4 are what the
    // Letter run is compared with.
    struct Case {
        const char* language;
        Paper paper;
        QSizeF size;
    } cases[] = {
        { "en", Paper::A4, { 595.28, 841.89 } },
        { "en", Paper::Letter, { 612, 792 } },
        { "de", Paper::A4, { 595.28, 841.89 } },
        { "de", Paper::Letter, { 612, 792 } },
        { "zh", Paper::A4, { 595.28, 841.89 } },
        { "zh", Paper::Letter, { 612, 792 } },
    };
    // Taken off the page sizes below, so it is in points like them.
    const double margin = 2 * pdf::kCm;
    std::map<std::string, QStringList> wordsOnA4;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + paperName(c.paper));
        // Six leaks of the six grades: the grade page holds its longest table.
        ReportSession s(6, [](Leak& leak, int i) {
            // Only the first leak has the long location, which has to wrap in its table cell; the
            // other five have short ones.
            leak.location = i == 0 ? "Kompressorraum Nord, Übergabestation Halle 12" : "Halle " + std::to_string(i);
            leak.grp = "Linie " + std::to_string(i % 2);
            // Grades 0 to 5: the five rows that are there in any case and one more for grade 5.
            leak.leakage_grade = i;
            leak.note = i == 1 ? "Ventil undicht am Flansch hinter der Schutzhaube, Dichtung DN50 bestellen und beim "
                                 "nächsten Stillstand der Linie tauschen"
                               : "";
            leak.calculate_loss = 10.5 * (i + 1);
            leak.calculate_costs = 120 * (i + 1);
        });
        s.request.paper = c.paper;
        // Leak 1's first photo upright, as tall as a photo is drawn; the others lying.
        const QString images = s.dir.appFolder() + "/storage/P1/images/";
        writeFile(images + "L1_1.jpg", jpegOf(QSize(1500, 2000)));
        for (int i = 2; i <= 6; ++i)
            writeFile(images + "L" + QString::number(i) + "_1.jpg", jpegOf(QSize(2000, 1500)));
        ASSERT_EQ(s.run(c.language), Outcome::Done);

        auto document = open(s.path());
        ASSERT_NE(document, nullptr);
        // Taken from the same catalogue as the report, so the headings searched for below match
        // its language.
        const ReportLabels labels = reportLabels(catalogue(c.language));
        const int pages = document->numPages();
        QStringList words;
        int sections = 0;
        for (int p = 0; p < pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const auto page = document->page(p);
            EXPECT_NEAR(page->pageSizeF().width(), c.size.width(), 0.01);
            EXPECT_NEAR(page->pageSizeF().height(), c.size.height(), 0.01);
            const QRectF inside(margin, margin, c.size.width() - 2 * margin, c.size.height() - 2 * margin);
            // Each box is a word with its place on the page. Half a point of tolerance is allowed
            // on every side of the area inside the margins.
            for (const auto& box : page->textList())
                EXPECT_TRUE(inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box->boundingBox()))
                    << box->text().toStdString() << " at " << box->boundingBox().x() << "," << box->boundingBox().y()
                    << " " << box->boundingBox().width() << "x" << box->boundingBox().height();

            // The footer is left out of the words: its page count differs between the papers.
            QString text = page->text(QRectF()).simplified();
            // Built from the labels as the report does it and then simplified like the page's
            // text; otherwise the two spaces after the German "von" would never match.
            const QString footer = QString::fromStdString(
                labels.page + " " + std::to_string(p + 1) + " " + labels.ofof + " " + std::to_string(pages))
                                       .simplified();
            EXPECT_TRUE(text.endsWith(footer)) << text.toStdString();
            // Relies on the check above: the footer is the last text of the page, and both texts
            // had their spaces merged, so its length is exactly what has to go.
            text.chop(footer.size());
            words += text.split(' ', Qt::SkipEmptyParts);

            // A section begins with its "Leak info" heading and ends with its "Last updated" line.
            const QString info = QString::fromStdString(labels.leakInfo);
            const QString updated = QString::fromStdString(labels.lastUpdated);
            // Equal counts on every page mean that each section begun there also ends there.
            EXPECT_EQ(text.count(info), text.count(updated)) << "a section split: " << text.toStdString();
            sections += static_cast<int>(text.count(info));
            if (text.contains(QString::fromStdString(labels.leakGradeStatistics))) {
                EXPECT_TRUE(text.contains(QString::fromStdString(labels.leakNumbersByGrade))
                    && text.contains(QString::fromStdString(labels.leakGrade)))
                    << "the bar chart left the grade page: " << text.toStdString();
            }
        }
        // Needed beside the comparison of counts, which would also hold if neither heading were
        // found on any page.
        EXPECT_EQ(sections, 6);
        // Page breaks fall at different places on the two papers, which can change the order of
        // the extracted words. Sorted lists still show a word that is missing, added or cut.
        words.sort();
        if (c.paper == Paper::A4) {
            wordsOnA4[c.language] = words;
        } else if (wordsOnA4.count(c.language)) {
            EXPECT_EQ(words, wordsOnA4[c.language]);
        }
        // The word has to be found in one piece; cut off or broken in the middle, it would not be
        // in the list.
        EXPECT_TRUE(words.contains("Übergabestation")) << "a long location is wrapped, not cut";
    }
}
