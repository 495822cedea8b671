#include <gtest/gtest.h>

#include "run_quor.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include "commands/field_devices.h"
#include "commands/labels_command.h"
#include "data/app_data.h"
#include "export_folder.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "pdf_structure.h"
#include "report/tag_labels.h"
#include "scripted_dialogs.h"
#include "test_files.h"

namespace {

const AppLocalizations& catalogue(const char* language)
{
    return lookupAppLocalizations(AppLocale { language, "" });
}

constexpr double kMm = 72 / 25.4;

// The sheets as their makers measure them, and where our texts may go in a label.
struct SheetGeometry {
    const char* name;
    Paper paper;
    QSizeF page;
    int columns, rows;
    QSizeF label;
    double gap;          // between the columns
    double left;         // of the first column
    double top;          // of the first row
    QMarginsF textInset; // of the texts' part of a label: inside the padding, left of the code
};
const SheetGeometry kA4 { "A4", Paper::A4, { 595.28, 841.89 }, 3, 8, { 70 * kMm, 37 * kMm }, 0, 0,
    (841.89 - 8 * 37 * kMm) / 2, { 5 * kMm, 5 * kMm, (5 + 24 + 4) * kMm, 5 * kMm } };
const SheetGeometry kLetter { "Letter", Paper::Letter, { 612, 792 }, 3, 10, { 2.625 * 72, 72 }, 0.125 * 72,
    3.0 / 16 * 72, 0.5 * 72, { 2.5 * kMm, 2 * kMm, (2.5 + 18 + 3.5) * kMm, 2 * kMm } };
// The old name of the A4 sheet's top, which the checks of cut marks use.
const double kTop = kA4.top;

// A project "P1" with leaks "L1", "L2", … tagged "T-L1", "T-L2", ….
struct LabelsSession {
    TempDataDir dir;
    ScriptedDialogs dialogs;
    LabelsRequest request;

    explicit LabelsSession(int leaks)
    {
        request.project = makeProject("P1", "Werk Nord");
        for (int i = 0; i < leaks; ++i)
            request.leaks.push_back(makeLeak("L" + std::to_string(i + 1), "P1"));
        request.date = QDate(2026, 3, 14);
    }

    Outcome run(const char* language = "en")
    {
        return generateLabels(dir.storage(), dialogs, catalogue(language), request);
    }
    QString path() const { return dir.documents() + "/" + labelsFileName(*request.project, request.date); }
};

// The box of label `index` (from 0) of its page, in points.
QRectF labelBox(int index, const SheetGeometry& sheet = kA4)
{
    const int onPage = index % (sheet.columns * sheet.rows);
    const int row = onPage / sheet.columns;
    return { sheet.left + (onPage % sheet.columns) * (sheet.label.width() + sheet.gap),
        sheet.top + row * sheet.label.height(), sheet.label.width(), sheet.label.height() };
}

// What the QR code of each of the first `count` labels says ("" where none is read), from the
// pages rendered as a printer would print them. Each label is read on its own: a reader given a
// whole sheet of codes in a grid skips some of them.
QStringList decodedLabels(const QString& pdf, int count, const SheetGeometry& sheet = kA4)
{
    constexpr double kDpi = 200;
    QTemporaryDir images;
    QProcess render;
    render.start("pdftoppm", { "-r", QString::number(kDpi), "-png", pdf, images.filePath("page") });
    EXPECT_TRUE(render.waitForFinished(60000));
    const QStringList pages = QDir(images.path()).entryList({ "page*.png" }, QDir::Files, QDir::Name);
    QStringList codes;
    for (int i = 0; i < count; ++i) {
        const QImage page(images.filePath(pages.value(i / (sheet.columns * sheet.rows))));
        const QRectF box = labelBox(i, sheet);
        const double scale = kDpi / 72;
        const QString label = images.filePath(QString("label%1.png").arg(i));
        page.copy(QRectF(box.topLeft() * scale, box.size() * scale).toRect()).save(label);
        QProcess scan;
        scan.start("zbarimg", { "--raw", "-q", label });
        EXPECT_TRUE(scan.waitForFinished(60000));
        codes << QString::fromUtf8(scan.readAllStandardOutput()).trimmed();
    }
    return codes;
}

std::unique_ptr<Poppler::Document> load(const QString& path)
{
    auto document = Poppler::Document::load(path);
    EXPECT_NE(document, nullptr) << path.toStdString();
    return document;
}

// The part of a label its texts may take: inside the padding, left of the code.
QRectF textArea(int index, const SheetGeometry& sheet = kA4)
{
    return labelBox(index, sheet) - sheet.textInset;
}

// The smallest rectangle holding every printed (not white) pixel of the page, in points.
QRectF inkBox(Poppler::Page& page)
{
    constexpr double kScale = 2;
    const QImage image = page.renderToImage(72 * kScale, 72 * kScale).convertToFormat(QImage::Format_Grayscale8);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return { left / kScale, top / kScale, (right - left + 1) / kScale, (bottom - top + 1) / kScale };
}

} // namespace

