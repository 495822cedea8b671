#pragma once

// The public face of quor_pdf, a small page-layout engine that writes PDF through cairo, with text
// set by Pango: blocks are measured for a width, flowed over pages, and drawn once the whole
// document is laid out, so every footer knows the total page count. What it offers:
//
// - pages: A4 by default, size and margins in DocumentSetup; a block that may not split moves to
//   the next page, one taller than an empty page is a LayoutError that names it;
// - page groups (PageGroup), each starting on a new page, with a header and a footer of their own;
//   the footer is told its page number and the page count;
// - rows of cells (fixed or flexible widths), columns that may continue on the next page, padding,
//   bands of a fixed height, spacers, rules, and blocks made on demand (`generated`) so a long
//   document holds the blocks of the page being worked on only;
// - text: two TrueType files (regular, bold) embedded as subsets, wrapped, aligned, cut after a
//   number of lines;
// - tables that continue over pages and repeat their header row there;
// - pie and bar charts, and Pareto charts (bars with the line of their running share);
// - squares of dark and light modules (a two-dimensional code), and grids of boxes of one size
//   (sheets of stickers) whose content is made per box when its page is drawn;
// - images (JPEG or PNG) loaded at their drawn size on worker threads a few pages ahead, a picture
//   drawn on many pages stored once;
// - an outline (bookmarks) in levels;
// - tagging for screen readers: headings, paragraphs, tables, figures with alternative texts, and
//   the document's title, author, creator and language (DocumentInfo);
// - progress and cancelling while writing (WriteObserver).
//
// It knows nothing of leaks, projects or reports: it takes texts, numbers and pictures. Units are
// PDF points (1/72 inch). Texts are UTF-8. Everything is in namespace pdf; the headers under
// private/ are the engine's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace pdf {

