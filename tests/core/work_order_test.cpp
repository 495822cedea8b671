/*
 * Checks the work order from the row calculation up to the finished PDF and the command line. Most
 * tests build a WorkOrderSession, change its request or its scripted dialogs, run it, and then
 * read the file at path() back with Poppler or PdfStructure. Changes to the request must come
 * before run(), and path() follows the request's project and date. Page text is compared with its
 * white space collapsed, so expected strings are written with single spaces. The command tests
 * also compare the recorded dialog events, and the last test starts from `quor` arguments and
 * looks at the exit code, both output streams and the PDF.
 */
#include <gtest/gtest.h>

#include "run_quor.h"

#include <functional>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <poppler-qt6.h>

#include "commands/work_order_command.h"
#include "export_folder.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "pdf_structure.h"
#include "report/work_order.h"
#include "scripted_dialogs.h"
#include "test_files.h"

namespace {

const AppLocalizations& catalogue(const char* language)
{
    return lookupAppLocalizations(AppLocale { language, "" });
}

// A project "P1" whose leaks "WO-01", "WO-02", … are made by `leakAt`, which may also set the
// leak's repair (a leak whose repair keeps no status has none stored).
struct WorkOrderSession {
    // Declared first and therefore destroyed last, so the folder is still there while the dialogs
    // and the request are torn down.
    TempDataDir dir;
    ScriptedDialogs dialogs;
    WorkOrderRequest request;

    // Without `leakAt`, leak i costs 10 × (i + 1) a year and loses i + 1, and no repair is stored.
    // Later leaks are thus the dearer ones, and the printed order is the reverse of the creation
    // order.
    explicit WorkOrderSession(int leaks, const std::function<void(Leak&, LeakRepair&, int)>& leakAt = {})
    {
        request.project = makeProject("P1", "Werk Nord");
        for (int i = 0; i < leaks; ++i) {
            auto leak = makeLeak("L" + std::to_string(i + 1), "P1");
            // Two digits keep the tags equally long up to 99 leaks, and no tag is then the
            // beginning of another, which matters because the tests search for tags as plain text.
            leak->tag = "WO-" + QString::number(i + 1).rightJustified(2, '0').toStdString();
            leak->calculate_costs = 10.0 * (i + 1);
            leak->calculate_loss = i + 1;
            auto repair = std::make_shared<LeakRepair>();
            // The repair carries its leak's id and project id, which is what ties the two together
            // in the request.
            repair->id = leak->id;
            repair->project_id = "P1";
            // Runs after the defaults are set, so it can override any of them, and before the
            // status is looked at, since that decides whether the repair joins the request.
            if (leakAt)
                leakAt(*leak, *repair, i);
            request.leaks.push_back(leak);
            if (!repair->status.empty())
                request.repairs.push_back(repair);
        }
        request.customer = std::make_shared<Customer>();
        request.customer->name = "Acme Druckluft Straße";
        request.company = std::make_shared<ServiceCompany>();
        request.company->name = "Air Audit";
        request.date = QDate(2026, 3, 14);
    }