TEST(LabelsFileName, DateAndTheReportsRules)
{
    auto project = makeProject("P1", "Hall 3: \"Nord\"/泄漏");
    EXPECT_EQ(labelsFileName(*project, QDate(2026, 3, 14)), "labels_Hall 3_ _Nord__泄漏_2026-03-14.pdf");
}

// A sheet and one label more, on A4 and on Letter: each code holding its leak, each tag inside
// its own label, in the leaks' order across and down the sheet; nothing printed within 5 mm of the
// sheet's edges, where office printers do not print.
TEST(LabelsDocument, SheetsWhoseCodesReadBack)
{
    for (const SheetGeometry& sheet : { kA4, kLetter }) {
        SCOPED_TRACE(sheet.name);
        const int perSheet = sheet.columns * sheet.rows;
        LabelsSession s(perSheet + 1);
        s.request.paper = sheet.paper;
        ASSERT_EQ(s.run(), Outcome::Done);
        auto document = load(s.path());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->numPages(), 2);
        const QSizeF page = document->page(0)->pageSizeF();
        EXPECT_NEAR(page.width(), sheet.page.width(), 0.1);
        EXPECT_NEAR(page.height(), sheet.page.height(), 0.1);
        // Less a pixel of the rendering's own smoothing.
        constexpr double kEdge = 4.8 * kMm;
        const QRectF printable = QRectF(QPointF(), page) - QMarginsF(kEdge, kEdge, kEdge, kEdge);
        const QRectF ink = inkBox(*document->page(0));
        EXPECT_TRUE(printable.contains(ink)) << ink.left() / kMm << "," << ink.top() / kMm << " to "
                                             << ink.right() / kMm << "," << ink.bottom() / kMm << " mm";

        QStringList expected;
        for (int i = 1; i <= perSheet + 1; ++i)
            expected << QString("QUOR:P1:L%1").arg(i);
        EXPECT_EQ(decodedLabels(s.path(), perSheet + 1, sheet), expected);

        for (int i = 0; i <= perSheet; ++i) {
            SCOPED_TRACE(i);
            const QString tag = QString("T-L%1").arg(i + 1);
            QRectF found;
            for (const auto& box : document->page(i / perSheet)->textList()) {
                if (box->text() == tag)
                    found = box->boundingBox();
            }
            ASSERT_FALSE(found.isNull()) << tag.toStdString();
            EXPECT_TRUE(textArea(i, sheet).adjusted(-0.5, -0.5, 0.5, 0.5).contains(found))
                << found.x() << "," << found.y();
        }
        const QString last = document->page(1)->text(QRectF()).simplified();
        EXPECT_FALSE(last.contains(QString("T-L%1 ").arg(perSheet)));
        for (const QString& text : { QString("T-L%1").arg(perSheet + 1), QString("Hall 1"), QString("Group: Line A"),
                 QString("Grade: 2"), QString("Found: 2022-05-12") })
            EXPECT_TRUE(last.contains(text)) << text.toStdString() << "\n" << last.toStdString();
    }
}