// A failure while laying out or writing; what() says what and where.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by Document::write when it was told to stop (WriteObserver::cancelled).
class Cancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Color {
    double r = 0, g = 0, b = 0;
    static Color rgb(std::uint32_t hex) // 0xRRGGBB
    {
        return { ((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0 };
    }
};

enum class Align { Left, Center, Right };

// What a text is in the document's logical structure (a tagged PDF, read by screen readers).
enum class TextRole {
    Paragraph,
    Heading1,
    Heading2,
    Heading3,
    None, // not part of the structure (decoration); a text of blanks never is
};

inline constexpr double kCm = 72.0 / 2.54;

struct TextStyle {
    double size = 12;
    bool bold = false;
    Color color {};
    Align align = Align::Left;
    // At most this many lines (0: as many as the text needs); the last one ends in "…" when the
    // text is longer, after as much of the text as fits (never after its first word alone).
    int maxLines = 0;
    // Above 0 and below `size`: a text wider than its width is set smaller, down to this size,
    // until it fits on one line; what is still too wide then wraps as usual.
    double minSize = 0;
    TextRole role = TextRole::Paragraph;
    // What a screen reader and a search take the text for where that is not what is drawn (a
    // value printed in pieces: the whole value on the first piece, "" on the others).
    std::optional<std::string> actualText = std::nullopt;
};

// A picture to place. Layout needs only its size; the pixels are asked for when its page is drawn,
// on a worker thread, at the size it is drawn (so a document holds only the pictures of the pages
// being drawn, never all of them).
struct EncodedImage {
    enum class Format { Jpeg, Png };
    Format format = Format::Jpeg;
    // JPEG: the bytes stored in the PDF as they are (never raw pixels). PNG: the picture is stored
    // losslessly (for logos with transparency); the bytes may be empty when `pixels` is given.
    QByteArray data;
    QImage pixels; // the same picture decoded, when the loader has it already (spares a decode)
};
struct ImageSource {
    QSize size; // pixels, as shown (orientation applied); sets the aspect ratio
    // Pictures with the same id are stored once in the file however often they are drawn (the
    // logo in every page header); empty for a picture drawn once.
    std::string uniqueId;
    // Called on a worker thread with the pixel size the picture is drawn at (its drawn size at
    // the document's image resolution, never more than `size`); may throw (the writing fails with
    // that error).
    std::function<EncodedImage(QSize pixels)> load;
};

class Block;
using BlockPtr = std::shared_ptr<const Block>;

// A cell of a row: a share of what is left of the row's width after the fixed cells, or a fixed
// width.
struct Cell {
    static Cell flex(double parts, BlockPtr block) { return { parts, 0, std::move(block) }; }
    static Cell fixed(double width, BlockPtr block) { return { 0, width, std::move(block) }; }
    double parts = 0;
    double width = 0;
    BlockPtr block; // may be null: an empty cell
};

struct TableContent {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<Align> headerAlign; // per column
    std::vector<Align> cellAlign;   // per column
    double fontSize = 12;
    double padding = 5;                      // on all sides of every cell
    Color headerFill = Color::rgb(0x424242); // header row: white bold text on this
    Color rowLine = Color::rgb(0x424242);    // along the bottom of each data row
    double rowLineWidth = 0.5;
    // Per column: a width in points, or 0 (and for columns past the list's end) to share what is
    // left of the table's width with the other such columns in proportion to their widest cells.
    std::vector<double> columnWidths;
    // Per column: its cells are never wrapped (ids, tags): the column is as wide as its widest
    // cell (its heading may wrap), up to a fifth of the table's width.
    std::vector<bool> keepWhole;
};

struct PieSlice {
    double value = 0;
    Color color;
    std::string legend; // drawn beside the slice, may hold "\n"; empty for none
};
// Charts are figures of the document's structure: a reader gets `alt` instead of the drawing.
struct PieChart {
    std::string title; // bold 12 pt above the chart
    std::string alt;   // empty: the title, then each legend (as "Hall A 42%")
    std::vector<PieSlice> slices;
    double height = 10 * kCm;   // the chart's box, title included
    double legendDistance = 20; // from the circle's edge to the legend
    bool legendCentred = false; // legends centred on their point instead of leaning away from the circle
};

struct BarChart {
    std::string title;               // bold 12 pt above the chart
    std::string alt;                 // empty: the title, then each bar (as "Level 1 = 12")
    std::vector<std::string> labels; // along the horizontal axis, one per bar
    std::vector<double> values;
    Color barColor = Color::rgb(0x0D47A1);
    std::vector<double> axisValues; // labelled on the vertical axis, each with a division line
    std::string xCaption;           // centred under the chart, 5 pt below it
    std::string yCaption;           // left of the chart, turned a quarter turn to read along the axis
    double height = 7 * kCm;
};

// Bars in the order given, with the line of their running total as a share of `total` on a
// second axis, 0 to 100 %, at the right: how much of the whole the first bars make up.
struct ParetoChart {
    std::string title;               // bold 12 pt above the chart
    std::string alt;                 // empty: the title, then each bar (as "1 = 812 (35%)")
    std::vector<std::string> labels; // along the horizontal axis, one per bar
    std::vector<double> values;      // negative values count as 0
    // What the shares are of; when it is less than the sum of the values (0, say), that sum. A
    // chart of the largest few of many gives the sum of all, so its line ends below 100 %.
    double total = 0;
    Color barColor = Color::rgb(0x0D47A1);
    Color lineColor = Color::rgb(0xE65100);
    std::vector<double> axisValues; // labelled on the left axis, each with a division line; empty:
                                    // chosen from 0 to above the largest value in round steps
    std::string xCaption;           // centred under the chart, 5 pt below it
    std::string yCaption;           // left of the chart, turned a quarter turn to read along the axis
    std::string shareCaption;       // right of the share axis, turned the same way
    double height = 8 * kCm;
};

// A square of dark and light modules, row by row, drawn as filled squares: a two-dimensional
// code, which a camera reads only where the modules are sharp-edged and to scale.
struct ModuleSquare {
    int modules = 0;        // per side
    std::vector<bool> dark; // modules × modules, row by row; a shorter list counts the rest light
    double side = 2 * kCm;  // the drawn square's side
    Color color {};
    Align align = Align::Left;
    std::string alt; // empty: decoration, passed over by readers
};

// Boxes of one size, `columns` to a row, filled left to right and top to bottom, placed at
// `align` in the width they are drawn at. The content of
// box i is made by `cell(i)` when it is measured for pictures or drawn and let go afterwards, so a
// grid of thousands of boxes holds the blocks of one page only; it is drawn from the box's top
// left corner at the box's width and cut at the box's edges, never reaching into the next box.
struct BoxGrid {
    std::size_t count = 0;
    int columns = 1;
    double boxWidth = 0;
    double boxHeight = 0;
    double columnGap = 0; // between two boxes side by side
    Align align = Align::Left;
    std::function<BlockPtr(std::size_t index)> cell; // may give null: an empty box
    double lineWidth = 0;                            // above 0: the edges of every box drawn as lines this thick
    Color lineColor = Color::rgb(0x9E9E9E);
};

// Block makers.
BlockPtr text(const std::string& utf8, TextStyle style = {});
BlockPtr spacer(double height);
BlockPtr rule(double thickness = 0.5, Color color = Color::rgb(0x9E9E9E));
// As large as fits the available width and `maxHeight` with its aspect kept (a small picture is
// scaled up like a large one is scaled down), placed at `align` within the width; as tall as the
// picture is drawn. With an `alt` text it is a figure of the document's structure, which a reader
// reads as that text; without, it is decoration that readers pass over.
BlockPtr image(ImageSource source, double maxHeight, Align align = Align::Center, std::string alt = {});
BlockPtr row(std::vector<Cell> cells, double gap = 0);
// Children stacked; the column may continue on the next page between two children when `split`.
BlockPtr column(std::vector<BlockPtr> children, bool split = true);
BlockPtr padded(BlockPtr block, double padding);
// Exactly `height` tall; content that is taller is cut at the bottom.
BlockPtr band(BlockPtr block, double height);
// Exactly `height` tall, holding as many of `children` from the first as fit whole, stacked; the
// others are left out (a label's last lines give way to a long first one, never half a line).
BlockPtr leading(std::vector<BlockPtr> children, double height);
// Continues on the next page between two rows, repeating its header row there. Each page's part
// is a table of the document's structure, with its header row's cells as header cells.
BlockPtr table(TableContent content);
BlockPtr pieChart(PieChart chart);
BlockPtr barChart(BarChart chart);
BlockPtr paretoChart(ParetoChart chart);
// As tall as `side`; with an `alt` text it is a figure of the document's structure.
BlockPtr moduleSquare(ModuleSquare square);
// As tall as its rows of boxes; continues on the next page between two rows.
BlockPtr boxGrid(BoxGrid grid);
// Kept together; its content is made by `make` each time it is measured or drawn and let go
// afterwards, so a long document holds the blocks of the page being worked on only. `make` must
// give the same content each time, with the same image blocks (made once, outside it): pictures
// are loaded ahead for the image blocks found when the pages were laid out.
BlockPtr generated(std::function<BlockPtr()> make);
// An entry of the PDF's outline (bookmarks) pointing at where `block` is drawn; level 1 is the
// top level, level 2 sits under the level-1 entry before it.
BlockPtr bookmark(const std::string& title, int level, BlockPtr block);

// The footer of a page knows its number and the total, counted over the whole document from 1.
using FooterMaker = std::function<BlockPtr(int page, int pageCount)>;

// Pages in order; each group starts on a new page.
struct PageGroup {
    BlockPtr content;
    BlockPtr header;    // at the top of each of its pages; null for none
    FooterMaker footer; // at the bottom of each of its pages; empty for none
};

// What the PDF says about itself. The creation date is the time of writing.
struct DocumentInfo {
    std::string title; // also shown by viewers in place of the file name
    std::string author;
    std::string creator;  // the program that made the document
    std::string language; // the language of its texts as a BCP 47 tag ("en", "zh-CN"); empty: none
};

// The file of the installed font of this family, or empty where there is none.
QString systemFontFile(const std::string& family);

struct DocumentSetup {
    DocumentInfo info;
    QString regularFont; // TrueType files; the family they declare is used for every text
    QString boldFont;
    // Fonts for the characters those lack (emoji in a note or a tag), embedded like them where
    // they are used; a file that cannot be read is passed over.
    std::vector<QString> fallbackFonts = {};
    double pageWidth = 595.28;
    double pageHeight = 841.89;
    double margin = 2 * kCm; // on all four sides
    double imageDpi = 200;   // pictures are asked for at their drawn size at this resolution
    int imageThreads = 2;    // worker threads that load pictures ahead of the page being drawn
};

// Told from the writing thread how far the writing is and what it had to leave out, and asked
// whether to stop.
struct WriteObserver {
    // Once the layout knows the page count (written 0), then after each page drawn.
    std::function<void(int written, int pageCount)> pages;
    // Asked between pages, while laying out and while drawing; true stops the writing with
    // Cancelled (the sink has then received part of a PDF only).
    std::function<bool()> cancelled;
    // What the PDF goes without because cairo wrote it otherwise than expected (its language, the
    // figures' alternative texts); the PDF is good all the same.
    std::function<void(const std::string& message)> warning;
};

// Writes the document. Layout first (each group's blocks over pages; a block that may not split
// and does not fit the rest of a page moves to the next; one taller than an empty page is a
// LayoutError naming it), then drawing page by page through `sink`, which receives the PDF's bytes
// in order. Fonts are embedded as subsets.
//
// The PDF is tagged: its texts, tables and figures form its logical structure in reading order,
// inside one Document element; page headers and footers, rules and fills stay outside it, as
// page furniture. What cairo cannot write itself (the catalogue's /Lang and the figures' /Alt)
// is added by an incremental update appended to the file.
class Document {
public:
    explicit Document(DocumentSetup setup);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void addGroup(PageGroup group);
    // Lays the document out and writes it; gives the page count. Throws LayoutError, Cancelled.
    int write(const std::function<void(const char* data, std::size_t size)>& sink, const WriteObserver& observer = {});
    // The text area's width (the page less its margins).
    double contentWidth() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace pdf