    // Calls the generator directly rather than the command around it, with the request's own
    // statuses, paper and output path. `written` may stay null when the caller does not need the
    // path.
    Outcome run(const char* language = "en", QString* written = nullptr)
    {
        return generateWorkOrder(dir.storage(), dialogs, catalogue(language), request, written);
    }
    // The default target only: it does not look at request.outputPath, so it names the wrong file
    // once a test has set that.
    QString path() const { return dir.documents() + "/" + workOrderFileName(*request.project, request.date); }
};

// One string per page. A file that does not load is reported with EXPECT and gives an empty list,
// because the ASSERT macros cannot be used in a function that returns a value; callers that index
// the result check its size first.
QStringList pageTexts(const QString& path)
{
    QStringList texts;
    auto document = Poppler::Document::load(path);
    EXPECT_NE(document, nullptr) << path.toStdString();
    if (!document)
        return texts;
    // simplified() turns line breaks and runs of blanks into single spaces, so a table row can be
    // found as one string wherever its cells were placed.
    for (int i = 0; i < document->numPages(); ++i)
        texts << document->page(i)->text(QRectF()).simplified();
    return texts;
}

// Six leaks: their costs, losses and repairs.
void sixLeaks(Leak& leak, LeakRepair& repair, int i)
{
    // Each loss is a tenth of the cost, so the cumulative shares come out the same by either
    // quantity; CumulativeShareIsOfTheCosts is the test that tells them apart. Leaks 1 and 4 cost
    // the same on purpose of the tie rule, and leak 1 has no stored repair yet is expected as
    // "Open".
    const struct {
        double cost;
        double loss;
        const char* status; // "" for none stored
        const char* assignee;
        const char* due;
    } data[] = {
        { 100, 10, "", "", "" },
        { 500, 50, "assigned", "Jana Kühn", "2027-01-31" },
        { 300, 30, "open", "", "" },
        { 100, 10, "open", "", "2027-02-01" },
        { 900, 90, "repaired", "Jana Kühn", "" },
        { 50, 5, "deferred", "", "" },
    };
    leak.calculate_costs = data[i].cost;
    leak.calculate_loss = data[i].loss;
    repair.status = data[i].status;
    repair.assignee = data[i].assignee;
    repair.due_date = data[i].due;
}

} // namespace

TEST(WorkOrderFileName, DateAndTheReportsRules)
{
    // The colon, both quotation marks and the slash become one underscore each, so the adjacent
    // `"/` gives two, while blanks and Chinese characters stay.
    auto project = makeProject("P1", "Hall 3: \"Nord\"/泄漏");
    EXPECT_EQ(workOrderFileName(*project, QDate(2026, 3, 14)), "work_order_Hall 3_ _Nord__泄漏_2026-03-14.pdf");
}