// A long tag is set smaller, then wrapped, never cut; a long value ends in "…" after as much of it
// as fits, never the caption alone; nothing reaches the code or the next label.
TEST(LabelsDocument, LongTextsKeepTheTagWholeAndPartOfEveryValue)
{
    struct Case {
        const char* name;
        const char* language;
        std::string tag;
        std::string location;
        std::string group;
        QStringList shown; // in the middle label's text, blanks and line breaks left out
    } cases[] = {
        { "a plant's tag and a long group", "de", "KOMP-NORD-0001-A", "Halle 1", "Kompressorraum-N1",
            { "KOMP-NORD-0001-A", "Gruppe:Kompr" } },
        { "a tag of two lines", "en", "KOMPRESSORSTATION-NORD-0001-A-17", "Hall 1", "Line A",
            { "KOMPRESSORSTATION-NORD-0001-A-17" } },
        { "long words", "en", "TAG-7", "Compressor room behind the paint shop, north wall, second valve from the left",
            "Line A", { "Compressorroom", "…" } },
        { "Chinese", "zh", "泄漏标签一二三四五六七八九十一二", "压缩机房油漆车间后面北墙左起第二个阀门附近的管道",
            "装配线一二三四五六七八九十一二三四五六七八九十",
            { "泄漏标签一二三四五六七八九十一二", "组:装配线", "…" } },
    };
    for (const SheetGeometry& sheet : { kA4, kLetter }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sheet.name) + ", " + c.name);
            LabelsSession s(3);
            s.request.paper = sheet.paper;
            // The long texts in the middle label, between two of ordinary length.
            s.request.leaks[1]->tag = c.tag;
            s.request.leaks[1]->location = c.location;
            s.request.leaks[1]->grp = c.group;
            ASSERT_EQ(s.run(c.language), Outcome::Done);
            auto document = load(s.path());
            ASSERT_NE(document, nullptr);
            QString middle = document->page(0)->text(labelBox(1, sheet));
            middle.remove(QRegularExpression("\\s"));
            for (const QString& shown : c.shown)
                EXPECT_TRUE(middle.contains(shown)) << shown.toStdString() << " in " << middle.toStdString();
            int inMiddle = 0;
            for (const auto& box : document->page(0)->textList()) {
                const QRectF b = box->boundingBox();
                const int label = static_cast<int>((b.center().x() - sheet.left) / (sheet.label.width() + sheet.gap));
                EXPECT_TRUE(textArea(label, sheet).adjusted(-0.5, -0.5, 0.5, 0.5).contains(b))
                    << box->text().toStdString() << " at " << b.left() << "-" << b.right();
                inMiddle += label == 1;
            }
            EXPECT_GT(inMiddle, 0);
            EXPECT_EQ(decodedLabels(s.path(), 3, sheet), (QStringList { "QUOR:P1:L1", "QUOR:P1:L2", "QUOR:P1:L3" }));
        }
    }
}

