#pragma once

// The engine's own classes behind pdf_layout.h: the block interface, the text engine (Pango over
// the document's two font files), and what drawing a page needs. Private to src/pdf and its own
// tests: they change with the engine, and code that builds documents sees pdf_layout.h only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QSize>
#include <QString>

#include "pdf/pdf_layout.h"

// The libraries' own tag names, declared here so that this header needs none of their headers.
// NOLINTBEGIN(bugprone-reserved-identifier)
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoAttrList PangoAttrList;
typedef struct _FcConfig FcConfig;
// NOLINTEND(bugprone-reserved-identifier)

namespace pdf {

// Heights are compared with this much slack, so that sums of fractions that fit exactly still do.
inline constexpr double kFitSlack = 1e-6;

std::string shortened(const std::string& utf8, std::size_t maxChars = 40);

// An owned PangoLayout.
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const;
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct TextFormat {
    double size = 12;
    bool bold = false;
    Align align = Align::Left;
    int maxLines = 0;
};

// A width and height in points.
struct Extent {
    double width = 0;
    double height = 0;
};

// One per document: the fonts, the Pango context every text is laid out in, and a serial that
// tells measurements of different documents apart.
class TextEngine {
public:
    TextEngine(const QString& regularFont, const QString& boldFont, const std::vector<QString>& fallbackFonts = {});
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // `width` < 0: lines break only at "\n".
    LayoutPtr layout(const std::string& utf8, const TextFormat& format, double width);
    Extent extent(PangoLayout* layout) const;
    // The size the text takes unwrapped.
    Extent natural(const std::string& utf8, const TextFormat& format);
    double height(const std::string& utf8, const TextFormat& format, double width);
    void draw(cairo_t* cr, PangoLayout* layout, double x, double y, const Color& color) const;
    void draw(cairo_t* cr, const std::string& utf8, const TextFormat& format, double width, double x, double y,
        const Color& color);

    std::uint64_t serial() const { return serial_; }

private:
    PangoFontDescription* font(bool bold, double size);
    void limitLines(PangoLayout* layout, const std::string& utf8, const TextFormat& format, double width);

    FcConfig* config_ = nullptr;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
    PangoAttrList* noHyphens_ = nullptr;
    std::string regularFamily_;
    std::string boldFamily_;
    std::map<std::pair<bool, double>, PangoFontDescription*> fonts_;
    // Heights of short texts (labels, numbers) that a long document repeats on every page.
    std::unordered_map<std::string, double> heights_;
    std::uint64_t serial_ = 0;
};

// The text without what cairo cannot take: a noncharacter such as U+FFFE is dropped, a byte that
// is no UTF-8 (and U+FFFD, which the font cannot show) becomes "?".
std::string printableUtf8(const std::string& utf8);

class Block;

// A picture placed on a page at a pixel size.
struct ImageUse {
    std::shared_ptr<const Block> block; // an image block
    QSize pixels;
};

struct ImageCollector {
    double dpi = 200;
    std::vector<ImageUse>* uses = nullptr;
};

// The document's logical structure, written as cairo's structure tags. cairo (1.16) marks the
// content of leaf elements only: an element holds either content or other elements, and what is
// drawn where no leaf is open (page furniture, rules, fills) stays outside the structure. Figures
// are leaves: nothing inside one is tagged on its own, and its alternative text is kept for the
// update that writes it (cairo cannot).
class Structure {
public:
    explicit Structure(cairo_t* cr)
        : cr_(cr)
    {
    }

    // `actualText`, where not null, is what the element reads as instead of what is drawn in it.
    void begin(const char* tag, const std::string* actualText = nullptr);
    void end(const char* tag);
    void beginFigure(const std::string& alt);
    void endFigure();
    // Nothing is tagged from suspend() to the matching resume().
    void suspend() { ++suspended_; }
    void resume() { --suspended_; }

