#include <gtest/gtest.h>

#include "run_quor.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <nlohmann/json.hpp>

#include "commands/export_command.h"
#include "data/table.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "models/field_device.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "test_files.h"

namespace {

const AppLocalizations& catalogue(const char* language)
{
    return lookupAppLocalizations(AppLocale { language, "" });
}

// What Python's csv module or openpyxl reads from the file (tests/support/read_sheet.py).
nlohmann::json readSheet(const QString& path, char delimiter = ',')
{
    QProcess reader;
    // The system's Python, which has the Debian package of openpyxl (scripts/dev.sh installs it).
    reader.start(
        "/usr/bin/python3", { QUOR_SOURCE_DIR "/tests/support/read_sheet.py", path, QString(QChar(delimiter)) });
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return nlohmann::json::parse(reader.readAllStandardOutput().toStdString(), nullptr, false);
}

// Written by the technician and the repair crew, with everything a CSV file must quote and a
// spreadsheet must keep: quotes, the two delimiters, a line break, umlauts, emoji and Chinese.
const std::string kNote = "Er sagte \"Stopp\", dann; weiter\nZeile 2 😀 中文泄漏 Größe";
const std::string kRepairNote = "Ventil getauscht; \"dicht\", geprüft";

// Project P1 "Werk Nord" (l/min, EUR, 8,760 h; 5.65 kW per m³/min, 0.4 kg/kWh, 0.20 EUR/kWh)
// with three leaks of 10 l/min and 131.4 EUR a year: L1 with the note above and a repair (repaired
// by Jörg Müller, due 2026-04-01, 50 EUR), L2 without a repair, L3 without loss and deferred.
struct ExportSession {
    TempDataDir dir;
    AppStates states { dir.data() };
    ScriptedDialogs dialogs;
    std::shared_ptr<Project> project = makeProject("P1", "Werk Nord");

    ExportSession()
    {
        states.loadAll();
        states.projectState.createProject(project);
        auto l1 = makeLeak("L1", "P1");
        l1->tag = "T,1";
        l1->note = kNote;
        auto l3 = makeLeak("L3", "P1");
        l3->calculate_loss = 0;
        l3->calculate_costs = 0;
        l3->leakage_grade = 4;
        l3->distance = 2.5;
        l3->pressure = 7.25;
        l3->sound_level = 38.5;
        for (const auto& leak : { l1, makeLeak("L2", "P1"), l3 })
            states.leakState.createLeakNoNotify(leak);
        repair("L1", "repaired", "Jörg Müller", "2026-04-01", kRepairNote, 50.0);
        repair("L3", "deferred", "", "", "", std::nullopt);
        auto energy = std::make_shared<ProjectEnergy>();
        energy->id = "P1";
        energy->energy_price = 0.2;
        states.energyState.saveEnergyNoNotify(energy);
        auto customer = std::make_shared<Customer>();
        customer->id = "P1";
        customer->name = "Stahlwerk Süd GmbH";
        states.customerState.createCustomer(customer);
    }

    void repair(const char* id, const char* status, const std::string& assignee, const std::string& due,
        const std::string& note, std::optional<double> cost)
    {
        auto repair = std::make_shared<LeakRepair>();
        repair->id = id;
        repair->project_id = "P1";
        repair->status = status;
        repair->assignee = assignee;
        repair->due_date = due;
        repair->note = note;
        repair->repair_cost = cost;
        repair->update_at = "1752432078";
        RepairEvent event;
        event.id = std::string("E-") + id;
        event.leak_id = id;
        event.project_id = "P1";
        event.status = status;
        states.repairState.saveRepairNoNotify(repair, event);
    }