// Title, author, creator and language as the work order has them, the codes as figures; the texts
// extractable in German and Chinese; cut marks drawn along the labels' edges only when asked for.
TEST(LabelsDocument, LanguagesMetadataTextAndCutMarks)
{
    struct Case {
        const char* language;
        QString title;
        QString lang;
        QStringList texts;
        bool cutMarks;
    } cases[] = {
        { "en", "Leak Labels – Werk Nord", "en", { "Group: Line A", "Grade: 2", "Found: 2022-05-12" }, false },
        { "de", "Leckage-Etiketten – Werk Nord", "de", { "Gruppe: Line A", "Grad: 2", "Gefunden: 2022-05-12" }, true },
        { "zh", "泄漏标签贴纸 – Werk Nord", "zh-CN", { "组: Line A", "等级: 2", "发现日期: 2022-05-12" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LabelsSession s(4);
        s.request.cutMarks = c.cutMarks;
        s.request.company = std::make_shared<ServiceCompany>();
        s.request.company->name = "Air Audit";
        ASSERT_EQ(s.run(c.language), Outcome::Done);
        auto document = load(s.path());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->info("Title"), c.title);
        EXPECT_EQ(document->info("Author"), "Air Audit");
        EXPECT_EQ(document->info("Creator"), "QUOR " QUOR_VERSION);
        const PdfStructure structure(s.path());
        EXPECT_TRUE(structure.checked) << structure.checkOutput.toStdString();
        EXPECT_EQ(PdfStructure::text(structure.catalog["/Lang"]), c.lang);
        EXPECT_TRUE(structure.identifiesItself(c.title)) << structure.metadata.toStdString();
        // Each code is a figure whose alternative text is what it holds.
        EXPECT_EQ(structure.alts(), (QStringList { "QUOR:P1:L1", "QUOR:P1:L2", "QUOR:P1:L3", "QUOR:P1:L4" }));
        const QString text = document->page(0)->text(QRectF()).simplified();
        for (const QString& expected : c.texts)
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();

        // Along the edge between the first two labels, and the bottom edge of the first row.
        constexpr double kScale = 4;
        const QImage image = document->page(0)->renderToImage(72 * kScale, 72 * kScale);
        const auto darkest = [&](QPointF from, QPointF step) {
            int value = 255;
            for (int i = -2; i <= 2; ++i)
                value = std::min(value, qGray(image.pixel(((from + step * i) * kScale).toPoint())));
            return value;
        };
        const double middleY = kTop + 18 * kMm;
        const int vertical = darkest({ 70 * kMm, middleY }, { 0.25, 0 });
        const int horizontal = darkest({ 35 * kMm, kTop + 37 * kMm }, { 0, 0.25 });
        if (c.cutMarks) {
            EXPECT_LT(vertical, 230);
            EXPECT_LT(horizontal, 230);
        } else {
            EXPECT_EQ(vertical, 255);
            EXPECT_EQ(horizontal, 255);
        }
    }
}

// The command as the "Labels…" button runs it: progress with the pages written and the output
// dialog; a cancel keeps an earlier file of the same name as it was.
TEST(LabelsCommand, ProgressOutputDialogAndCancel)
{
    LabelsSession s(30);
    s.dialogs.recordSteps = true;
    const AppLocalizations& t = catalogue("de");
    QString written;
    EXPECT_EQ(runGenerateLabels(s.dir.storage(), s.dialogs, t, s.request, &written), Outcome::Done);
    EXPECT_EQ(written, s.path());
    QStringList expected { "progress|" + t.generateLabels() + "|" + t.cancel(), "step|0/0|" + t.reportLayingOut() };
    for (int i = 0; i <= 2; ++i)
        expected << QString("step|%1/2|").arg(i) + t.reportPagesWritten().arg(i).arg(2);
    expected << "message|Erstelle Etiketten für Projekt: Werk Nord|Output: " + s.path() + "|Ok,Öffnen"
             << "progress end";
    EXPECT_EQ(s.dialogs.events, expected);

    const QByteArray earlier = readFile(s.path());
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        s.request.leaks.front()->tag = "CHANGED";
        s.dialogs = ScriptedDialogs();
        s.dialogs.cancelAtStep = step;
        EXPECT_EQ(runGenerateLabels(s.dir.storage(), s.dialogs, t, s.request), Outcome::Cancelled);
        EXPECT_EQ(readFile(s.path()), earlier);
        EXPECT_EQ(QDir(s.dir.documents()).entryList(QDir::Files), QStringList { QFileInfo(s.path()).fileName() });
    }
}

