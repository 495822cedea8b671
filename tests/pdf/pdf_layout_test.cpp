/*
 * Builds small documents from blocks, writes them as PDF and examines the files from outside:
 * Poppler gives back texts, word boxes, outline and rendered pixels, and command line tools list
 * fonts and pictures. Many tests hand page groups to writeGroups, which returns a Written holding
 * the file and its parsed document; others call Document::write themselves to follow errors,
 * cancelling or picture loading. Expected positions are in points from the page's top left corner
 * and start at the margin; checks on a rendered page multiply them by its scale. Words serve as
 * measuring points, so a measured word has to be the first of its spelling on its page.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <poppler-qt6.h>

#include "pdf/pdf_layout.h"
#include "pdf/private/pdf_layout_internal.h"
#include "pdf_structure.h"

using namespace pdf;

namespace {

constexpr double kMargin = 2 * kCm;
constexpr double kPageHeight = 841.89;
// The height between the two margins. Header and footer lie within it too, so a group that has
// them keeps less for its blocks.
constexpr double kContentHeight = kPageHeight - 2 * kMargin;

DocumentSetup fontSetup()
{
    DocumentSetup setup;
    // The asset directory is joined to the path as adjacent string literals, so the build has to
    // define the macro as a quoted string.
    setup.regularFont = QStringLiteral(QUOR_ASSET_DIR "/fonts/NotoSansSC-Regular.ttf");
    setup.boldFont = QStringLiteral(QUOR_ASSET_DIR "/fonts/NotoSansSC-Bold.ttf");
    return setup;
}

double contentWidth()
{
    // Asks a throwaway document, so that expected positions follow the real page setup instead of
    // repeating its numbers.
    return Document(fontSetup()).contentWidth();
}

TextStyle aligned(Align align)
{
    TextStyle style;
    style.align = align;
    return style;
}

// "3/7" at the right of every page.
BlockPtr numberedFooter(int page, int pages)
{
    return text(std::to_string(page) + "/" + std::to_string(pages), aligned(Align::Right));
}

// A written document, read back with Poppler.
struct Written {
    // Declared first and so destroyed last: the Poppler document goes before the directory holding
    // its file is removed.
    QTemporaryDir dir;
    QString path;
    // What write returned, compared with the number of pages Poppler finds.
    int pages = 0;
    std::unique_ptr<Poppler::Document> document;

    explicit Written(Document& source)
    {
        path = dir.filePath("out.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        pages = source.write(
            [&file](const char* data, std::size_t size) { file.write(data, static_cast<qint64>(size)); });
        // Closing writes out what QFile still buffers. Poppler opens the path by itself and would
        // otherwise find a file without its end.
        file.close();
        document = Poppler::Document::load(path);
        EXPECT_NE(document, nullptr);
        if (document) {
            EXPECT_EQ(document->numPages(), pages);
        }
    }

    // Pages count from 0 here, while footers, outline destinations and the image list count from
    // 1. The null rectangle asks for the whole page.
    QString text(int page) const { return document->page(page)->text(QRectF()); }
    QStringList texts() const
    {
        QStringList all;
        for (int i = 0; i < pages; ++i)
            all << text(i);
        return all;
    }
    // The box of the first word on `page` that reads `word`.
    QRectF box(int page, const QString& word) const
    {
        // The list holds single words, so a text such as "Bezeichnung der Stelle" is found only by
        // one of its words. The comparison is exact: "1" does not find "12".
        for (const auto& box : document->page(page)->textList()) {
            if (box->text() == word)
                return box->boundingBox();
        }
        // A missing word fails the test without ending it; the null box returned then usually
        // fails the position checks of the caller too.
        ADD_FAILURE() << "no word " << word.toStdString() << " on page " << page + 1;
        return {};
    }
    QString tool(const char* program, QStringList arguments) const
    {
        QProcess process;
        // The file goes after the options, the order in which the poppler tools take them.
        arguments << path;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(10000)) << program;
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

// Written does its writing in its constructor, so the document may end with this function; what
// the tests look at afterwards is the file alone.
std::unique_ptr<Written> writeGroups(const std::vector<PageGroup>& groups, DocumentSetup setup = fontSetup())
{
    Document document(std::move(setup));
    for (const PageGroup& group : groups)
        document.addGroup(group);
    return std::make_unique<Written>(document);
}

// Text blocks of the given lines, one per line.
std::vector<BlockPtr> lines(const QString& prefix, int count)
{
    std::vector<BlockPtr> blocks;
    for (int i = 1; i <= count; ++i)
        blocks.push_back(text((prefix + " " + QString::number(i)).toStdString()));
    return blocks;
}

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// The rows of `pdfimages -list`.
struct ListedImage {
    int page = 0;
    QString type;
    int width = 0;
    int height = 0;
    QString encoding;
    // The number of the PDF object that stores the picture. Rows with the same number on several
    // pages show one stored picture drawn repeatedly.
    int object = 0;
};
std::vector<ListedImage> listImages(const Written& pdf)
{
    std::vector<ListedImage> images;
    for (const QString& line : pdf.tool("pdfimages", { "-list" }).split('\n')) {
        // The columns are padded with runs of blanks; simplified makes each run a single one, so
        // that splitting gives one field per column.
        const QStringList f = line.simplified().split(' ');
        bool numbered = false;
        // Drops the heading, the dashes under it and the empty last line: none begins with a
        // number. The size is tested first, so fields up to the eleventh exist when they are read;
        // the comma expression calls toInt only for the flag it sets.
        if (f.size() < 11 || (f[0].toInt(&numbered), !numbered))
            continue;
        images.push_back({ f[0].toInt(), f[2], f[3].toInt(), f[4].toInt(), f[8], f[10].toInt() });
    }
    return images;
}

// Three groups make up the document: one without a header, ninety flowing lines with one, and the
// limited texts. A group starts on a page of its own, so the first page belongs to the first
// group, the last page to the third, and all between them to the flowing lines.
TEST(PdfLayout, TextsExtractAsWrittenWithFootersAndSubsetFonts)
{
    const std::string german = "Größe der Leckage: Fußgängerüberweg, Äpfel und Öl — 1234567,89 €";
    const std::string chinese = "压缩空气泄漏检测报告，第二部分：测量结果";
    struct Limit {
        const char* name;
        std::string text;
        int maxLines;
        double width;
        QStringList present;
        QStringList absent;
    };
    const std::vector<Limit> limits {
        { "a long paragraph ends its last line in an ellipsis",
            "Eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn vierzehn fünfzehn", 2, 120,
            { "Eins", "…" }, { "fünfzehn" } },
        { "paragraphs beyond the limit are left out, the last kept one marked",
            "Erste Zeile\nZweite Zeile\nDritte Zeile", 2, 300, { "Erste Zeile", "Zweite Zeile…" }, { "Dritte" } },
        { "a text within its limit is left whole", "Kurz und gut", 2, 300, { "Kurz und gut" }, { "…" } },
    };

    const BlockPtr header = text("Kopfzeile 压缩", TextStyle { 10, true, Color::rgb(0x0D47A1), Align::Left, 0 });
    std::vector<BlockPtr> flowing = lines("Fließtext", 90);
    std::vector<BlockPtr> limited;
    // The fixed cell sets the width at which a text wraps and the empty flexible cell takes the
    // rest of the row, so where the lines break depends on the case and not on the page.
    for (const Limit& limit : limits)
        limited.push_back(
            row({ Cell::fixed(limit.width, text(limit.text, TextStyle { 12, false, {}, Align::Left, limit.maxLines })),
                Cell::flex(1, nullptr) }));
    const auto pdf = writeGroups({
        { column({ text(german), text(chinese, TextStyle { 14, true }) }), nullptr, numberedFooter },
        { column(flowing), header, numberedFooter },
        { column(limited), header, numberedFooter },
    });

    ASSERT_GE(pdf->pages, 4); // each group on its own page, 90 lines over at least two
    const QStringList texts = pdf->texts();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(german))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(chinese))) << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains("Kopfzeile"));
    for (int i = 0; i < pdf->pages; ++i) {
        const QString footer = QString("%1/%2").arg(i + 1).arg(pdf->pages);
        EXPECT_TRUE(texts[i].trimmed().endsWith(footer)) << "page " << i + 1 << ": " << texts[i].toStdString();
        if (i > 0) {
            EXPECT_TRUE(texts[i].startsWith("Kopfzeile 压缩")) << "page " << i + 1;
        }
    }
    // The flowing lines, each exactly once and in order over the pages of their group.
    const QString flowed = texts.mid(1, pdf->pages - 2).join('\n');
    // Starting at 0 lets the first line stand at the very beginning, as 0 > -1 holds, yet fails
    // one that is not found, as indexOf gives -1 and -1 > -1 does not hold.
    qsizetype at = 0;
    for (int i = 1; i <= 90; ++i) {
        // Anchored at both ends of a line, so that "Fließtext 1" does not match within "Fließtext
        // 10".
        const QRegularExpression line(QString("^Fließtext %1$").arg(i), QRegularExpression::MultilineOption);
        EXPECT_EQ(flowed.count(line), 1) << i;
        const qsizetype next = flowed.indexOf(line);
        EXPECT_GT(next, at - 1) << i;
        at = next;
    }

    const QString& last = texts.back();
    for (const Limit& limit : limits) {
        for (const QString& part : limit.present)
            EXPECT_TRUE(last.contains(part)) << limit.name << ": " << last.toStdString();
        for (const QString& part : limit.absent) {
            // All three cases share the last page, so only the count can tell whose ellipsis is
            // there: two belong to the first two cases, and a third would be the mark of the text
            // that has to stay whole.
            if (part == "…" && limit.maxLines > 0 && last.count("…") == 2)
                continue; // the other cases' ellipses
            EXPECT_FALSE(last.contains(part)) << limit.name << ": " << last.toStdString();
        }
    }
    // The cut paragraph takes exactly its two lines: the next text follows two lines below it.
    const QRectF first = pdf->box(pdf->pages - 1, "Eins");
    const QRectF next = pdf->box(pdf->pages - 1, "Erste");
    // Taken from two lines of the second case, so the expected height follows the font rather than
    // a fixed number.
    const double lineHeight = pdf->box(pdf->pages - 1, "Zweite").top() - next.top();
    EXPECT_NEAR(next.top() - first.top(), 2 * lineHeight, 0.5);

    // Subsets of the two files only (cairo may split one file's glyphs over several subsets).
    const QString listed = pdf->tool("pdffonts", {});
    // The first two lines of the tool's output are its heading and the dashes under it; the filter
    // removes the empty line at the end.
    const QStringList fonts = listed.split('\n').mid(2).filter(QRegularExpression("\\S"));
    // Six capitals and a plus sign before a font's name mark a subset in PDF.
    EXPECT_GE(fonts.filter(QRegularExpression("^[A-Z]{6}\\+NotoSansSC-Regular ")).size(), 1) << listed.toStdString();
    EXPECT_GE(fonts.filter(QRegularExpression("^[A-Z]{6}\\+NotoSansSC-Bold ")).size(), 1) << listed.toStdString();
    for (const QString& font : fonts) {
        EXPECT_TRUE(QRegularExpression("^[A-Z]{6}\\+NotoSansSC-(Regular|Bold) ").match(font).hasMatch())
            << font.toStdString();
        EXPECT_TRUE(QRegularExpression(" yes +yes +yes ").match(font).hasMatch()) << font.toStdString(); // emb sub uni
    }
}

TEST(PdfLayout, BlocksFlowOverPagesWithoutBeingCut)
{
    struct Flow {
        const char* name;
        // A function, so that the blocks of a case are built only when its turn comes.
        std::function<BlockPtr()> content;
        // Per page: words that must be on it.
        std::vector<QStringList> pages;
        QStringList once; // words found exactly once in the whole document
    };
    // A band fixes the height at 20 pt whatever the font needs, which makes the page breaks below
    // predictable: of the 30 pt a spacer leaves, one such line takes 20, and a second would need
    // 40.
    const auto fixedLine = [](const char* word) { return band(text(word), 20); };
    TableContent content;
    content.header = { "Messpunkt", "Verlust (l/min)", "Kosten (€/Jahr)" };
    content.headerAlign = { Align::Left, Align::Center, Align::Center };
    content.cellAlign = { Align::Left, Align::Right, Align::Right };
    for (int i = 1; i <= 60; ++i)
        content.rows.push_back({ "Zeile " + std::to_string(i), std::to_string(i * 3) + ",5", std::to_string(i * 41) });
    QStringList rows;
    // The blank at the end keeps "Zeile 1 " apart from "Zeile 10", "Zeile 11" and so on.
    for (int i = 1; i <= 60; ++i)
        rows << QString("Zeile %1 ").arg(i);

    // In the first case 25 rows fit under the header on a page, so 60 rows spread as 25, 25 and
    // 10. The cases after it put a spacer first, so that the block in question meets the foot of
    // the page.
    const std::vector<Flow> flows {
        { "a table continues between rows under its header again", [&] { return column({ table(content) }); },
            { { "Messpunkt", "Zeile 1 ", "Zeile 25 " }, { "Messpunkt", "Zeile 26 ", "Zeile 50 " },
                { "Messpunkt", "Zeile 51 ", "Zeile 60 " } },
            rows },
        { "a block kept together moves to the next page whole",
            [&] {
                return column({ spacer(kContentHeight - 30), fixedLine("Davor"),
                    column({ fixedLine("Alpha"), fixedLine("Beta") }, false) });
            },
            { { "Davor" }, { "Alpha", "Beta" } }, { "Alpha", "Beta" } },
        { "a column continues between two of its blocks",
            [&] {
                return column({ spacer(kContentHeight - 30),
                    column({ fixedLine("Alpha"), column({ fixedLine("Beta"), fixedLine("Gamma") }) }) });
            },
            { { "Alpha" }, { "Beta", "Gamma" } }, { "Alpha", "Beta", "Gamma" } },
        { "a table that does not fit one row moves whole",
            [&] {
                TableContent small = content;
                // Two rows would easily fit on a page of their own, but the 30 pt left do not hold
                // the header with one row. So the header must not stay behind alone, and the first
                // page is expected without words.
                small.rows.resize(2);
                return column({ spacer(kContentHeight - 30), table(small) });
            },
            { {}, { "Messpunkt", "Zeile 1 ", "Zeile 2 " } }, { "Messpunkt" } },
    };
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.name);
        const auto pdf = writeGroups({ { flow.content(), nullptr, {} } });
        // Has to stop the test when it fails, because the loop below indexes the page texts by the
        // expected pages.
        ASSERT_EQ(pdf->pages, static_cast<int>(flow.pages.size()));
        const QStringList texts = pdf->texts();
        for (std::size_t p = 0; p < flow.pages.size(); ++p) {
            for (const QString& word : flow.pages[p])
                EXPECT_TRUE(texts[static_cast<int>(p)].contains(word))
                    << word.toStdString() << " on page " << p + 1 << ": " << texts[static_cast<int>(p)].toStdString();
        }
        // A word that ends in a blank is searched with any white space after it, since a cell may
        // end its line. The newline added here gives the very last word something to match.
        const QString all = texts.join('\n') + '\n';
        for (const QString& word : flow.once)
            EXPECT_EQ(
                all.count(word.endsWith(' ') ? QRegularExpression(QRegularExpression::escape(word.trimmed()) + "\\s")
                                             : QRegularExpression(QRegularExpression::escape(word))),
                1)
                << word.toStdString();
    }
}

// Each case has one block that no page can hold and that may not be cut, so laying it out must
// fail with a message that names the block and calls it tall.
TEST(PdfLayout, BlocksTallerThanAPageAreErrorsNamingThem)
{
    struct TooTall {
        const char* name;
        BlockPtr content;
        const char* named;
    };
    std::vector<std::string> manyLines;
    std::string tallText;
    for (int i = 1; i <= 60; ++i)
        tallText += "Zeile " + std::to_string(i) + "\n";
    TableContent content;
    content.header = { "Kopf" };
    content.rows = { { "erste" }, { tallText }, { "dritte" } };
    ImageSource tallPicture;
    tallPicture.size = QSize(100, 2000);
    // A layout that loaded the picture would throw this logic_error, which the handler for
    // LayoutError lets through, and the test would fail.
    tallPicture.load = [](QSize) -> EncodedImage { throw std::logic_error("not drawn"); };

    // The fragments also fix how a message names a block: line breaks of a text are shown as
    // blanks, and table rows count from 1 without the header, so the second entry is "row 2".
    const std::vector<TooTall> cases {
        { "a text", column({ text("davor"), text(tallText) }), "the text \"Zeile 1 Zeile 2" },
        { "a column kept together", column({ column(lines("Posten", 60), false) }), "a column of 60 blocks" },
        { "a table row", column({ text("davor"), table(content) }), "row 2 of the table headed \"Kopf\"" },
        { "a picture", image(tallPicture, 2000), "the picture of 100x2000 pixels" },
    };
    for (const TooTall& tooTall : cases) {
        SCOPED_TRACE(tooTall.name);
        Document document(fontSetup());
        document.addGroup({ tooTall.content, nullptr, numberedFooter });
        // Counts what reaches the sink, to show that the error comes before the first byte and no
        // half file is left with the caller.
        std::size_t written = 0;
        try {
            document.write([&written](const char*, std::size_t size) { written += size; });
            ADD_FAILURE() << "no error";
        } catch (const LayoutError& error) {
            EXPECT_TRUE(std::string(error.what()).find(tooTall.named) != std::string::npos) << error.what();
            EXPECT_TRUE(std::string(error.what()).find("tall") != std::string::npos) << error.what();
        }
        EXPECT_EQ(written, 0u); // laid out before anything is written
    }
}

TEST(PdfLayout, BlocksAreDrawnWhereTheirSizesPutThem)
{
    const double width = contentWidth();
    TableContent narrow;
    narrow.header = { "Nr", "Bezeichnung der Stelle", "Wert" };
    narrow.cellAlign = { Align::Left, Align::Left, Align::Right };
    narrow.rows = { { "1", "Kupplung", "12" }, { "2", "Ventil", "7" } };
    TableContent wide;
    wide.header = { "Kurz", "Lang" };
    std::string longCell;
    for (int i = 0; i < 40; ++i)
        longCell += "wort" + std::to_string(i) + " ";
    wide.rows = { { "a", longCell }, { "b", "Folgezeile" } };
    // The heights add up from the margin: three bands of 30 put "Innen" at 90 plus its padding of
    // 20, the padded band of 60 puts "Mitte" at 150, its 30 and the rule of 2 end at 182, and the
    // band of 15 with the spacer of 30 puts "Danach" at 227.
    const BlockPtr content = column({
        band(text("Anker"), 30),
        band(text("Rechts", aligned(Align::Right)), 30),
        band(row({ Cell::fixed(100, text("Fest")), Cell::flex(1, text("Eins")), Cell::flex(2, text("Zwei")) }, 10), 30),
        band(padded(text("Innen"), 20), 60),
        band(text("Mitte", aligned(Align::Center)), 30),
        rule(2),
        band(column({ text("Sichtbar"), text("Verdeckt") }), 15),
        spacer(30),
        text("Danach"),
        table(narrow),
        table(wide),
    });
    const auto pdf = writeGroups({ { content, nullptr, numberedFooter } });
    ASSERT_EQ(pdf->pages, 1);
    const QRectF anchor = pdf->box(0, "Anker");
    const double offset = anchor.top() - kMargin; // from a 12 pt text's top to its glyphs' box

    // The edges where a word is expected, in points on the page. An edge that depends on the width
    // of the word itself is left as NAN.
    struct Placed {
        const char* word;
        double left;  // NAN: not checked
        double right; // NAN: not checked
        double top;
    };
    // The fixed cell of 100 and two gaps of 10 leave width - 120, shared 1 to 2. So "Eins" starts
    // at 110, and "Zwei" one third and another gap further on.
    const double third = (width - 120) / 3;
    const std::vector<Placed> placed {
        { "Anker", kMargin, NAN, kMargin },
        { "Rechts", NAN, kMargin + width, kMargin + 30 },
        { "Fest", kMargin, NAN, kMargin + 60 },
        { "Eins", kMargin + 110, NAN, kMargin + 60 },
        { "Zwei", kMargin + 110 + third + 10, NAN, kMargin + 60 },
        { "Innen", kMargin + 20, NAN, kMargin + 90 + 20 },
        { "Mitte", NAN, NAN, kMargin + 150 },
        { "Danach", kMargin, NAN, kMargin + 182 + 15 + 30 },
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.word);
        const QRectF box = pdf->box(0, p.word);
        if (!std::isnan(p.left)) {
            EXPECT_NEAR(box.left(), p.left, 0.5);
        }
        if (!std::isnan(p.right)) {
            EXPECT_NEAR(box.right(), p.right, 0.5);
        }
        EXPECT_NEAR(box.top() - offset, p.top, 0.5);
    }
    const QRectF centred = pdf->box(0, "Mitte");
    EXPECT_NEAR(centred.center().x(), kMargin + width / 2, 0.5);
    const QRectF footer = pdf->box(0, "1/1");
    EXPECT_NEAR(footer.right(), kMargin + width, 0.5);
    // The box of the footer's word ends a little above the margin, as text has room below its
    // line; the next check makes sure that it does not cross it.
    EXPECT_NEAR(footer.bottom(), kPageHeight - kMargin, 6);
    EXPECT_LT(footer.bottom(), kPageHeight - kMargin);

    // What a band cuts off is not drawn: nothing dark below it.
    const QImage rendered = pdf->document->page(0)->renderToImage(72, 72);
    // At 72 dpi a pixel is a point, so positions on the page index the image directly. The rows
    // run from just under the 15 pt band to the top of "Danach", where "Verdeckt" would show if
    // the band did not cut it.
    for (int y = static_cast<int>(kMargin + 182 + 16); y < static_cast<int>(kMargin + 182 + 15 + 30); ++y) {
        for (int x = static_cast<int>(kMargin); x < static_cast<int>(kMargin + 100); ++x)
            ASSERT_GT(qGray(rendered.pixel(x, y)), 200) << "at " << x << "," << y;
    }

    // Table columns share the width in proportion to their widest cell, padding included.
    const auto span
        = [&](const char* first, const char* last) { return pdf->box(0, last).right() - pdf->box(0, first).left(); };
    const double padding = 5;
    // What each column would need by itself: its widest text and 5 pt of padding on either side.
    // The header of the second column has several words, so it is measured from its first to its
    // last.
    const std::vector<double> natural { std::max({ span("Nr", "Nr"), span("1", "1"), span("2", "2") }) + 2 * padding,
        std::max({ span("Bezeichnung", "Stelle"), span("Kupplung", "Kupplung") }) + 2 * padding,
        std::max({ span("Wert", "Wert"), span("12", "12") }) + 2 * padding };
    const double total = natural[0] + natural[1] + natural[2];
    // The table fills the whole width. With natural widths of, say, 20, 130 and 50, the first
    // column gets a tenth of it, and the second begins there.
    const double second = kMargin + width * natural[0] / total;
    EXPECT_NEAR(pdf->box(0, "Nr").left(), kMargin + padding, 0.5);
    EXPECT_NEAR(pdf->box(0, "Bezeichnung").left(), second + padding, 1);
    EXPECT_NEAR(pdf->box(0, "Ventil").left(), second + padding, 1);
    EXPECT_NEAR(pdf->box(0, "Wert").left(), second + width * natural[1] / total + padding, 1);
    EXPECT_NEAR(pdf->box(0, "12").right(), kMargin + width - padding, 0.5);
    EXPECT_NEAR(pdf->box(0, "7").right(), kMargin + width - padding, 0.5);
    // A cell too long for its column wraps within it, and its row grows to hold it.
    std::set<int> lineTops;
    double longBottom = 0;
    for (const auto& box : pdf->document->page(0)->textList()) {
        if (!box->text().startsWith("wort"))
            continue;
        EXPECT_LE(box->boundingBox().right(), kMargin + width - padding + 0.5) << box->text().toStdString();
        // Tops are cut to whole points so that the words of one line count once; three different
        // tops then prove that the cell wrapped.
        lineTops.insert(static_cast<int>(box->boundingBox().top()));
        longBottom = std::max(longBottom, box->boundingBox().bottom());
    }
    EXPECT_GE(lineTops.size(), 3u);
    // Between the last line of the long cell and the text of the next row lie the bottom padding
    // of one row and the top padding of the other, 10 pt together.
    EXPECT_NEAR(pdf->box(0, "Folgezeile").top(), longBottom + 2 * padding, 0.5);
}

TEST(PdfLayout, PicturesAreStoredAtTheirDrawnSizeAndSharedOnesOnce)
{
    // Loaders may run side by side on worker threads, so what they note is guarded. The test
    // itself reads the notes only after the writing has ended.
    std::mutex mutex;
    std::map<std::string, std::vector<QSize>> asked;
    std::set<QThread*> threads;
    const auto record = [&](const std::string& name, QSize pixels) {
        const std::lock_guard lock(mutex);
        asked[name].push_back(pixels);
        threads.insert(QThread::currentThread());
    };

    ImageSource photo;
    photo.size = QSize(2400, 1800);
    photo.load = [&](QSize pixels) {
        record("photo", pixels);
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        return EncodedImage { EncodedImage::Format::Jpeg, jpegOf(image), {} };
    };
    ImageSource logo;
    logo.size = QSize(400, 100);
    // The id marks the picture as one and the same wherever it is drawn, so the header's logo is
    // loaded once for five pages and stored once.
    logo.uniqueId = "logo";
    logo.load = [&](QSize pixels) {
        record("logo", pixels);
        QImage image(pixels, QImage::Format_ARGB32);
        // Half transparent, which makes the file carry a soft mask beside the picture; the masks
        // are counted at the end of the test.
        image.fill(QColor(200, 30, 30, 128));
        return EncodedImage { EncodedImage::Format::Png, {}, image };
    };
    ImageSource small;
    small.size = QSize(40, 30); // drawn larger than it is: never asked for more than it has
    small.load = [&](QSize pixels) {
        record("small", pixels);
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(Qt::green);
        return EncodedImage { EncodedImage::Format::Jpeg, jpegOf(image), image };
    };

    std::vector<BlockPtr> pages { image(photo, 3 * kCm, Align::Right), image(small, 4 * kCm) };
    // Two such spacers are taller than a page, about 857 pt against 728, so each page takes one.
    // The two pictures, about 198 pt together, and the logo still fit above the first, which makes
    // five pages.
    for (int i = 0; i < 5; ++i)
        pages.push_back(spacer(kContentHeight - 300)); // one a page
    const auto pdf = writeGroups({ { column(pages), image(logo, 14, Align::Right), {} } });
    ASSERT_EQ(pdf->pages, 5);

    // 3 cm tall at 200 dpi, 4:3; the logo 14 pt tall.
    const QSize photoPixels(315, 236);
    // Both sides are rounded from the exact size: 14 / 72 * 200 is 38.9 rows, so 39, and four
    // times as many columns, 155.6, so 156. In the same way the photo has 236.2 rows and 314.96
    // columns.
    const QSize logoPixels(156, 39);
    EXPECT_EQ(asked["photo"], std::vector<QSize> { photoPixels });
    EXPECT_EQ(asked["logo"], std::vector<QSize> { logoPixels });
    // Drawn 4 cm tall it would take 315 rows at 200 dpi, but it has only 30, so its own size is
    // asked for.
    EXPECT_EQ(asked["small"], std::vector<QSize> { small.size });
    // Loading happens away from the thread that writes the document.
    EXPECT_FALSE(threads.contains(QThread::currentThread()));

    std::map<QString, std::vector<ListedImage>> bySize;
    for (const ListedImage& listed : listImages(*pdf))
        bySize[QString("%1x%2 %3").arg(listed.width).arg(listed.height).arg(listed.type)].push_back(listed);
    ASSERT_EQ(bySize["315x236 image"].size(), 1u) << pdf->tool("pdfimages", { "-list" }).toStdString();
    EXPECT_EQ(bySize["315x236 image"][0].encoding, "jpeg");
    ASSERT_EQ(bySize["40x30 image"].size(), 1u);
    EXPECT_EQ(bySize["40x30 image"][0].encoding, "jpeg");
    // The logo on every page, one object with its transparency beside it.
    const auto& logos = bySize["156x39 image"];
    // The tool lists a picture once for each page that draws it, so five rows are right; that they
    // are one stored picture shows in their single object number.
    ASSERT_EQ(logos.size(), 5u) << pdf->tool("pdfimages", { "-list" }).toStdString();
    std::set<int> objects;
    std::set<int> onPages;
    for (const ListedImage& listed : logos) {
        objects.insert(listed.object);
        onPages.insert(listed.page);
        EXPECT_NE(listed.encoding, "jpeg");
    }
    EXPECT_EQ(objects.size(), 1u);
    EXPECT_EQ(onPages, (std::set<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(bySize["156x39 smask"].size(), 5u);
}

// Counts the pictures alive: the loader hands out pixels that tell when their last copy goes.
std::atomic<int> alivePictures { 0 };
// The highest value the counter above has reached. Both live as long as the program, so the test
// sets them to 0 before it writes.
std::atomic<int> mostAlivePictures { 0 };

// The picture wraps a buffer of its own with a clean-up function, which Qt calls when the last of
// the QImage copies sharing the buffer is gone. So the counters follow pixel data in memory and
// not QImage objects.
QImage countedPicture(QSize size)
{
    const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
    // Has to come from new[], to match the delete[] in the clean-up function.
    auto* data = new uchar[static_cast<std::size_t>(bytesPerLine * size.height())];
    QImage image(
        data, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32,
        [](void* pixels) {
            delete[] static_cast<uchar*>(pixels);
            --alivePictures;
        },
        data);
    // The buffer is writable and has a single owner here, so fill draws into it rather than into a
    // detached copy, which the counters would miss.
    image.fill(Qt::darkCyan);
    const int alive = ++alivePictures;
    int most = mostAlivePictures;
    // Raises the maximum without a lock. When another thread changed it first, the exchange fails
    // and puts the new value into most: with 5 alive and 3 read, a 6 stored meanwhile ends the
    // loop, while a 4 leads to another try.
    while (alive > most && !mostAlivePictures.compare_exchange_weak(most, alive)) { }
    return image;
}

TEST(PdfLayout, PicturesOfALongDocumentAreHeldOnlyAroundThePageDrawn)
{
    constexpr int kPages = 300;
    std::atomic<int> loads { 0 };
    // Each picture has a number and no id to share it by; the one whose number equals failAt
    // throws instead of loading, and -1 lets all of them load.
    const auto photo = [&loads](int number, int failAt) {
        ImageSource source;
        source.size = QSize(400, 300);
        source.load = [&loads, number, failAt](QSize pixels) {
            ++loads;
            if (number == failAt)
                throw std::runtime_error("Foto " + std::to_string(number) + " ist nicht lesbar");
            QImage image = countedPicture(pixels);
            return EncodedImage { EncodedImage::Format::Jpeg, jpegOf(image), image };
        };
        return source;
    };
    const auto document = [&](int failAt) {
        std::vector<BlockPtr> sections;
        // A section is kept together and takes the page's height less 60 pt, so two never share a
        // page. That makes 300 pages with two pictures each, numbered 2 * page and 2 * page + 1.
        for (int page = 0; page < kPages; ++page)
            sections.push_back(column({ row({ Cell::flex(1, image(photo(2 * page, failAt), 40)),
                                            Cell::flex(1, image(photo(2 * page + 1, failAt), 40)) }),
                                          spacer(kContentHeight - 100) },
                false));
        auto result = std::make_unique<Document>(fontSetup());
        result->addGroup({ column(sections), nullptr, numberedFooter });
        return result;
    };

    alivePictures = 0;
    mostAlivePictures = 0;
    auto whole = document(-1);
    std::size_t size = 0;
    EXPECT_EQ(whole->write([&size](const char*, std::size_t n) { size += n; }), kPages);
    // Each picture is drawn once and has to be loaded just once, 600 loads in all; measuring must
    // not load it as well.
    EXPECT_EQ(loads, 2 * kPages);
    EXPECT_EQ(alivePictures, 0);
    EXPECT_GE(mostAlivePictures, 2);
    // The bound is eight pages' worth of pictures, far from the 600 of the document, and leaves
    // room for loading ahead of the page being drawn.
    EXPECT_LE(mostAlivePictures, 16) << "pictures are held beyond the pages around the one drawn";

    // A loader's failure is the writing's.
    loads = 0;
    // Number 101 is the second picture of the 51st page, so the failure comes in the middle of the
    // document, with pictures before it drawn and others possibly under way.
    auto failing = document(101);
    try {
        failing->write([](const char*, std::size_t) {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The exception a loader throws reaches the caller of write with its type and its message.
        EXPECT_STREQ(error.what(), "Foto 101 ist nicht lesbar");
    }
    // Loading stops early after the failure, and the next check shows that the pictures already
    // loaded are let go.
    EXPECT_LT(loads, 2 * kPages);
    EXPECT_EQ(alivePictures, 0);
}

TEST(PdfLayout, BookmarksMakeAnOutlineOfTheirPages)
{
    // The sixty lines under "Abschnitt A.2" start on the first page and run on to the second, and
    // the second group opens the third. So the outline is tested with a bookmark whose content is
    // split over a page break.
    const auto pdf = writeGroups({
        { column({ bookmark("Kapitel A", 1, text("Anfang A")), spacer(200),
              bookmark("Abschnitt A.1", 2, text("Inhalt A.1")),
              bookmark("Abschnitt A.2", 2, column(lines("Posten", 60))) }),
            nullptr, {} },
        { bookmark("Kapitel B 压缩", 1, column({ text("Anfang B") })), nullptr, {} },
    });
    ASSERT_EQ(pdf->pages, 3);
    const QVector<Poppler::OutlineItem> outline = pdf->document->outline();
    ASSERT_EQ(outline.size(), 2);
    struct Entry {
        QString name;
        int page;
        double top; // from the page's top, in points
    };
    const auto check = [&](const Poppler::OutlineItem& item, const Entry& expected) {
        SCOPED_TRACE(expected.name.toStdString());
        EXPECT_EQ(item.name(), expected.name);
        const auto destination = item.destination();
        ASSERT_TRUE(destination);
        EXPECT_EQ(destination->pageNumber(), expected.page);
        // Poppler gives the place as a fraction of the page's height, from the top; multiplied by
        // the height it becomes points.
        EXPECT_NEAR(destination->top() * kPageHeight, expected.top, 0.5);
    };
    // The two texts are one line and the spacer of 200 apart, so taking 200 away leaves the height
    // of a line.
    const double lineHeight = pdf->box(0, "Inhalt").top() - pdf->box(0, "Anfang").top() - 200;
    check(outline[0], { "Kapitel A", 1, kMargin });
    // Entries of level 2 hang under the entry of level 1 before them.
    const auto sections = outline[0].children();
    ASSERT_EQ(sections.size(), 2); // the continued column is no second entry
    check(sections[0], { "Abschnitt A.1", 1, kMargin + lineHeight + 200 });
    check(sections[1], { "Abschnitt A.2", 1, kMargin + 2 * lineHeight + 200 });
    // Shows that the bookmarked column did go on to the second page, without which the count of
    // two entries would prove nothing.
    EXPECT_TRUE(pdf->text(1).startsWith("Posten ")) << pdf->text(1).toStdString();
    EXPECT_FALSE(outline[1].hasChildren());
    check(outline[1], { "Kapitel B 压缩", 3, kMargin });
}

// The colour of a rendered pixel, as 0xRRGGBB.
QRgb colourAt(const QImage& image, QPointF point)
{
    // Masks out the alpha byte, so that the result compares with plain colour numbers; the point
    // is rounded to the nearest pixel.
    return image.pixel(point.toPoint()) & 0xFFFFFF;
}

TEST(PdfLayout, ChartsDrawTheirValuesWithinTheirBox)
{
    PieChart pie;
    pie.title = "Verluste nach Ort";
    pie.height = 8 * kCm;
    // The shares are chosen for easy probing: clockwise from the top, two quarters fill the right
    // half of the circle and the 50 fills the left.
    pie.slices = { { 25, Color::rgb(0xE53935), "Halle 1\n25%" }, { 25, Color::rgb(0x43A047), "Halle 2\n25%" },
        { 50, Color::rgb(0x1E88E5), "Werkstatt\n50%" } };
    BarChart bars;
    bars.title = "Anzahl nach Stufe";
    bars.labels = { "Stufe 1", "Stufe 2", "Stufe 3" };
    bars.values = { 10, 20, 40 };
    // The axis ends above the largest value, so the tallest bar must stop at 40 / 50 of its
    // height.
    bars.axisValues = { 0, 25, 50 };
    bars.barColor = Color::rgb(0x0D47A1);
    bars.xCaption = "Leckstufe";
    bars.yCaption = "Häufigkeit der Lecks";
    bars.height = 7 * kCm;
    const double chartsTop = kMargin + 20;
    const auto pdf = writeGroups(
        { { column({ band(text("Oben"), 20), pieChart(pie), barChart(bars), text("Unten") }), nullptr, {} } });
    ASSERT_EQ(pdf->pages, 1);
    const QString page = pdf->text(0);
    for (const char* word : { "Verluste nach Ort", "Halle 1", "Werkstatt", "50%", "Anzahl nach Stufe", "Stufe 3",
             "Leckstufe", "Häufigkeit der Lecks" })
        EXPECT_TRUE(page.contains(word)) << word;

    const double width = contentWidth();
    const double pieBottom = chartsTop + pie.height;
    const QRectF pieBox(kMargin, chartsTop, width, pie.height);
    // Legends stay within the chart; on the right side they begin right of the circle, on the
    // left side they end left of it.
    const double centre = kMargin + width / 2;
    for (const char* legend : { "Halle", "Werkstatt" }) {
        const QRectF box = pdf->box(0, legend);
        EXPECT_TRUE(pieBox.contains(box)) << legend;
    }
    // "Halle" finds the legend of the first slice. It lies on the right because its slice does, as
    // "Werkstatt" lies on the left.
    EXPECT_GT(pdf->box(0, "Halle").left(), centre + 20);
    EXPECT_LT(pdf->box(0, "Werkstatt").right(), centre - 20);

    constexpr double kScale = 2; // rendered at 144 dpi
    const QImage rendered = pdf->document->page(0)->renderToImage(72 * kScale, 72 * kScale);
    // The pie: found by its colours; the first slice at 12 o'clock going clockwise.
    const std::set<QRgb> pieColours { 0xE53935, 0x43A047, 0x1E88E5 };
    // Grows to the smallest rectangle around all pixels in a slice's exact colour. Blended pixels
    // at the rim do not count, so the size may be off by a pixel or so.
    QRect found;
    for (int y = static_cast<int>(chartsTop * kScale); y < static_cast<int>(pieBottom * kScale); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            if (pieColours.contains(rendered.pixel(x, y) & 0xFFFFFF))
                found |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(found.isEmpty());
    EXPECT_NEAR(found.width(), found.height(), 2);
    const QPointF middle = QRectF(found).center();
    // The width is the diameter, so this is half the radius. A probe at (r, -r) lies about 0.7 of
    // the radius from the middle, well inside its slice.
    const double r = found.width() / 4.0;
    EXPECT_EQ(colourAt(rendered, middle + QPointF(r, -r)), 0xE53935u); // upper right
    EXPECT_EQ(colourAt(rendered, middle + QPointF(r, r)), 0x43A047u);  // lower right
    EXPECT_EQ(colourAt(rendered, middle + QPointF(-r, 0)), 0x1E88E5u); // left half
    EXPECT_NEAR(middle.x() / kScale, centre, 1);

    // The bars: heights to scale with the largest axis value, standing on one line.
    std::vector<std::pair<int, int>> columns; // per bar: top and bottom rows at its middle
    const QRgb barColour = 0x0D47A1;
    for (int x = 0; x < rendered.width(); ++x) {
        int top = -1, bottom = -1;
        // Starts below the pie chart, so that only the bar chart is searched.
        for (int y = static_cast<int>(pieBottom * kScale); y < rendered.height(); ++y) {
            if ((rendered.pixel(x, y) & 0xFFFFFF) == barColour) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        const bool inBar = top >= 0;
        // Tells a new bar from a further column of the same one: the pixel to the left, on the
        // bottom row of the last bar, has the bar's colour only while that bar goes on. So each
        // bar is entered once, with the rows of the pixel column where it first shows.
        const bool wasInBar = !columns.empty() && columns.back().first >= 0 && x > 0
            && (rendered.pixel(x - 1, columns.back().second) & 0xFFFFFF) == barColour;
        if (inBar && !wasInBar)
            columns.push_back({ top, bottom });
    }
    ASSERT_EQ(columns.size(), 3u);
    // Pixels per unit of value, from the bar for 10. Both end rows belong to the bar, hence the 1:
    // rows 300 to 339 are 40 pixels, so 4 a unit, and the other bars must have 80 and 160.
    const double unit = (columns[0].second - columns[0].first + 1) / 10.0;
    EXPECT_NEAR(columns[1].second - columns[1].first + 1, 20 * unit, 2);
    EXPECT_NEAR(columns[2].second - columns[2].first + 1, 40 * unit, 2);
    EXPECT_NEAR(columns[0].second, columns[2].second, 1);

    const QRectF axisTop = pdf->box(0, "50");
    const QRectF axisZero = pdf->box(0, "0");
    // 40 of 50: the tallest bar reaches four fifths of the way from the zero line to the top one.
    const double zeroLine = axisZero.center().y() * kScale;
    const double topLine = axisTop.center().y() * kScale;
    // Rows count downwards, so the difference is negative: with the zero line at 600 and the top
    // one at 400, the bar has to end at 600 - 0.8 * 200 = 440.
    EXPECT_NEAR(columns[2].first, zeroLine + 0.8 * (topLine - zeroLine), 3);
    const QRectF yCaption = pdf->box(0, "Häufigkeit");
    EXPECT_GT(yCaption.height(), yCaption.width()); // turned a quarter
    EXPECT_LT(yCaption.right(), axisTop.left());
    const QRectF xCaption = pdf->box(0, "Leckstufe");
    EXPECT_GT(xCaption.top(), pdf->box(0, "Stufe").bottom());
    // Centred under the plot, which lies between the axis labels and the right margin. The plot's
    // left edge is only estimated from the labels, hence the wide tolerance.
    EXPECT_NEAR(xCaption.center().x(), (axisTop.right() + kMargin + width) / 2, 15);
    EXPECT_LT(xCaption.bottom(), pieBottom + bars.height + 1);
    EXPECT_GT(pdf->box(0, "Unten").top(), xCaption.bottom());
}

} // namespace

// A generated block lays out like its content, yet only the content of the block being measured
// or drawn is alive at a time.
TEST(PdfLayout, GeneratedBlocksAreMadeWhenNeededAndLetGo)
{
    int alive = 0;
    int mostAlive = 0;
    int made = 0;
    const auto section = [&](int number) {
        // Each call makes the section anew and counts it. The pointer handed out shares no
        // ownership with the real one, but its deleter holds that one and counts down, so alive
        // falls only when the last user of the content lets go.
        return generated([&, number] {
            ++made;
            mostAlive = std::max(mostAlive, ++alive);
            BlockPtr content
                = column({ text("Abschnitt " + std::to_string(number)), spacer(kContentHeight / 3) }, false);
            // The content as handed out tells when its last user lets it go.
            return BlockPtr(content.get(), [content, &alive](const Block*) { --alive; });
        });
    };
    std::vector<BlockPtr> eager;
    std::vector<BlockPtr> lazy;
    // Three sections would need a whole page for their spacers alone, without their texts, so at
    // most two share one, and the thirty cross many page breaks in both forms.
    for (int i = 1; i <= 30; ++i) {
        eager.push_back(column({ text("Abschnitt " + std::to_string(i)), spacer(kContentHeight / 3) }, false));
        lazy.push_back(section(i));
    }
    // The same sections built beforehand are the measure: made on demand, they must give the same
    // pages with the same texts.
    const auto reference = writeGroups({ { column(eager), nullptr, numberedFooter } });
    const auto written = writeGroups({ { column(lazy), nullptr, numberedFooter } });
    EXPECT_EQ(written->pages, reference->pages);
    EXPECT_EQ(written->texts(), reference->texts());
    EXPECT_EQ(alive, 0);
    // One section has to be released before the next is made, in measuring as in drawing.
    EXPECT_LE(mostAlive, 1);
    EXPECT_GE(made, 60) << "made to be measured and again to be drawn";
}

// Texts cairo would refuse are written without what it refuses (noncharacters dropped, bytes that
// are no UTF-8 as "?"), in the page and in the outline; one such text once left the whole PDF
// surface broken, and destroying it crashed.
TEST(PdfLayout, TextsCairoRefusesAreWrittenWithoutWhatItRefuses)
{
    // The second text holds two bytes that are no UTF-8, each of which becomes a "?"; the other
    // three hold a noncharacter, which leaves no trace.
    const std::string texts[]
        = { "Halle \xEF\xBF\xBE Nord", "Linie \xFF\xFE A", "Ort \xEF\xB7\x90 3", "Tag \xF4\x8F\xBF\xBF" };
    std::vector<BlockPtr> blocks;
    for (const std::string& t : texts)
        blocks.push_back(bookmark(t, 1, text(t)));
    const auto written = writeGroups({ { column(blocks), nullptr, numberedFooter } });
    ASSERT_EQ(written->pages, 1);
    const QString page = written->text(0);
    // A dropped character leaves the blanks on both of its sides. Both strings are simplified
    // before they are compared, so it does not matter how many blanks the extraction gives back.
    for (const char* expected : { "Halle  Nord", "Linie ?? A", "Ort  3", "Tag " })
        EXPECT_TRUE(page.simplified().contains(QString::fromUtf8(expected).simplified())) << expected << "\n"
                                                                                          << page.toStdString();
    // Each text is a bookmark too, and none of the four entries may get lost over its characters.
    EXPECT_EQ(written->document->outline().size(), 4);
}

// A tagged PDF: its texts, tables and figures form a structure in reading order, page furniture
// stays outside it; the catalogue names its language, the figures have their alternative texts
// (both by an update cairo cannot write itself) and the file stays sound.
TEST(PdfLayout, DocumentsAreTaggedWithTheirLanguageMetadataAndAlternativeTexts)
{
    ImageSource photo;
    photo.size = QSize(400, 300);
    photo.load = [](QSize pixels) {
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        return EncodedImage { EncodedImage::Format::Jpeg, jpegOf(image), image };
    };
    // Has the photo's size and loader, but is drawn in the page header only, so its alternative
    // text must not turn up in the structure.
    ImageSource logo = photo;
    logo.uniqueId = "logo";
    TableContent content;
    content.header = { "Messpunkt", "Anzahl" };
    // Row 7 has an empty cell, which still has to count as a cell; sixty rows make the table run
    // over a page break.
    for (int i = 1; i <= 60; ++i)
        content.rows.push_back({ "Halle " + std::to_string(i), i == 7 ? "" : std::to_string(i) });
    PieChart pie;
    pie.title = "Verluste nach Ort";
    pie.slices = { { 60, Color::rgb(0xE53935), "Halle 1\n60%" }, { 40, Color::rgb(0x43A047), "Halle 2\n40%" } };
    BarChart bars;
    bars.title = "Anzahl";
    bars.alt = "Eigener Text";
    bars.labels = { "Stufe 1", "Stufe 2" };
    bars.values = { 3, 12 };
    TextStyle h1;
    h1.role = TextRole::Heading1;
    TextStyle h2;
    h2.role = TextRole::Heading2;
    TextStyle plain;
    // Text without a role is decoration: it is drawn but gets no element in the structure.
    plain.role = TextRole::None;

    DocumentSetup setup = fontSetup();
    // The title has characters that mean something in XML and some outside Latin, so it tests the
    // escaping in the metadata as well as the encoding in the document information.
    setup.info = { "Leckage-Bericht – Werk Nord & <Süd> 压缩", "Air Audit GmbH", "QUOR test", "de" };
    Document document(setup);
    // One text is blank, one is decoration, and the second photo has no alternative text; none of
    // these may become an element. That leaves three figures: the first photo and the two charts.
    document.addGroup({ column({ text("Bericht", h1), text("Einleitung"), text("   "), text("Schmuck", plain),
                            image(photo, 100, Align::Left, "Foto (1) der Halle"), image(photo, 100), table(content),
                            text("Danach", h2), pieChart(pie), barChart(bars) }),
        column({ text("Kopfzeile"), image(logo, 14, Align::Right, "Logo im Kopf") }), numberedFooter });
    // Taken before the writing, so the creation date can be compared with it to within a minute.
    const auto started = QDateTime::currentDateTime();
    const Written pdf(document);
    ASSERT_GE(pdf.pages, 3);

    EXPECT_EQ(pdf.document->info("Title"), "Leckage-Bericht – Werk Nord & <Süd> 压缩");
    EXPECT_EQ(pdf.document->info("Author"), "Air Audit GmbH");
    EXPECT_EQ(pdf.document->info("Creator"), "QUOR test");
    const QDateTime created = pdf.document->date("CreationDate");
    EXPECT_LE(std::abs(created.secsTo(started)), 60) << created.toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(pdf.tool("pdfinfo", {}).contains(QRegularExpression("Tagged: +yes")));

    const PdfStructure structure(pdf.path);
    EXPECT_TRUE(structure.checked) << structure.checkOutput.toStdString();
    EXPECT_EQ(PdfStructure::text(structure.catalog["/Lang"]), "de");
    EXPECT_TRUE(structure.catalog["/MarkInfo"].toObject()["/Marked"].toBool());
    EXPECT_TRUE(structure.catalog["/ViewerPreferences"].toObject()["/DisplayDocTitle"].toBool());

    // One Document holding the rest: the texts that are not blanks or decoration, the figures
    // with their alternative texts (a chart's made of its title and legends unless given), and
    // the table once per page it is on, each part with its header row; nothing of the header
    // (its text, its logo) nor of the footer.
    QStringList expected { "Document", "H1", "P", "Figure" };
    const QStringList roles = structure.roles();
    // Has to hold before the first element is read below.
    ASSERT_GE(roles.size(), 5);
    // The figure follows directly on the single paragraph, though a blank and a decorative text
    // stand between them in the group.
    EXPECT_EQ(roles.mid(0, 4), expected) << roles.join(' ').toStdString();
    EXPECT_EQ(structure.elements[0].depth, 1);
    for (std::size_t i = 1; i < structure.elements.size(); ++i)
        EXPECT_GE(structure.elements[i].depth, 2) << i;
    // The header row is repeated wherever the table goes on, so the pages showing its first
    // heading are the parts of the table.
    const int tableParts = static_cast<int>(pdf.texts().filter("Messpunkt").size());
    ASSERT_GE(tableParts, 2);
    EXPECT_EQ(roles.count("Table"), tableParts) << roles.join(' ').toStdString();
    // Each part adds a header row of its own: with three parts there would be 63 rows, 6 header
    // cells and still 120 data cells.
    EXPECT_EQ(roles.count("TR"), 60 + tableParts);
    EXPECT_EQ(roles.count("TH"), 2 * tableParts);
    EXPECT_EQ(roles.count("TD"), 60 * 2) << "empty cells too";
    EXPECT_EQ(roles.count("P"), 1);
    EXPECT_EQ(roles.count("H2"), 1);
    EXPECT_EQ(roles.count("Figure"), 3);
    // The pie's text is put together from its title and legends, with the line breaks in the
    // legends turned into blanks; the bar chart has a text given, which replaces the one it would
    // get.
    EXPECT_EQ(structure.alts(),
        (QStringList { "Foto (1) der Halle", "Verluste nach Ort: Halle 1 60%, Halle 2 40%", "Eigener Text" }));
    // The heading after the table must follow directly on the table's last cell, on whatever page
    // that is.
    EXPECT_EQ(roles.indexOf("H2"), roles.lastIndexOf("TD") + 1) << "in reading order";
    for (const PdfStructure::Element& e : structure.elements) {
        if (e.role == "TH") {
            EXPECT_EQ(structure.resolve(e.value["/A"]).toObject()["/Scope"].toString(), "/Column");
        }
    }

    // The XMP metadata that checkers read: the PDF/UA identification, the title, author and
    // language, well-formed whatever the title holds.
    QXmlStreamReader xmp(structure.metadata);
    QStringList read;
    // The name of the last element opened, so that a text can be noted with it. Title, author and
    // language all stand in "rdf:li" and are told apart by their order alone.
    QString element;
    while (!xmp.atEnd()) {
        const auto token = xmp.readNext();
        if (token == QXmlStreamReader::StartElement)
            element = xmp.qualifiedName().toString();
        else if (token == QXmlStreamReader::Characters && !xmp.isWhitespace())
            read << element + "=" + xmp.text().toString();
    }
    EXPECT_FALSE(xmp.hasError()) << xmp.errorString().toStdString() << structure.metadata.toStdString();
    EXPECT_EQ(read,
        (QStringList { "pdfuaid:part=1", "dc:format=application/pdf", "rdf:li=Leckage-Bericht – Werk Nord & <Süd> 压缩",
            "rdf:li=Air Audit GmbH", "rdf:li=de", "xmp:CreatorTool=QUOR test" }));

    // The update is appended: the file cairo wrote stays as it was before it.
    QFile file(pdf.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // One end marker belongs to the file as cairo wrote it and one to the appended update. The
    // language is counted next: it occurs once, in the update.
    EXPECT_EQ(bytes.count("%%EOF"), 2);
    EXPECT_EQ(bytes.count("/Lang"), 1);

    // The end of the file is kept in a temporary file while it is read; where none can be made,
    // in memory, with the same update.
    QTemporaryDir dir;
    const QByteArray tmp = qgetenv("TMPDIR");
    // Points to a directory that does not exist, so that no temporary file can be made there. The
    // old value was saved and is put back after the writing, for the tests that follow.
    qputenv("TMPDIR", QFile::encodeName(dir.filePath("missing")));
    QFile again(dir.filePath("again.pdf"));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    // The same document is written a second time, so the first write must have left its groups in
    // place.
    document.write([&again](const char* data, std::size_t size) { again.write(data, static_cast<qint64>(size)); });
    again.close();
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    const PdfStructure inMemory(again.fileName());
    EXPECT_EQ(PdfStructure::text(inMemory.catalog["/Lang"]), "de");
    EXPECT_EQ(inMemory.alts(), structure.alts());
}

// Emoji in a note or a tag are drawn with the fallback font and read back as themselves; without
// one Pango draws a box holding the code point's digits, which a reader and a search take for
// text. A fallback file that is missing is passed over.
TEST(PdfLayout, EmojiAreDrawnWithTheFallbackFont)
{
    const QString symbols = systemFontFile("Symbola");
    // The test needs this font installed on the machine, and ends here with a hint where it is
    // not.
    ASSERT_FALSE(symbols.isEmpty()) << "scripts/dev.sh installs fonts-symbola";
    const std::string note = "Ventil \U0001F527 undicht \u2614 压缩";
    for (const bool fallback : { true, false }) {
        SCOPED_TRACE(fallback);
        DocumentSetup setup = fontSetup();
        if (fallback)
            setup.fallbackFonts = { symbols, "/nonexistent/font.ttf" };
        Document document(setup);
        document.addGroup({ column({ text(note) }), nullptr, nullptr });
        const Written pdf(document);
        const QString extracted = pdf.text(0);
        // Without it the box's digits are read as text ("05 12 F7" for U+1F527, by rows).
        EXPECT_EQ(extracted.simplified() == QString::fromStdString(note), fallback) << extracted.toStdString();
        EXPECT_EQ(pdf.tool("pdffonts", {}).contains("Symbola"), fallback);
    }
}

TEST(PdfLayout, WritingTellsThePagesAndStopsWhenCancelled)
{
    // Makes a new document for each write, so a cancelled one has no part in the next case.
    const auto makeDocument = [] {
        auto document = std::make_unique<Document>(fontSetup());
        document->addGroup({ column(lines("Zeile", 150)), nullptr, numberedFooter });
        return document;
    };
    std::vector<std::pair<int, int>> told;
    WriteObserver observer;
    observer.pages = [&](int written, int pages) { told.emplace_back(written, pages); };
    std::size_t written = 0;
    const int pages = makeDocument()->write([&](const char*, std::size_t size) { written += size; }, observer);
    ASSERT_EQ(pages, 4);
    // The first report comes before any page is written but with the total already known, then one
    // follows each page: five reports for four pages.
    EXPECT_EQ(told, (std::vector<std::pair<int, int>> { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } }));

    struct Stop {
        const char* name;
        // Asked again and again during the writing; the first true ends it with Cancelled.
        std::function<bool()> when; // given the pages told so far
        std::size_t told;
    };
    // The first case says stop at once, before the number of pages is known, so nothing is told.
    // The second waits for three reports, which are 0, 1 and 2 pages written.
    const std::vector<Stop> stops {
        { "while laying out", [] { return true; }, 0 },
        { "after the second page", [&] { return told.size() == 3; }, 3 },
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        // Has to be emptied before the writing starts, since the second condition reads it while
        // the pages are told.
        told.clear();
        observer.cancelled = stop.when;
        QByteArray bytes;
        EXPECT_THROW(makeDocument()->write(
                         [&](const char* data, std::size_t size) { bytes.append(data, static_cast<qsizetype>(size)); },
                         observer),
            Cancelled);
        EXPECT_EQ(told.size(), stop.told);
        // The marker ends a complete PDF, so its absence shows that the bytes written before the
        // stop cannot pass for one.
        EXPECT_FALSE(bytes.contains("%%EOF")) << "no whole PDF";
    }
}

// The update reads only what cairo writes; anything else leaves the file as it is and says why.
TEST(PdfLayout, AnUpdateOfWhatItCannotReadIsLeftOut)
{
    PdfAdditions additions;
    additions.language = "de";
    std::string problem;
    // An empty string means no update; the reason, if there is one, goes into problem.
    EXPECT_EQ(incrementalUpdate("no PDF at all", 0, additions, &problem), "");
    EXPECT_NE(problem.find("startxref"), std::string::npos) << problem;

    // A file whose catalogue already names a language and that has no figures: nothing to add.
    const std::string head = "%PDF-1.5\n";
    // The string in the names dictionary has an escaped bracket and a ">>" of its own. A reader
    // that did not step over strings would take that for the end of the dictionary.
    const std::string objects = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Lang (en) /Names << /A (x\\)>>) >> >>\n"
                                "endobj\n";
    // Builds the smallest file the update can read: one object, a cross-reference table and a
    // trailer. The object has to open the body, because its table entry points right behind the
    // head.
    const auto file = [&](const std::string& body) {
        char entry[32];
        // Entries in the table have a fixed form of twenty bytes; the head is 9 bytes long, so
        // this one begins with 0000000009.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", head.size());
        return head + body + "xref\n0 2\n0000000000 65535 f \n" + entry
            + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(head.size() + body.size())
            + "\n%%EOF\n";
    };
    problem.clear();
    EXPECT_EQ(incrementalUpdate(file(objects), 0, additions, &problem), "");
    // Nothing to add is no problem, and so is told apart from a file that could not be read, which
    // also gives an empty update.
    EXPECT_EQ(problem, "");

    // Its alternative texts do not match the figures: the language goes in all the same.
    const std::string noLanguage = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    additions.figureAlts = { "Foto" };
    const std::string update = incrementalUpdate(file(noLanguage), 0, additions, &problem);
    EXPECT_NE(update.find("/Lang (de)"), std::string::npos) << update;
    // The update's trailer has to point back to the table before it, at the same offset the file
    // gives after "startxref"; a reader finds the older objects through it.
    EXPECT_NE(update.find("/Prev " + std::to_string(head.size() + noLanguage.size())), std::string::npos) << update;
    EXPECT_EQ(problem, "0 figures in the file for 1 alternative texts");
}

// Bars in the order given, to scale; the line of the running share through the middle of each
// bar against the axis at the right, 0 to 100 %, of the whole given; a reader gets every bar with
// its share.
TEST(PdfLayout, ParetoChartsDrawBarsAndTheirRunningShare)
{
    ParetoChart chart;
    chart.title = "Kosten je Leck";
    chart.labels = { "1", "2", "3", "4" };
    chart.values = { 40, 30, 20, 10 };
    // Larger than the sum of the bars, so the running share has to end at 50 % and not at 100 %.
    chart.total = 200; // the four are half of all
    chart.barColor = Color::rgb(0x0D47A1);
    chart.lineColor = Color::rgb(0xE65100);
    chart.xCaption = "Die 4 teuersten von 9";
    chart.yCaption = "Kosten";
    chart.shareCaption = "Anteil";
    chart.height = 8 * kCm;
    const double top = kMargin + 20;
    const auto pdf
        = writeGroups({ { column({ band(text("Oben"), 20), paretoChart(chart), text("Unten") }), nullptr, {} } });
    ASSERT_EQ(pdf->pages, 1);
    const QString page = pdf->text(0);
    for (const char* word : { "Kosten je Leck", "Die 4 teuersten von 9", "0%", "25%", "100%", "40", "Anteil" })
        EXPECT_TRUE(page.contains(word)) << word;
    EXPECT_GT(pdf->box(0, "Unten").top(), top + chart.height - 1);

    constexpr double kScale = 2;
    const QImage rendered = pdf->document->page(0)->renderToImage(72 * kScale, 72 * kScale);
    struct Bar {
        int left, right, top, bottom;
    };
    std::vector<Bar> bars;
    const QRgb barColour = 0x0D47A1;
    // Goes through the chart one pixel column at a time, noting the first and last row in the
    // bars' colour. The share line may cross a bar, but what it covers lies between those rows and
    // does not split the bar.
    for (int x = 0; x < rendered.width(); ++x) {
        int barTop = -1, barBottom = -1;
        for (int y = static_cast<int>(top * kScale); y < static_cast<int>((top + chart.height) * kScale); ++y) {
            if ((rendered.pixel(x, y) & 0xFFFFFF) == barColour) {
                barTop = barTop < 0 ? y : barTop;
                barBottom = y;
            }
        }
        if (barTop < 0)
            continue;
        // A gap of a pixel column or more starts a new bar; otherwise the last one is widened, and
        // its bottom moved down if this column reaches lower.
        if (bars.empty() || x > bars.back().right + 1)
            bars.push_back({ x, x, barTop, barBottom });
        bars.back().right = x;
        bars.back().bottom = std::max(bars.back().bottom, barBottom);
    }
    ASSERT_EQ(bars.size(), 4u);
    const double zero = pdf->box(0, "0%").center().y() * kScale;
    const double hundred = pdf->box(0, "100%").center().y() * kScale;
    // Rows count downwards, so the zero line has the larger number and the unit comes out
    // positive.
    const double unit = (zero - hundred) / 100; // pixels per percent
    // The tallest bar reaches the top division of the left axis (40), the others to scale.
    EXPECT_NEAR(bars[0].top, pdf->box(0, "40").center().y() * kScale, 3);
    // Running sums against the total of 200: 40 is 20 %, 70 is 35 %, 90 is 45 % and 100 is 50 %.
    const double shares[] = { 20, 35, 45, 50 };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bars[i].bottom, zero, 3);
        // Heights are measured against the first bar, whose value is 40: the second has to reach
        // 30 / 40 of it.
        EXPECT_NEAR(bars[i].bottom - bars[i].top, (bars[0].bottom - bars[0].top) * chart.values[i] / 40, 3);
        // The line's point over the bar's middle.
        const int middle = (bars[i].left + bars[i].right) / 2;
        // The line is several pixels thick, so the mean of its rows gives the height of its
        // middle.
        double sum = 0;
        int count = 0;
        for (int y = 0; y < rendered.height(); ++y) {
            if ((rendered.pixel(middle, y) & 0xFFFFFF) == 0xE65100) {
                sum += y;
                ++count;
            }
        }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(sum / count, zero - shares[i] * unit, 3);
    }
    EXPECT_GT(pdf->box(0, "100%").left(), bars.back().right / kScale) << "the share axis at the right";

    const PdfStructure structure(pdf->path);
    EXPECT_EQ(
        structure.alts(), QStringList { "Kosten je Leck: 1 = 40 (20%), 2 = 30 (35%), 3 = 20 (45%), 4 = 10 (50%)" });
}

// A column given a width has it; the others share the rest by their widest cells.
TEST(PdfLayout, TableColumnsTakeTheirGivenWidths)
{
    TableContent content;
    content.header = { "Nr", "Ort", "Unterschrift" };
    content.rows = { { "1", "Halle", "" }, { "2", "Werkstatt", "" } };
    // A 0 leaves the column to its share of the rest; the last column has 150 pt whatever its
    // cells need.
    content.columnWidths = { 0, 0, 150 };
    content.padding = 5;
    const auto pdf = writeGroups({ { table(content), nullptr, {} } });
    const double width = contentWidth();
    // The fixed column is the last, so it begins 150 pt before the right edge of the content, and
    // its text one padding further in.
    EXPECT_NEAR(pdf->box(0, "Unterschrift").left(), kMargin + width - 150 + 5, 1);
    // The second column's text starts one padding after its edge, so taking that and the margin
    // away gives the width of the first column.
    const double numberColumn = pdf->box(0, "Ort").left() - 5 - kMargin;
    const double placeColumn = width - 150 - numberColumn;
    // Shared in proportion to the widest cell of each (with its padding).
    const double nr = pdf->box(0, "Nr").width() + 10;
    const double werkstatt = pdf->box(0, "Werkstatt").width() + 10;
    EXPECT_NEAR(numberColumn / placeColumn, nr / werkstatt, 0.02);
}

// Squares of modules: each module where its row and column put it, at the side given; grids of
// boxes: every box at its corner, rows moved whole to the next page, content cut at the box's
// edges, and the edges drawn when asked for.
TEST(PdfLayout, ModuleSquaresAndBoxGridsKeepToTheirBoxes)
{
    ModuleSquare square;
    square.modules = 5;
    // Read row by row, five values to a row; with a side of 50 each module is 10 pt wide.
    const std::vector<int> pattern { 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1 };
    for (int dark : pattern)
        square.dark.push_back(dark != 0);
    square.side = 50;
    square.align = Align::Right;

    // Box 0 holds a dark square larger than the box; boxes 1 to 6 their number.
    ModuleSquare filled;
    filled.modules = 1;
    filled.dark = { true };
    // Wider than the 100 pt box it goes into, so that the cut at the box's edge can be seen, but
    // lower than its 300 pt.
    filled.side = 150;
    BoxGrid grid;
    // Seven boxes in three columns make rows of 3, 3 and 1. Under the square two rows end at 650
    // pt, within the page; a third would need 950.
    grid.count = 7;
    grid.columns = 3;
    grid.boxWidth = 100;
    grid.boxHeight = 300;
    grid.lineWidth = 1;
    grid.lineColor = Color::rgb(0x000000);
    std::set<std::size_t> made;
    grid.cell = [&](std::size_t i) -> BlockPtr {
        // A set, so a box that is asked for more than once, say to be measured and then drawn,
        // still counts as one.
        made.insert(i);
        if (i == 0)
            return moduleSquare(filled);
        return text("Box" + std::to_string(i));
    };
    const auto pdf = writeGroups({ { column({ moduleSquare(square), boxGrid(grid) }), nullptr, {} } });
    ASSERT_EQ(pdf->pages, 2) << "two rows of 300 pt fit under the square, the third goes on";
    EXPECT_EQ(made.size(), 7u);

    constexpr double kScale = 2;
    const QImage first = pdf->document->page(0)->renderToImage(72 * kScale, 72 * kScale);
    const auto dark = [&](const QImage& image, double x, double y) {
        return qGray(image.pixel(QPointF(x * kScale, y * kScale).toPoint())) < 128;
    };
    const double squareLeft = kMargin + contentWidth() - 50;
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        const int row = i / 5;
        // Probes the middle of each module. Number 7, for example, is in row 1 and column 2, so it
        // is looked up 25 pt right of and 15 pt below the square's corner.
        EXPECT_EQ(dark(first, squareLeft + (i % 5 + 0.5) * 10, kMargin + (row + 0.5) * 10), pattern[i] != 0);
    }

    const double gridTop = kMargin + 50;
    for (std::size_t i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const QRectF box = pdf->box(0, QString("Box%1").arg(i));
        // Boxes are numbered along the rows: box 4 is in row 1 and column 1, so its corner lies
        // 100 pt to the right and 300 pt down.
        const std::size_t row = i / 3;
        EXPECT_NEAR(box.left(), kMargin + static_cast<double>(i % 3) * 100, 2);
        EXPECT_NEAR(box.top(), gridTop + static_cast<double>(row) * 300, 6);
    }
    // The box moved over starts again at the page's top left corner; there is no square above it.
    const QRectF last = pdf->box(1, "Box6");
    EXPECT_NEAR(last.left(), kMargin, 2);
    EXPECT_NEAR(last.top(), kMargin, 6);
    EXPECT_FALSE(pdf->text(0).contains("Box6"));

    EXPECT_TRUE(dark(first, kMargin + 50, gridTop + 100)) << "the square inside its box";
    // This point is 10 pt past the right edge of box 0 but would still lie within the 150 pt
    // square, so it is light only if the content is cut.
    EXPECT_FALSE(dark(first, kMargin + 110, gridTop + 100)) << "and cut at its right edge";
    EXPECT_TRUE(dark(first, kMargin + 200, gridTop + 150)) << "the edge between boxes 1 and 2";
    EXPECT_TRUE(dark(first, kMargin + 250, gridTop + 300)) << "the edge between boxes 2 and 5";
    // The middle of box 2, away from its edges and its text: only the lines are drawn, and the box
    // is not filled.
    EXPECT_FALSE(dark(first, kMargin + 250, gridTop + 150));
}