    ExportRequest request(SheetFormat format, char delimiter = ',')
    {
        ExportRequest r = exportRequest(states, project, format);
        r.delimiter = delimiter;
        r.date = QDate(2026, 3, 14);
        return r;
    }
    QString path(SheetFormat format) const
    {
        return dir.documents() + "/" + exportFileName(*project, QDate(2026, 3, 14), format);
    }
};

// A cell as the test expects it back.
struct Expected {
    enum Kind { Empty, Text, Number, DateTime, Date } kind;
    std::string text;
    double number = 0;
};
Expected text(const std::string& value)
{
    return { value.empty() ? Expected::Empty : Expected::Text, value };
}
Expected number(double value)
{
    return { Expected::Number, {}, value };
}
const Expected kEmpty { Expected::Empty, {} };

// The rows worked out by hand. Energy: 10 l/min = 0.01 m³/min × 5.65 kW × 8,760 h = 494.94 kWh;
// CO2 × 0.4 = 197.976 kg, kept as 197.98; energy cost × 0.20 = 98.988, kept as 98.99; payback of
// L1's repair 50 / 131.4 × 12 = 4.566 months, kept as 4.57.
std::vector<std::vector<Expected>> expectedRows(const AppLocalizations& t)
{
    const Expected created { Expected::DateTime, "2022-05-12 08:54:38" };
    return {
        { text("L1"), text("T,1"), text("Hall 1"), text("Line A"), number(2), number(3), number(6.5), number(42),
            number(10), number(131.4), number(494.94), number(197.98), text(t.repairRepaired().toStdString()),
            text("Jörg Müller"), { Expected::Date, "2026-04-01" }, text(kNote), created, created, number(98.99),
            number(50), number(4.57), text(kRepairNote) },
        { text("L2"), text("T-L2"), text("Hall 1"), text("Line A"), number(2), number(3), number(6.5), number(42),
            number(10), number(131.4), number(494.94), number(197.98), text(t.repairOpen().toStdString()), kEmpty,
            kEmpty, kEmpty, created, created, number(98.99), kEmpty, kEmpty, kEmpty },
        { text("L3"), text("T-L3"), text("Hall 1"), text("Line A"), number(4), number(2.5), number(7.25), number(38.5),
            number(0), number(0), number(0), number(0), text(t.repairDeferred().toStdString()), kEmpty, kEmpty, kEmpty,
            created, created, number(0), kEmpty, kEmpty, kEmpty },
    };
}

// Whether a cell read back from a CSV file says what is expected: texts exactly, numbers as the
// same double, written with a decimal comma in the semicolon form and a point in the other.
::testing::AssertionResult csvCellIs(const std::string& cell, const Expected& expected, bool decimalComma = false)
{
    if (expected.kind == Expected::Number) {
        const char other = decimalComma ? '.' : ',';
        if (cell.find(other) != std::string::npos || cell.find('e') != std::string::npos)
            return ::testing::AssertionFailure() << "\"" << cell << "\" is not written as its form writes numbers";
        bool ok = false;
        const double value = QString::fromStdString(cell).replace(',', '.').toDouble(&ok);
        if (ok && value == expected.number)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << cell << "\" is not " << expected.number;
    }
    if (cell == expected.text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << cell << "\" is not \"" << expected.text << "\"";
}

// The same for a workbook's cell: numbers as number cells, moments and days as date cells.
::testing::AssertionResult xlsxCellIs(const nlohmann::json& cell, const Expected& expected)
{
    const std::string type = cell["type"];
    switch (expected.kind) {
    case Expected::Empty:
        if (type == "empty")
            return ::testing::AssertionSuccess();
        break;
    case Expected::Text:
        if (type == "text" && cell["value"] == expected.text)
            return ::testing::AssertionSuccess();
        break;
    case Expected::Number:
        // A workbook keeps 15 significant digits, as every spreadsheet program does.
        if (type == "number" && std::abs(cell["value"].get<double>() - expected.number) <= 1e-12)
            return ::testing::AssertionSuccess();
        break;
    case Expected::DateTime:
        if (type == "date" && cell["value"] == expected.text && cell["format"] == "yyyy-mm-dd hh:mm:ss")
            return ::testing::AssertionSuccess();
        break;
    case Expected::Date:
        if (type == "date" && cell["value"] == expected.text + " 00:00:00" && cell["format"] == "yyyy-mm-dd")
            return ::testing::AssertionSuccess();
        break;
    }
    return ::testing::AssertionFailure() << cell.dump() << " is not \"" << expected.text << "\" / " << expected.number;
}

} // namespace

TEST(ExportFileName, DateFormatAndTheReportsRules)
{
    auto project = makeProject("P1", "Hall 3: \"Nord\"/泄漏");
    EXPECT_EQ(
        exportFileName(*project, QDate(2026, 3, 14), SheetFormat::Csv), "leaks_Hall 3_ _Nord__泄漏_2026-03-14.csv");
    EXPECT_EQ(
        exportFileName(*project, QDate(2026, 3, 14), SheetFormat::Xlsx), "leaks_Hall 3_ _Nord__泄漏_2026-03-14.xlsx");
}

// Every value of every leak reads back as stored, in the three kinds of file and three languages;
// the headers are the language's with the project's units.
TEST(LeakExport, EveryValueReadsBackAsStored)
{
    struct Case {
        const char* name;
        SheetFormat format;
        char delimiter;
        const char* language;
        std::vector<std::string> someHeaders; // of columns 0, 8, 9, 10 and 15
    } cases[] = {
        { "CSV with commas", SheetFormat::Csv, ',', "en",
            { "ID", "Loss (l/min)", "Cost/year (EUR)", "Energy (kWh/year)", "Note" } },
        { "CSV with semicolons", SheetFormat::Csv, ';', "de",
            { "ID", "Verlust (l/min)", "Kosten/Jahr (EUR)", "Energie (kWh/Jahr)", "Notiz" } },
        { "workbook", SheetFormat::Xlsx, ',', "zh",
            { "编号", "泄漏量（l/min）", "年成本（EUR）", "能耗（千瓦时/年）", "备注" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSession s;
        const AppLocalizations& t = catalogue(c.language);
        ASSERT_EQ(exportLeaks(s.dir.storage(), s.dialogs, t, s.request(c.format, c.delimiter)), Outcome::Done);
        const QString path = s.path(c.format);
        const nlohmann::json read = readSheet(path, c.delimiter);
        const nlohmann::json rows = c.format == SheetFormat::Csv ? read["rows"] : read["sheets"][0]["rows"];
        ASSERT_EQ(rows.size(), 4u) << read.dump();
        const auto header = [&](std::size_t column) -> std::string {
            return c.format == SheetFormat::Csv ? rows[0][column] : rows[0][column]["value"];
        };
        // The repair photos last, after every column the export had before them.
        ASSERT_EQ(rows[0].size(), 23u);
        const std::size_t columns[] = { 0, 8, 9, 10, 15 };
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(header(columns[i]), c.someHeaders[i]);

        const auto expected = expectedRows(t);
        for (std::size_t r = 0; r < expected.size(); ++r) {
            for (std::size_t col = 0; col < expected[r].size(); ++col) {
                SCOPED_TRACE("row " + std::to_string(r + 1) + ", column " + header(col));
                if (c.format == SheetFormat::Csv)
                    EXPECT_TRUE(csvCellIs(rows[r + 1][col], expected[r][col], c.delimiter == ';'));
                else
                    EXPECT_TRUE(xlsxCellIs(rows[r + 1][col], expected[r][col]));
            }
        }
        if (c.format == SheetFormat::Csv) {
            // A byte order mark for the spreadsheet programs that guess the encoding otherwise, and
            // lines ended by CR LF.
            const QByteArray bytes = readFile(path);
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            EXPECT_TRUE(bytes.endsWith("\r\n"));
            EXPECT_EQ(bytes.count("\r\n"), 4) << "a line break inside a note is kept as it is";
        }
    }
}

// The last column names each leak's repair photos (the files below the project's media folder, by
// slot, "; " between them), headed in the export's language; a leak without any, or one of another
// project, leaves it empty, and the columns before it stay where they are.
TEST(LeakExport, RepairPhotosAreTheLastColumn)
{
    struct Case {
        const char* name;
        SheetFormat format;
        char delimiter;
        const char* language;
        const char* header;
    } cases[] = {
        { "CSV with commas", SheetFormat::Csv, ',', "en", "Repair photos" },
        { "CSV with semicolons", SheetFormat::Csv, ';', "de", "Reparaturfotos" },
        { "workbook", SheetFormat::Xlsx, ',', "zh", "维修照片" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSession s;
        const auto photo = [&](const char* id, const char* project, const char* leak, int slot, const char* path) {
            FieldPhoto p;
            p.id = id;
            p.project_id = project;
            p.leak_id = leak;
            p.slot = slot;
            p.path = path;
            p.created_at = "1752432078";
            p.device_id = "D1";
            Table<FieldPhoto>(s.states.data.db()).create(p);
        };
        // Stored out of slot order: the column lists them by slot.
        photo("u3", "P1", "L1", 3, "repairs/L1_r3.png");
        photo("u1", "P1", "L1", 1, "repairs/L1_r1.jpg");
        photo("u2", "P1", "L3", 1, "repairs/L3_r1.webp");
        photo("u4", "P9", "L2", 1, "repairs/L2_r1.jpg");
        const AppLocalizations& t = catalogue(c.language);
        ASSERT_EQ(exportLeaks(s.dir.storage(), s.dialogs, t, s.request(c.format, c.delimiter)), Outcome::Done);
        const nlohmann::json read = readSheet(s.path(c.format), c.delimiter);
        const nlohmann::json rows = c.format == SheetFormat::Csv ? read["rows"] : read["sheets"][0]["rows"];
        ASSERT_EQ(rows.size(), 4u) << read.dump();
        ASSERT_EQ(rows[0].size(), 23u);
        const Expected expected[]
            = { text(c.header), text("repairs/L1_r1.jpg; repairs/L1_r3.png"), kEmpty, text("repairs/L3_r1.webp") };
        for (std::size_t r = 0; r < 4; ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            if (c.format == SheetFormat::Csv) {
                EXPECT_TRUE(csvCellIs(rows[r][22], expected[r]));
            } else {
                EXPECT_TRUE(xlsxCellIs(rows[r][22], expected[r]));
            }
        }
        // The column before it is still the repair note.
        const nlohmann::json& noteHeader = rows[0][21];
        EXPECT_EQ(c.format == SheetFormat::Csv ? noteHeader : noteHeader["value"], t.repairNote().toStdString());
        if (c.format == SheetFormat::Csv) {
            EXPECT_EQ(rows[1][21], kRepairNote);
        } else {
            EXPECT_TRUE(xlsxCellIs(rows[1][21], text(kRepairNote)));
        }
    }
}

// The workbook as a spreadsheet program shows it: the header row frozen and filtered, columns as
// wide as their texts, the title, and the second sheet with the settings and totals as numbers.
TEST(LeakExport, WorkbookLayoutAndSettingsSheet)
{
    ExportSession s;
    const AppLocalizations& t = catalogue("de");
    ASSERT_EQ(exportLeaks(s.dir.storage(), s.dialogs, t, s.request(SheetFormat::Xlsx)), Outcome::Done);
    const nlohmann::json book = readSheet(s.path(SheetFormat::Xlsx));
    EXPECT_EQ(book["title"], "Leckagen – Werk Nord");
    ASSERT_EQ(book["sheets"].size(), 2u);
    const nlohmann::json& leaks = book["sheets"][0];
    EXPECT_EQ(leaks["name"], "Leckagen");
    EXPECT_EQ(leaks["freeze"], "A2");
    EXPECT_EQ(leaks["filter"], "A1:W4");
    for (const auto& cell : leaks["rows"][0])
        EXPECT_EQ(cell["type"], "text");
    // The note (column P) is wider than the grade (E), which is as wide as its header at least.
    const double grade = leaks["widths"]["E"], note = leaks["widths"]["P"];
    EXPECT_GE(grade, 4.0);
    EXPECT_GT(note, 30.0);
    EXPECT_LE(note, 63.0);

    const nlohmann::json& settings = book["sheets"][1];
    EXPECT_EQ(settings["name"], "Einstellungen und Summen");
    std::map<std::string, nlohmann::json> lines;
    for (const auto& row : settings["rows"])
        lines[row[0]["value"]] = row[1];
    const auto numberOf = [&](const std::string& label) {
        EXPECT_EQ(lines[label]["type"], "number") << label;
        return lines[label]["value"].is_number() ? lines[label]["value"].get<double>() : -1.0;
    };
    EXPECT_EQ(lines["Projekt-Name"]["value"], "Werk Nord");
    EXPECT_EQ(lines["Kunden-Name"]["value"], "Stahlwerk Süd GmbH");
    EXPECT_EQ(numberOf("Betriebsstunden / Jahr"), 8760);
    EXPECT_EQ(numberOf("Gesamtanzahl Leckagen"), 3);
    EXPECT_NEAR(numberOf("Gesamtverlust (ermittelt) / Jahr (l/min)"), 20, 1e-9);
    EXPECT_NEAR(numberOf("Gesamtkosten (ermittelt) / Jahr (EUR)"), 262.8, 1e-9);
    // L1 repaired: its 131.4 EUR saved; L2 (open) and L3 (deferred, no loss) go on.
    EXPECT_NEAR(numberOf("Erzielte Einsparung / Jahr (EUR)"), 131.4, 1e-9);
    EXPECT_NEAR(numberOf("Energie / Jahr (kWh)"), 989.88, 1e-9);
    EXPECT_NEAR(numberOf("Offene Energie / Jahr (kWh)"), 494.94, 1e-9);
    EXPECT_NEAR(numberOf("Strompreis (EUR/kWh)"), 0.2, 1e-12);
    EXPECT_NEAR(numberOf("Spezifische Leistung (kW/(m³/min))"), 5.65, 1e-12);
    EXPECT_EQ(lines["Exportiert"]["value"], "2026-03-14 00:00:00");
    EXPECT_EQ(lines["Projekt-Startzeit"]["type"], "date");
}

// The command as the window runs it: progress by leaks written, the output dialog; a cancel or a
// failure keeps an earlier file as it was and leaves nothing beside it; a text too long for a
// workbook's cell is named with its leak.
TEST(LeakExportCommand, ProgressCancelAndFailures)
{
    for (const SheetFormat format : { SheetFormat::Csv, SheetFormat::Xlsx }) {
        SCOPED_TRACE(format == SheetFormat::Csv ? "csv" : "xlsx");
        ExportSession s;
        s.dialogs.recordSteps = true;
        const AppLocalizations& t = catalogue("de");
        QString written;
        ASSERT_EQ(runExportLeaks(s.dir.storage(), s.dialogs, t, s.request(format), &written), Outcome::Done);
        EXPECT_EQ(written, s.path(format));
        EXPECT_EQ(s.dialogs.events,
            (QStringList { "progress|" + t.exportLeaks() + "|" + t.cancel(), "step|0/3|0 von 3 Leckagen geschrieben",
                "step|3/3|3 von 3 Leckagen geschrieben",
                "message|Exportiere Leckagen des Projekts: Werk Nord|Output: " + s.path(format) + "|Ok,Öffnen",
                "progress end" }));

        const QByteArray earlier = readFile(s.path(format));
        const auto nothingBeside = [&] {
            return QDir(s.dir.documents()).entryList(QDir::Files | QDir::Hidden)
                == QStringList { QFileInfo(s.path(format)).fileName() };
        };
        s.states.leakState.findLeakByID("L2")->tag = "CHANGED";
        // Before the first row, and after the last.
        for (const int step : { 1, 2 }) {
            s.dialogs = ScriptedDialogs();
            s.dialogs.cancelAtStep = step;
            EXPECT_EQ(runExportLeaks(s.dir.storage(), s.dialogs, t, s.request(format)), Outcome::Cancelled);
            EXPECT_EQ(readFile(s.path(format)), earlier);
            EXPECT_TRUE(nothingBeside());
        }

        s.dialogs = ScriptedDialogs();
        ExportRequest missing = s.request(format);
        missing.outputPath = s.dir.documents() + "/no such folder/leaks.csv";
        EXPECT_EQ(runExportLeaks(s.dir.storage(), s.dialogs, t, missing), Outcome::Failed);
        ASSERT_EQ(s.dialogs.messages().size(), 1);
        EXPECT_TRUE(s.dialogs.messages()[0].startsWith("message|Fehler beim Exportieren|"));
        EXPECT_TRUE(s.dialogs.messages()[0].contains(missing.outputPath)) << s.dialogs.messages()[0].toStdString();
        EXPECT_TRUE(nothingBeside());

        // A note of 40,000 characters: a CSV field holds it, a workbook's cell does not.
        s.dialogs.events.clear();
        s.states.leakState.findLeakByID("L2")->note = std::string(40000, 'x');
        const Outcome outcome = runExportLeaks(s.dir.storage(), s.dialogs, t, s.request(format));
        if (format == SheetFormat::Csv) {
            EXPECT_EQ(outcome, Outcome::Done);
            EXPECT_EQ(readSheet(s.path(format))["rows"][2][15], std::string(40000, 'x'));
        } else {
            EXPECT_EQ(outcome, Outcome::Failed);
            EXPECT_EQ(s.dialogs.messages(),
                QStringList { "message|Fehler beim Exportieren|Notiz der Leckage L2 ist länger, als eine Tabellenzelle "
                              "fasst (32.767 Zeichen). Als CSV exportieren, um den Text ganz zu behalten.|Ok" });
            EXPECT_EQ(readFile(s.path(format)), earlier);
            EXPECT_TRUE(nothingBeside());
        }
    }
}

// "Export…": the save dialog starts with the workbook's name in the documents folder; the chosen
// name's extension chooses the format, else the chosen kind does and adds its extension; the
// semicolon kind writes semicolons.
TEST(LeakExportCommand, SaveDialogChoosesFormatAndDelimiter)
{
    struct Case {
        const char* name;
        std::optional<Dialogs::SaveTarget> answer;
        bool chosen;
        QString path;
        SheetFormat format;
        char delimiter;
    } cases[] = {
        { "a CSV name with the workbook kind", Dialogs::SaveTarget { "/out/a.csv", 0 }, true, "/out/a.csv",
            SheetFormat::Csv, ',' },
        { "no extension, semicolons", Dialogs::SaveTarget { "/out/a", 2 }, true, "/out/a.csv", SheetFormat::Csv, ';' },
        { "no extension, workbook", Dialogs::SaveTarget { "/out/a", 0 }, true, "/out/a.xlsx", SheetFormat::Xlsx, ',' },
        { "an upper-case workbook name", Dialogs::SaveTarget { "/out/A.XLSX", 1 }, true, "/out/A.XLSX",
            SheetFormat::Xlsx, ',' },
        { "another extension", Dialogs::SaveTarget { "/out/a.txt", 1 }, true, "/out/a.txt.csv", SheetFormat::Csv, ',' },
        { "cancelled", std::nullopt, false, "", SheetFormat::Xlsx, ',' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSession s;
        s.dialogs.saveAnswers = { c.answer };
        ExportRequest request = s.request(SheetFormat::Xlsx);
        request.date = QDate::currentDate();
        ASSERT_EQ(chooseExportFile(s.dir.storage(), s.dialogs, catalogue("en"), request), c.chosen);
        EXPECT_EQ(s.dialogs.events,
            QStringList { "save|Export leaks to|leaks_Werk Nord_" + QDate::currentDate().toString(Qt::ISODate)
                + ".xlsx|Excel workbook (*.xlsx);;CSV, comma-separated (*.csv);;CSV for German/European spreadsheets "
                  "(;) "
                  "(*.csv)|0" });
        if (!c.chosen)
            continue;
        EXPECT_EQ(request.outputPath, c.path);
        EXPECT_EQ(request.format, c.format);
        EXPECT_EQ(request.delimiter, c.delimiter);
    }
}

// `quor export`: the format from --format or the file's extension, the delimiter for CSV only;
// the written file's path on standard output.
TEST(ExportCli, ArgumentsAndOutput)
{
    ExportSession s;
    const QString data = s.dir.documents();
    struct Case {
        QStringList args;
        int code;
        QString error; // the start of standard error's first line
    } cases[] = {
        { { "P1" }, 2, "quor: --format csv|xlsx is needed" },
        { { "P1", "--format", "ods" }, 2, "quor: unknown format 'ods'" },
        { { "P1", "--format", "csv", "--out", data + "/a.xlsx" }, 2, "quor: --out '" + data + "/a.xlsx' is not a csv" },
        { { "P1", "--format", "xlsx", "--delimiter", ";" }, 2, "quor: --delimiter is for CSV files" },
        { { "P1", "--format", "csv", "--delimiter", ";;" }, 2, "quor: --delimiter takes one character" },
        { { "P9", "--format", "csv" }, 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QuorRun run = quor(QStringList { "--data-dir", data, "export" } + c.args);
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.error)) << run.err.toStdString();
    }
    const QString out = data + "/leaks.csv";
    const QuorRun run = quor({ "--data-dir", data, "export", "P1", "--out", out, "--delimiter", ";", "--lang", "de" });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, out + "\n");
    const nlohmann::json read = readSheet(out, ';');
    ASSERT_EQ(read["rows"].size(), 4u);
    EXPECT_EQ(read["rows"][0][1], "Tag");
    EXPECT_EQ(read["rows"][1][15], kNote);
    EXPECT_EQ(read["rows"][1][12], "Repariert");
}

namespace {

// `csv` opened by LibreOffice Calc whose profile is set to `locale` (as a user's in Germany or in
// the United States), with the file's delimiter, and saved as a workbook: what a user of that
// spreadsheet program sees, cell by cell.
nlohmann::json readWithCalc(const QString& csv, char delimiter, const QString& locale)
{
    const QString folder = QFileInfo(csv).absolutePath() + "/calc-" + locale;
    QDir().mkpath(folder + "/profile/user");
    QFile settings(folder + "/profile/user/registrymodifications.xcu");
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                           "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" "
                           "oor:op=\"fuse\"><value>%1</value></prop></item></oor:items>\n")
                       .arg(locale)
                       .toUtf8());
    settings.close();
    QProcess calc;
    calc.start("/usr/bin/soffice",
        { "-env:UserInstallation=file://" + folder + "/profile", "--headless", "--norestore",
            QString("--infilter=CSV:%1,34,76,1").arg(int(delimiter)), "--convert-to", "xlsx", "--outdir", folder,
            csv });
    EXPECT_TRUE(calc.waitForFinished(180000));
    EXPECT_EQ(calc.exitCode(), 0) << calc.readAllStandardError().toStdString();
    return readSheet(folder + "/" + QFileInfo(csv).completeBaseName() + ".xlsx");
}

} // namespace

// Read by a spreadsheet program as its users have it set: the semicolon form in a German Calc
// and the comma form in an English one give every figure as a number of the same value, and a
// text that starts like a formula stays text.
TEST(LeakExport, SpreadsheetProgramsReadTheNumbersAndRunNoFormulas)
{
    ExportSession s;
    if (s.dir.onServer())
        GTEST_SKIP() << "about the file, not the data";
    ASSERT_TRUE(QFileInfo::exists("/usr/bin/soffice")) << "scripts/dev.sh installs libreoffice-calc";
    const char* formulas[]
        = { "=HYPERLINK(\"http://example.invalid\";\"open\")", "=1+1", "+49 30 1234", "-12", "@SUM(A1)", "\tTab" };
    auto leak = std::make_shared<Leak>(*s.states.leakState.findLeakByID("L2"));
    leak->note = formulas[0];
    leak->tag = formulas[1];
    leak->location = formulas[2];
    leak->grp = formulas[3];
    leak->pressure = 6.125;
    leak->calculate_loss = 1234.5;
    s.states.leakState.updateLeakNoNotify(leak);
    s.repair("L2", "assigned", formulas[4], "", formulas[5], std::nullopt);

    struct Case {
        const char* name;
        char delimiter;
        const char* locale;
    } cases[] = { { "semicolons in German", ';', "de-DE" }, { "commas in English", ',', "en-US" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(exportLeaks(s.dir.storage(), s.dialogs, catalogue("en"), s.request(SheetFormat::Csv, c.delimiter)),
            Outcome::Done);
        const QString csv = s.dir.documents() + "/" + QString(c.delimiter == ';' ? "semicolons" : "commas") + ".csv";
        QFile::remove(csv);
        ASSERT_TRUE(QFile::rename(s.path(SheetFormat::Csv), csv));
        const nlohmann::json read = readWithCalc(csv, c.delimiter, c.locale);
        const nlohmann::json rows = read["sheets"][0]["rows"];
        ASSERT_EQ(rows.size(), 4u) << read.dump();
        std::map<std::string, const nlohmann::json*> byId;
        for (const nlohmann::json& row : rows)
            byId[row[0]["value"].is_string() ? row[0]["value"].get<std::string>() : ""] = &row;
        ASSERT_TRUE(byId.count("L2"));
        const nlohmann::json& l2 = *byId["L2"];
        const std::pair<std::size_t, double> numbers[]
            = { { 4, 2 }, { 5, 3 }, { 6, 6.125 }, { 7, 42 }, { 8, 1234.5 }, { 9, 131.4 } };
        for (const auto& [column, value] : numbers) {
            SCOPED_TRACE("column " + std::to_string(column));
            EXPECT_EQ(l2[column]["type"], "number") << l2[column].dump();
            EXPECT_EQ(l2[column]["value"], value) << l2[column].dump();
        }
        const std::pair<std::size_t, std::string> texts[] = { { 15, formulas[0] }, { 1, formulas[1] },
            { 2, formulas[2] }, { 3, formulas[3] }, { 13, formulas[4] }, { 21, formulas[5] } };
        for (const auto& [column, text] : texts) {
            SCOPED_TRACE("column " + std::to_string(column));
            EXPECT_EQ(l2[column]["type"], "text") << l2[column].dump();
            EXPECT_EQ(l2[column]["value"], "'" + text) << "kept whole behind the apostrophe";
        }
        // Every figure of every leak is a number: none was read as a date or a text.
        for (const auto& [id, row] : byId) {
            if (id == "ID" || id == "编号" || id.empty())
                continue;
            for (std::size_t column : { 4, 5, 6, 7, 8, 9, 10, 11 })
                EXPECT_EQ((*row)[column]["type"], "number") << id << " column " << column;
        }
    }
}