    // The alternative texts of the figures, in the order they were begun (which is the order
    // cairo writes their elements in).
    const std::vector<std::string>& figureAlts() const { return figureAlts_; }
    // The text elements (P, H1, H2, H3) begun, and the actual texts of some of them, by their
    // place among those (again the order cairo writes them in).
    std::size_t textElements() const { return textElements_; }
    const std::vector<std::pair<std::size_t, std::string>>& actualTexts() const { return actualTexts_; }

private:
    cairo_t* cr_;
    int suspended_ = 0;
    std::vector<int> open_; // per begin: whether it wrote a tag
    std::vector<std::string> figureAlts_;
    std::size_t textElements_ = 0;
    std::vector<std::pair<std::size_t, std::string>> actualTexts_;
};

// An element of the structure around what is drawn in its scope; `tag` null for none.
class Tagged {
public:
    Tagged(Structure* structure, const char* tag, const std::string* actualText = nullptr)
        : structure_(tag ? structure : nullptr)
        , tag_(tag)
    {
        if (structure_)
            structure_->begin(tag_, actualText);
    }
    ~Tagged()
    {
        if (structure_)
            structure_->end(tag_);
    }
    Tagged(const Tagged&) = delete;
    Tagged& operator=(const Tagged&) = delete;

private:
    Structure* structure_;
    const char* tag_;
};

// A figure around what is drawn in its scope.
class TaggedFigure {
public:
    TaggedFigure(Structure* structure, const std::string& alt)
        : structure_(structure)
    {
        if (structure_)
            structure_->beginFigure(alt);
    }
    ~TaggedFigure()
    {
        if (structure_)
            structure_->endFigure();
    }
    TaggedFigure(const TaggedFigure&) = delete;
    TaggedFigure& operator=(const TaggedFigure&) = delete;

private:
    Structure* structure_;
};

// What cairo cannot write itself, for an incremental update of the PDF it wrote.
struct PdfAdditions {
    std::string language;                // the catalogue's /Lang; empty for none
    bool displayDocTitle = false;        // the catalogue's /ViewerPreferences << /DisplayDocTitle true >>
    std::vector<std::string> figureAlts; // the /Alt of each Figure element, in file order; "" for none
    // The /ActualText of some of the text elements (P, H1, H2, H3): by their place among the
    // `textElements` written, in file order.
    std::vector<std::pair<std::size_t, std::string>> actualTexts;
    std::size_t textElements = 0;
    // The document's XMP metadata, which accessibility checkers read rather than the /Info
    // dictionary: the title, author, creator and language, and the PDF/UA identification.
    bool metadata = false;
    std::string title;
    std::string author;
    std::string creator;
};

// The bytes to append to a PDF that ends in `tail` (its bytes from `tailOffset` on, holding the
// catalogue, the structure elements, the cross-reference table and the trailer, as cairo writes
// them when it finishes) so that it holds the additions: an incremental update that replaces
// the catalogue, the figures' elements and the table header cells' (which get their scope, the
// column below them), and adds the metadata. Entries already there are kept as they are. Empty when
// there is nothing to add, or when the tail is not as expected; then `problem` says why.
std::string incrementalUpdate(
    std::string_view tail, std::uint64_t tailOffset, const PdfAdditions& additions, std::string* problem = nullptr);

// Where an outline entry points.
struct OutlineEntry {
    std::string title;
    int level = 1;
    int page = 1;
    double x = 0;
    double y = 0;
};

// What drawing a page needs.
struct DrawContext {
    cairo_t* cr = nullptr;
    TextEngine* text = nullptr;
    int page = 1; // counted from 1
    double dpi = 200;
    // The loaded picture of an image block drawn at `pixels` on the current page.
    std::function<cairo_surface_t*(const Block* block, QSize pixels)> picture;
    std::function<void(const OutlineEntry&)> outline;
    Structure* structure = nullptr; // null: nothing is tagged
};

// The result of fitting a block into what is left of a page.
struct Split {
    BlockPtr head; // what goes on this page; null: nothing fits
    double headHeight = 0;
    BlockPtr tail; // what continues on the next page; null: the whole block fits
    // When nothing fits: the block that does not, and its height.
    std::string blocker;
    double blockerHeight = 0;
};

class Block : public std::enable_shared_from_this<Block> {
public:
    virtual ~Block() = default;

    // The height drawn at `width`; remembered for the last width measured.
    double measure(TextEngine& text, double width) const;
    virtual void draw(DrawContext& ctx, double x, double y, double width) const = 0;
    // Whether the block may continue on the next page.
    virtual bool splittable() const { return false; }
    // Fits the block into `room`; a block that may not split goes whole or not at all.
    virtual Split split(TextEngine& text, double width, double room) const;
    virtual void collectImages(const ImageCollector& collector, double width) const;
    // Names the block in an error message.
    virtual std::string describe() const = 0;

protected:
    virtual double computeHeight(TextEngine& text, double width) const = 0;

private:
    mutable std::mutex cacheMutex_;
    mutable std::uint64_t cacheSerial_ = 0;
    mutable double cacheWidth_ = 0;
    mutable double cacheHeight_ = 0;
};

// Picture blocks are known to the document, which loads their pixels ahead of drawing.
class ImageBlock final : public Block {
public:
    ImageBlock(ImageSource source, double maxHeight, Align align, std::string alt);

    void draw(DrawContext& ctx, double x, double y, double width) const override;
    void collectImages(const ImageCollector& collector, double width) const override;
    std::string describe() const override;

    const ImageSource& source() const { return source_; }
    // The drawn size at `width`.
    Extent drawnSize(double width) const;
    // The pixels asked for when drawn at `width`.
    QSize pixelsAt(double width, double dpi) const;

protected:
    double computeHeight(TextEngine& text, double width) const override;

private:
    ImageSource source_;
    double maxHeight_;
    Align align_;
    std::string alt_;
};

// Loads the pictures of the pages about to be drawn on worker threads, a few pages ahead of the
// page being drawn, and lets each page's pictures go once it is drawn. A picture with a unique id
// is loaded once, at the largest size any page draws it, and kept for the whole document.
class PictureLoader {
public:
    // `uses`: the pictures of each page, in page order.
    PictureLoader(std::vector<std::vector<ImageUse>> uses, int threads);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Starts loading the pictures of `page` (counted from 0) and of the pages after it that fit
    // the look-ahead.
    void prefetch(int page);
    // The picture of `block` drawn at `pixels` on `page`; waits for it. Throws what its loader threw.
    cairo_surface_t* picture(int page, const Block* block, QSize pixels);
    void release(int page);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The x at which something `inner` wide starts within `outer` at `align`.
double alignedX(double x, double outer, double inner, Align align);

void fillRect(cairo_t* cr, double x, double y, double width, double height, const Color& color);

} // namespace pdf