// Rows by yearly cost, highest first (equal costs in the project's order), each with the share of
// the listed losses so far; the header totals the listed leaks; the statuses choose the leaks.
TEST(WorkOrderDocument, OrderSharesTotalsAndStatusFilter)
{
    struct Case {
        const char* name;
        std::vector<RepairStatus> statuses;
        // A line reads rank, tag, location, group, notes, grade, loss, cost, cumulative share,
        // status, assignee and due date; empty cells leave no trace in the text. For open and
        // assigned the costs are 500 + 300 + 100 + 100 = 1000, so the shares run 50, 80, 90, 100.
        // For repaired and deferred they are 900 of 950 = 94.7, then 100.
        QStringList rows; // as the table's lines read
        QStringList absent;
        QStringList header;
    } cases[] = {
        { "open and assigned", defaultWorkOrderStatuses(),
            { "1 WO-02 Hall 1 Line A 2 50.00 500 50.0 Assigned Jana Kühn 2027-01-31",
                "2 WO-03 Hall 1 Line A 2 30.00 300 80.0 Open", "3 WO-01 Hall 1 Line A 2 10.00 100 90.0 Open",
                "4 WO-04 Hall 1 Line A 2 10.00 100 100.0 Open 2027-02-01" },
            { "WO-05", "WO-06", "Repaired", "Deferred" },
            { "Repair statuses: Open, Assigned", "Leaks to repair: 4", "Losses of these leaks: 100.00 l/min",
                "Costs/year of these leaks: 1000 EUR",
                // 100 l/min = 0.1 m³/min × 5.65 kW × 8760 h = 4949.4 kWh; × 0.40 kg = 1979.76 kg
                "Energy/year of these leaks: 4949 kWh", "CO2/year of these leaks: 1.98 t", "All 4 leaks, by rank" } },
        { "repaired and deferred", { RepairStatus::Repaired, RepairStatus::Deferred },
            { "1 WO-05 Hall 1 Line A 2 90.00 900 94.7 Repaired Jana Kühn",
                "2 WO-06 Hall 1 Line A 2 5.00 50 100.0 Deferred" },
            { "WO-01", "WO-02", "WO-03", "WO-04", "Open", "Assigned" },
            { "Repair statuses: Repaired, Deferred", "Leaks listed: 2", "Losses of these leaks: 95.00 l/min",
                "Costs/year of these leaks: 950 EUR",
                // 0.095 m³/min × 5.65 × 8760 = 4701.93 kWh; × 0.40 = 1880.77 kg
                "Energy/year of these leaks: 4702 kWh", "CO2/year of these leaks: 1.88 t" } },
        { "none has it", { RepairStatus::Verified }, {}, { "WO-0" },
            { "Repaired leaks: 0", "No leak has one of these statuses." } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session per case gives each its own folder, so a PDF from the case before cannot
        // be read by mistake.
        WorkOrderSession s(6, sixLeaks);
        s.request.statuses = c.statuses;
        ASSERT_EQ(s.run(), Outcome::Done);
        const QString all = pageTexts(s.path()).join(' ');
        // Each search starts where the last row was found, so rows that are all present but in the
        // wrong order fail too. A missing row gives -1, and std::max then keeps the old position
        // so the remaining rows are still checked.
        qsizetype at = 0;
        for (const QString& row : c.rows) {
            const qsizetype found = all.indexOf(row, at);
            EXPECT_GE(found, 0) << row.toStdString() << " after " << at << " in\n" << all.toStdString();
            at = std::max(found, at);
        }
        for (const QString& text : c.absent)
            EXPECT_FALSE(all.contains(text)) << text.toStdString();
        for (const QString& text : c.header)
            EXPECT_TRUE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
        for (const char* text : { "Project Name: Werk Nord", "Customer: Acme Druckluft Straße", "Date: 2026-03-14" })
            EXPECT_TRUE(all.contains(text)) << text;
    }

    // The rows as the table gets them.
    WorkOrderSession s(6, sixLeaks);
    // All six leaks go in here with empty repairs, because choosing by status is not part of
    // WorkOrder::rows.
    std::vector<WorkOrderLeak> items;
    for (const auto& leak : s.request.leaks)
        items.push_back({ leak, LeakRepair() });
    const std::vector<WorkOrderRow> rows = WorkOrder::rows(items);
    std::vector<std::string> tags;
    for (const WorkOrderRow& row : rows)
        tags.push_back(row.item->leak->tag);
    // The costs are 900, 500, 300, 100, 100 and 50. WO-01 stays ahead of WO-04 at the tie, so the
    // row at index 3 has rank 4: ranks count from 1 and are not shared between equal costs.
    EXPECT_EQ(tags, (std::vector<std::string> { "WO-05", "WO-02", "WO-03", "WO-01", "WO-04", "WO-06" }));
    EXPECT_DOUBLE_EQ(rows.back().cumulativeShare, 100);
    EXPECT_EQ(rows[3].rank, 4);
}

// What the crew acts on: each leak's note and repair note, an untagged leak by its id, the tag
// never broken and no heading broken inside a word, on A4 and Letter (landscape both).
TEST(WorkOrderDocument, NotesIdsAndWholeWords)
{
    struct Case {
        const char* language;
        Paper paper;
        // Points at 72 to the inch: A4 on its side is 297 × 210 mm, or 841.89 × 595.28, and Letter
        // on its side is 11 × 8.5 in, or 792 × 612.
        QSizeF size;
        QStringList words; // each a whole word of the table, on one line
    } cases[] = {
        { "en", Paper::A4, { 841.89, 595.28 },
            { "KOMP-NORD-0001-A", "(L2)", "Valve", "flange", "Repair:", "DN50", "Cumulative", "(signature)", "Location",
                "(l/min)" } },
        { "de", Paper::Letter, { 792, 612 },
            { "KOMP-NORD-0001-A", "(L2)", "Valve", "flange", "Reparatur:", "DN50", "Reparaturstatus", "Kumulierter",
                "(Unterschrift)", "Zuständig", "(l/min)", "Hall" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // One leak for each risk: a long tag with both notes, a leak without a tag that must
        // appear as "(L2)", and a group name with a word too long to sit comfortably in a narrow
        // column.
        WorkOrderSession s(3, [](Leak& leak, LeakRepair& repair, int i) {
            if (i == 0) {
                leak.tag = "KOMP-NORD-0001-A";
                leak.note = "Valve leaks at the flange";
                repair.status = "open";
                repair.note = "Order gasket DN50";
            } else if (i == 1) {
                leak.tag.clear();
            } else {
                leak.grp = "Kompressorraum-Überdruckleitung-Nord";
            }
        });
        s.request.paper = c.paper;
        ASSERT_EQ(s.run(c.language), Outcome::Done);
        auto document = Poppler::Document::load(s.path());
        ASSERT_NE(document, nullptr);
        EXPECT_NEAR(document->page(0)->pageSizeF().width(), c.size.width(), 0.1);
        EXPECT_NEAR(document->page(0)->pageSizeF().height(), c.size.height(), 0.1);
        // Poppler returns one box per word on a line, so a word broken over two lines shows up as
        // two boxes and the exact match below fails.
        QStringList boxes;
        for (int page = 0; page < document->numPages(); ++page) {
            for (const auto& box : document->page(page)->textList())
                boxes << box->text();
        }
        for (const QString& word : c.words)
            EXPECT_TRUE(boxes.contains(word)) << word.toStdString() << " in " << boxes.join('|').toStdString();
        // Looks for the typographic hyphen U+2010 and the soft hyphen U+00AD at the end of a box.
        // A plain "-" is not counted, since the tag and the group contain it themselves.
        for (const QString& box : boxes)
            EXPECT_FALSE(box.endsWith(QChar(0x2010)) || box.endsWith(QChar(0xAD)))
                << "hyphenated: " << box.toStdString();
    }
}

// A long list: the table goes on over pages under its header row, every page numbered; the chart
// shows the 20 costliest and says so; the PDF is tagged with a table and the chart as a figure.
// The table's share and the chart's line cumulate the quantity the list is sorted by, the yearly
// cost: a leak that loses much but costs little (another price, fewer hours) does not make the
// first rows look like most of the losses. A negative cost counts as none, as in the chart.
TEST(WorkOrderDocument, CumulativeShareIsOfTheCosts)
{
    // The positive costs add up to 100, so the shares can be read off: 80, then 90, then 100, and
    // the negative cost adds nothing to the last row. Were -30 counted, the total would be 70 and
    // the first row would already stand above 100 %. By losses, "cheap-big" alone would make up 90
    // of 125.
    struct Fixture {
        const char* tag;
        double loss;
        double cost;
    } fixtures[] = { { "cheap-big", 90, 10 }, { "dear-small", 10, 80 }, { "bad", 5, -30 }, { "middle", 20, 10 } };
    std::vector<WorkOrderLeak> items;
    for (const Fixture& f : fixtures) {
        auto leak = makeLeak(f.tag, "P1");
        leak->tag = f.tag;
        leak->calculate_loss = f.loss;
        leak->calculate_costs = f.cost;
        items.push_back({ leak, LeakRepair() });
    }
    const std::vector<WorkOrderRow> rows = WorkOrder::rows(items);
    std::vector<std::pair<std::string, double>> shares;
    for (const WorkOrderRow& row : rows)
        shares.emplace_back(row.item->leak->tag, row.cumulativeShare);
    EXPECT_EQ(shares,
        (std::vector<std::pair<std::string, double>> {
            { "dear-small", 80.0 }, { "cheap-big", 90.0 }, { "middle", 100.0 }, { "bad", 100.0 } }));
}

TEST(WorkOrderDocument, PagesChartAndStructure)
{
    // Costs run from 10 to 600, 18,300 in all, and WO-60 is the dearest. Sixty rows are enough to
    // fill several pages and to exceed the 20 leaks the chart shows.
    WorkOrderSession s(60);
    ASSERT_EQ(s.run(), Outcome::Done);
    const QStringList pages = pageTexts(s.path());
    // Stops here if the list is too short, as the loop over the pages would otherwise say nothing
    // about a table that continues.
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(QString("Page %1 of %2").arg(i + 1).arg(pages.size()))) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains("Rank Tag Location Group Notes Grade Loss (l/min) Cost/year"))
            << "the header row on every page";
    }
    EXPECT_TRUE(pages[0].contains("The 20 costliest of 60 leaks, by rank")) << pages[0].toStdString();
    // The share axis's caption is turned and wraps beside the chart.
    EXPECT_TRUE(pages[0].contains("Cumulative share of the")) << pages[0].toStdString();
    // WO-01 has loss 1.00 and cost 10, the lowest, so it takes rank 60 and its cumulative share
    // must reach 100.0.
    const QString all = pages.join(' ');
    EXPECT_TRUE(all.contains("60 WO-01 ")) << "the cheapest last";
    EXPECT_TRUE(all.contains("1.00 10 100.0")) << "its share completes the costs";

    const PdfStructure structure(s.path());
    EXPECT_TRUE(structure.checked) << structure.checkOutput.toStdString();
    const QStringList roles = structure.roles();
    EXPECT_EQ(roles.count("H1"), 1);
    // The continued table is tagged anew on each page, so the count of Table elements follows the
    // page count instead of being 1.
    EXPECT_EQ(roles.count("Table"), pages.size()) << "a table on each page";
    const QStringList alts = structure.alts();
    ASSERT_EQ(alts.size(), 1) << "the chart (the default logo is decoration)";
    // The costliest first with the share of the costs up to it: 600 of 18,300, then 1,190 (6.5 %).
    EXPECT_TRUE(alts[0].startsWith("Yearly cost per leak, highest first: 1 = 600 (3%), 2 = 590 (7%)"))
        << alts[0].toStdString();
    // One " = " per bar, so the alternative text lists just the 20 leaks that are drawn.
    EXPECT_EQ(alts[0].count(" = "), 20);
}