// `quor labels`: every leak into the default file, --leaks in the order given with --out, and
// what it refuses.
TEST(LabelsCommand, CommandLine)
{
    QTemporaryDir data;
    ExportFolder folder;
    for (const char* id : { "L1", "L2", "L3" })
        folder.addLeak(id)["tag"] = std::string("TAG-") + id;
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);

    QuorRun r = quor(dataDir + QStringList { "labels", "P1", "--lang", "en" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString path = data.path() + "/labels_Plant_" + QDate::currentDate().toString(Qt::ISODate) + ".pdf";
    EXPECT_EQ(r.out, path + "\n");
    EXPECT_EQ(decodedLabels(path, 4), (QStringList { "QUOR:P1:L1_P1", "QUOR:P1:L2_P1", "QUOR:P1:L3_P1", "" }));

    const QString out = data.path() + "/chosen.pdf";
    r = quor(dataDir + QStringList { "labels", "P1", "--leaks", "L3_P1,L1_P1", "--out", out, "--cut-marks" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(decodedLabels(out, 2), (QStringList { "QUOR:P1:L3_P1", "QUOR:P1:L1_P1" }));
    auto document = load(out);
    ASSERT_NE(document, nullptr);
    const QString text = document->page(0)->text(QRectF()).simplified();
    EXPECT_LT(text.indexOf("TAG-L3"), text.indexOf("TAG-L1")) << text.toStdString();
    EXPECT_FALSE(text.contains("TAG-L2"));

    // A partly used Letter sheet: the first label goes where the third was.
    r = quor(dataDir + QStringList { "labels", "P1", "--paper", "Letter", "--skip", "2", "--out", out });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(
        decodedLabels(out, 5, kLetter), (QStringList { "", "", "QUOR:P1:L1_P1", "QUOR:P1:L2_P1", "QUOR:P1:L3_P1" }));

    struct Case {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        { { "P1", "--leaks", "L1_P1,L9_P1" }, 1, "project \"P1\" has no leak \"L9_P1\"" },
        { { "P9" }, 1, "no project with id \"P9\"" },
        { { "P1", "--frame" }, 2, "unknown option '--frame'" },
        { {}, 2, "labels <project-id>" },
        { { "P1", "--skip", "24" }, 2, "--skip takes the number of labels already used on the first sheet, 0 to 23" },
        { { "P1", "--paper", "letter", "--skip", "-1" }, 2, "0 to 29" },
        { { "P1", "--paper", "a5" }, 2, "unknown paper 'a5': use a4 or letter" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString target = data.path() + "/refused.pdf";
        r = quor(dataDir + QStringList { "labels" } + c.args + QStringList { "--out", target });
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST(TagLabels, CodesOpenTheFieldPageWhenItHasAnAddress)
{
    const struct {
        const char* address;
        const char* project;
        const char* leak;
        const char* expected;
    } cases[] = {
        { "", "P1", "L1", "QUOR:P1:L1" },
        { "https://quor.plant.example", "P1", "L1", "https://quor.plant.example/l/P1/L1" },
        { "http://10.0.0.5:8765//", "1652345678", "L3_P1", "http://10.0.0.5:8765/l/1652345678/L3_P1" },
        // An id that is not URL-safe cannot lead elsewhere on the server.
        { "https://q.example", "P 1", "../x", "https://q.example/l/P%201/..%2Fx" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TagLabels::codeText(c.project, c.leak, c.address), c.expected) << c.address;
}

// With an address for the field page the codes open each leak's page there: the one given for the
// sheet, else the one the team stored.
TEST(LabelsCommand, CodesLeadToTheFieldPageAtItsAddress)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);
    const QString out = data.path() + "/codes.pdf";

    QuorRun r = quor(dataDir + QStringList { "labels", "P1", "--out", out, "--public-url", "http://10.0.0.5:8765/" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(decodedLabels(out, 1), QStringList { "http://10.0.0.5:8765/l/P1/L1_P1" });

    {
        AppData stored(data.path(), QString());
        ASSERT_TRUE(FieldDevices::setPublicUrl(stored.db(), "https://quor.plant.example"));
    }
    r = quor(dataDir + QStringList { "labels", "P1", "--out", out });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(decodedLabels(out, 1), QStringList { "https://quor.plant.example/l/P1/L1_P1" });

    r = quor(dataDir + QStringList { "labels", "P1", "--out", out, "--public-url", "quor.plant.example/x" });
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("--public-url takes an http or https address")) << r.err.toStdString();
}