// Title, author, creator and language as the report has them; every text extractable in German and
// Chinese.
TEST(WorkOrderDocument, LanguagesMetadataAndText)
{
    struct Case {
        const char* language;
        QString title;
        QString lang;
        QStringList texts;
    } cases[] = {
        { "en", "Work Order – Werk Nord", "en", { "Work Order", "Page 1 of 1", "Open", "Done (signature)" } },
        { "de", "Arbeitsauftrag – Werk Nord", "de",
            { "Arbeitsauftrag", "Kunden: Acme Druckluft Straße", "Zuständig", "Fällig am", "Seite 1 von 1", "Offen",
                "Zugewiesen", "Kosten/Jahr (EUR)", "Alle 3 Leckagen, nach Rang", "(Unterschrift)" } },
        { "zh", "维修工单 – Werk Nord", "zh-CN",
            { "维修工单", "客户: Acme Druckluft Straße", "负责人", "截止日期", "页码： 1 / 1", "未处理", "已分派",
                "年成本（EUR）", "全部 3 个泄漏，按排名", "完成（签字）" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Only the first leak keeps a repair. The other two have an empty status, so the session
        // drops their repairs together with the assignee, and they supply the "Open" text while
        // the first supplies "Assigned".
        WorkOrderSession s(3, [](Leak&, LeakRepair& repair, int i) {
            repair.status = i == 0 ? "assigned" : "";
            repair.assignee = "Jana Kühn";
        });
        ASSERT_EQ(s.run(c.language), Outcome::Done);
        auto document = Poppler::Document::load(s.path());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->info("Title"), c.title);
        EXPECT_EQ(document->info("Author"), "Air Audit");
        EXPECT_EQ(document->info("Creator"), "QUOR " QUOR_VERSION);
        const PdfStructure structure(s.path());
        EXPECT_EQ(PdfStructure::text(structure.catalog["/Lang"]), c.lang);
        EXPECT_TRUE(structure.identifiesItself(c.title)) << structure.metadata.toStdString();
        // Makes sure there are header cells at all, as the check for missing scopes would pass
        // trivially on a table without any.
        EXPECT_GT(structure.roles().count("TH"), 0);
        EXPECT_EQ(structure.headersWithoutScope(), 0);
        const QString all = pageTexts(s.path()).join(' ');
        for (const QString& text : c.texts)
            EXPECT_TRUE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
    }
}

// The command as the "Work order" button runs it: progress with the pages written, the output
// dialog with "Open", and what happens after it.
TEST(WorkOrderCommand, ProgressOutputDialogAndOpening)
{
    // `answer` is the button pressed, in the language of the case, and `opens` is what the
    // scripted opening of the file returns. If opening fails, one more message names the file and
    // folder, but the command still ends with Done because the PDF was written.
    struct Case {
        const char* language;
        QString answer;
        bool opens;
        QStringList after; // the events after the progress; %1 the path, %2 the file's name, %3 its folder
    } cases[] = {
        { "en", "Ok", true, { "message|Generate work order for project: Werk Nord|Output: %1|Ok,Open" } },
        { "en", "Open", true,
            { "message|Generate work order for project: Werk Nord|Output: %1|Ok,Open", "open file|%1" } },
        { "de", "Öffnen", false,
            { "message|Erstelle Arbeitsauftrag für Projekt: Werk Nord|Output: %1|Ok,Öffnen", "open file|%1",
                "message|PDF nicht geöffnet|Es konnte kein Programm gestartet werden, das den Arbeitsauftrag "
                "anzeigt. Er ist hier gespeichert; öffnen Sie ihn aus seinem Ordner:\n\nDatei: %2\nOrdner: %3|Ok" } },
        { "zh", "打开", false,
            { "message|为项目生成维修工单: Werk Nord|输出: %1|OK,打开", "open file|%1",
                "message|未打开 "
                "PDF|无法启动用于显示维修工单的应用程序。工单已保存在以下位置，请从其文件夹中打开：\n\n文件: "
                "%2\n文件夹: %3|OK" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.answer.toStdString());
        // Forty leaks give at least two pages, so the progress has steps between the first and the
        // last.
        WorkOrderSession s(40);
        s.dialogs.recordSteps = true;
        s.dialogs.buttonAnswers = { c.answer };
        s.dialogs.openFileResult = c.opens;
        const AppLocalizations& t = catalogue(c.language);
        QString written;
        // Keeps what the command prints out of the test log; the text is dropped, since only the
        // dialogs and the path are compared here.
        testing::internal::CaptureStdout();
        EXPECT_EQ(runGenerateWorkOrder(s.dir.storage(), s.dialogs, t, s.request, &written), Outcome::Done);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(written, s.path());
        const int pages = pageTexts(s.path()).size();
        ASSERT_GE(pages, 2);
        // The first step is 0/0, as the number of pages is not known until the layout is done.
        // After it come pages + 1 steps: with two pages 0/2, 1/2 and 2/2.
        QStringList expected { "progress|" + t.generateWorkOrder() + "|" + t.cancel(),
            "step|0/0|" + t.reportLayingOut() };
        for (int i = 0; i <= pages; ++i)
            expected << QString("step|%1/%2|").arg(i).arg(pages) + t.reportPagesWritten().arg(i).arg(pages);
        for (const QString& event : c.after)
            expected << QString(event)
                            .replace("%1", s.path())
                            .replace("%2", QFileInfo(s.path()).fileName())
                            .replace("%3", s.dir.documents());
        // The progress ends after the output dialog and the attempt to open the file, not before
        // them.
        expected << "progress end";
        EXPECT_EQ(s.dialogs.events, expected);
    }
}

// A cancel at any step writes nothing and leaves an earlier work order of the same name as it was;
// a file that cannot be written is told in the generate-error dialog.
TEST(WorkOrderCommand, CancelAndFailureKeepTheEarlierFile)
{
    WorkOrderSession s(40);
    ASSERT_EQ(s.run(), Outcome::Done);
    const QByteArray earlier = readFile(s.path());
    const int pages = pageTexts(s.path()).size();
    // A full run reports one layout step and then 0 to `pages`, which makes pages + 2 steps, so
    // the loop cancels at each of them once, including the last, when all pages have been
    // reported.
    for (int step = 1; step <= pages + 2; ++step) {
        SCOPED_TRACE(step);
        // The input differs in each round, so a work order that was written in spite of the cancel
        // could not match the earlier bytes. The new cost, 1001 and up, also moves the first leak
        // from the last rank to the top.
        s.request.project->note = "changed";
        s.request.leaks.front()->calculate_costs = 1000 + step;
        // A new object drops the events and settings of the round before; otherwise old messages
        // would count against this one.
        s.dialogs = ScriptedDialogs();
        s.dialogs.cancelAtStep = step;
        EXPECT_EQ(runGenerateWorkOrder(s.dir.storage(), s.dialogs, catalogue("en"), s.request), Outcome::Cancelled);
        EXPECT_TRUE(s.dialogs.messages().isEmpty());
        EXPECT_EQ(readFile(s.path()), earlier);
        // The earlier PDF must be the one file listed, so a partly written output under another
        // name would be noticed.
        EXPECT_EQ(QDir(s.dir.documents()).entryList(QDir::Files), QStringList { QFileInfo(s.path()).fileName() });
    }

    // A plain file stands where the output path needs a folder, so writing fails whatever rights
    // the test runs with.
    const QString blocker = s.dir.documents() + "/blocker";
    writeFile(blocker, "a file");
    s.request.outputPath = blocker + "/order.pdf";
    s.dialogs = ScriptedDialogs();
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.run(), Outcome::Failed);
    testing::internal::GetCapturedStdout();
    // value(0) gives an empty string when no message was shown, so that case fails the check
    // instead of reading past the end.
    EXPECT_TRUE(s.dialogs.messages().value(0).startsWith("message|Generate PDF file Error|exception: Cannot write"))
        << s.dialogs.messages().value(0).toStdString();
}

// `quor work-order`: the default statuses and file, --status and --out, and a status that is none.
TEST(WorkOrderCommand, CommandLine)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1")["tag"] = "TAG-ONE";
    folder.addLeak("L2")["tag"] = "TAG-TWO";
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);
    // The imported leak L2 of project P1 is addressed as "L2_P1" from here on.
    ASSERT_EQ(quor(dataDir + QStringList { "repair", "L2_P1", "--status", "repaired" }).code, 0);

    QuorRun r = quor(dataDir + QStringList { "work-order", "P1", "--lang", "en" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // No date is passed to the command, so the name carries today's, and "Plant" is the name of
    // the imported project.
    const QString path = data.path() + "/work_order_Plant_" + QDate::currentDate().toString(Qt::ISODate) + ".pdf";
    EXPECT_EQ(r.out, path + "\n");
    QString all = pageTexts(path).join(' ');
    EXPECT_TRUE(all.contains("TAG-ONE"));
    EXPECT_FALSE(all.contains("TAG-TWO")) << "repaired leaks are not listed by default";

    const QString out = data.path() + "/repaired.pdf";
    // Given without --lang, which does not matter here: only the tags are looked up, and they are
    // not translated.
    r = quor(dataDir + QStringList { "work-order", "P1", "--status", "repaired,verified", "--out", out });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, out + "\n");
    all = pageTexts(out).join(' ');
    EXPECT_TRUE(all.contains("TAG-TWO"));
    EXPECT_FALSE(all.contains("TAG-ONE"));

    // One unknown entry rejects the whole list, even next to a valid "open", and "," yields an
    // empty entry that is refused as well. Bad values end with code 1; leaving out the project
    // ends with 2 and the usage line.
    struct Case {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        { { "P1", "--status", "open,done" }, 1, "Unknown status \"done\"" },
        { { "P1", "--status", "," }, 1, "Unknown status \"\"" },
        { { "P9" }, 1, "no project with id \"P9\"" },
        { {}, 2, "work-order <project-id>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = quor(dataDir + QStringList { "work-order" } + c.args + QStringList { "--lang", "en" });
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // A failed call prints nothing to standard output, so a script that reads the path from
        // there does not pick up an error text.
        EXPECT_TRUE(r.out.isEmpty());
    }
}
