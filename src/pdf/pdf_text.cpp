#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include <QFile>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

int toPango(double points)
{
    return static_cast<int>(std::floor(points * PANGO_SCALE));
}

PangoAlignment pangoAlignment(Align align)
{
    switch (align) {
    case Align::Center:
        return PANGO_ALIGN_CENTER;
    case Align::Right:
        return PANGO_ALIGN_RIGHT;
    case Align::Left:
        break;
    }
    return PANGO_ALIGN_LEFT;
}

// The family a font file declares, in English when it names itself in several languages.
std::string declaredFamily(const QByteArray& path)
{
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.constData()), 0, nullptr, &count);
    if (!pattern)
        return {};
    std::string family;
    FcChar8* name = nullptr;
    // The names and their languages are parallel lists. The first name is the fallback and an
    // English one replaces it and ends the search, so a font naming itself in Japanese and then in
    // English gives the English name.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        FcChar8* language = nullptr;
        const bool english = FcPatternGetString(pattern, FC_FAMILYLANG, i, &language) == FcResultMatch
            && std::string(reinterpret_cast<const char*>(language)) == "en";
        if (family.empty() || english)
            family = reinterpret_cast<const char*>(name);
        if (english)
            break;
    }
    // The names belong to the pattern, so the one chosen had to be copied into a string before
    // this.
    FcPatternDestroy(pattern);
    return family;
}

// Pango refuses text that is not UTF-8; a stray byte is shown as U+FFFD instead of losing the text.
std::string trimmedRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace

std::string printableUtf8(const std::string& utf8)
{
    std::string text = utf8;
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
    }
    // Noncharacters (U+FFFE and the like) are valid UTF-8 but mean nothing to show, and cairo
    // refuses a text holding one: its PDF surface is left broken for good (destroying it then
    // crashes). They are dropped. A byte that is no UTF-8 became U+FFFD above, for which the
    // bundled font has no glyph: it is shown as "?".
    const auto nonCharacter = [](gunichar c) { return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF); };
    bool clean = true;
    // The mask in the test matches the last two code points of each plane, U+FFFE and U+FFFF as
    // well as U+1FFFE. This first pass only looks, so that a text with nothing to replace is
    // returned as it is.
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        clean = clean && !nonCharacter(c) && c != 0xFFFD;
    }
    if (clean)
        return text;
    std::string result;
    for (const char* p = text.c_str(); *p;) {
        const char* next = g_utf8_next_char(p);
        const gunichar c = g_utf8_get_char(p);
        if (c == 0xFFFD)
            result += '?';
        else if (!nonCharacter(c))
            result.append(p, static_cast<std::size_t>(next - p));
        p = next;
    }
    return result;
}

std::string shortened(const std::string& utf8, std::size_t maxChars)
{
    // Runs of whitespace, line breaks included, become single spaces, so the result fits on one
    // line of a message. The limit counts UTF-16 units before the ellipsis is added: at 40, a text
    // of 45 becomes 40 and the ellipsis.
    const QString text = QString::fromStdString(utf8).simplified();
    if (static_cast<std::size_t>(text.size()) <= maxChars)
        return text.toStdString();
    return text.left(static_cast<qsizetype>(maxChars)).toStdString() + "…";
}

void LayoutDeleter::operator()(PangoLayout* layout) const
{
    g_object_unref(layout);
}

QString systemFontFile(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    QString file;
    for (int i = 0; fonts && i < fonts->nfont && file.isEmpty(); ++i) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch)
            file = QFile::decodeName(reinterpret_cast<const char*>(path));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return file;
}

TextEngine::TextEngine(const QString& regularFont, const QString& boldFont, const std::vector<QString>& fallbackFonts)
{
    static std::atomic<std::uint64_t> nextSerial { 1 };
    serial_ = nextSerial++;

    // A configuration of its own holding only the document's fonts: no system font can stand in,
    // and every text is embedded from these files.
    config_ = FcConfigCreate();
    const auto add = [this](const QString& file) {
        const QByteArray path = QFile::encodeName(file);
        if (file.isEmpty() || !FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.constData())))
            throw LayoutError("Cannot load the font '" + file.toStdString() + "'");
        std::string family = declaredFamily(path);
        if (family.empty())
            throw LayoutError("The font '" + file.toStdString() + "' names no family");
        return family;
    };
    try {
        regularFamily_ = add(regularFont);
        boldFamily_ = add(boldFont);
    } catch (...) {
        FcConfigDestroy(config_);
        throw;
    }
    // Pango looks in the rest of the configuration for a character the family lacks.
    for (const QString& file : fallbackFonts) {
        const QByteArray path = QFile::encodeName(file);
        if (!file.isEmpty())
            FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.constData()));
    }

    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontMap_) {
        FcConfigDestroy(config_);
        throw LayoutError("Pango has no FreeType font map");
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
    context_ = pango_font_map_create_context(fontMap_);
    pango_cairo_context_set_resolution(context_, 72);
    // Measured and drawn without hinting, so that a text is as wide on paper as it was measured.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    noHyphens_ = pango_attr_list_new();
    pango_attr_list_insert(noHyphens_, pango_attr_insert_hyphens_new(FALSE));
}

TextEngine::~TextEngine()
{
    for (auto& [key, description] : fonts_)
        pango_font_description_free(description);
    pango_attr_list_unref(noHyphens_);
    g_object_unref(context_);
    g_object_unref(fontMap_);
    FcConfigDestroy(config_);
}

PangoFontDescription* TextEngine::font(bool bold, double size)
{
    const auto key = std::make_pair(bold, size);
    if (const auto it = fonts_.find(key); it != fonts_.end())
        return it->second;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, (bold ? boldFamily_ : regularFamily_).c_str());
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units, here points: 12 becomes 12288. A size of zero or less
    // is raised to 0.1 first.
    pango_font_description_set_absolute_size(description, std::max(size, 0.1) * PANGO_SCALE);
    fonts_.emplace(key, description);
    return description;
}

LayoutPtr TextEngine::layout(const std::string& utf8, const TextFormat& format, double width)
{
    LayoutPtr layout(pango_layout_new(context_));
    pango_layout_set_font_description(layout.get(), font(format.bold, format.size));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout.get(), pangoAlignment(format.align));
    pango_layout_set_width(layout.get(), width < 0 ? -1 : toPango(width));
    const std::string text = printableUtf8(utf8);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    // A word broken because it is wider than its column gets no hyphen: in a tag or an id a
    // hyphen reads as part of it, and "Grup- / pe" is no German hyphenation either.
    pango_layout_set_attributes(layout.get(), noHyphens_);
    if (format.maxLines > 0 && pango_layout_get_line_count(layout.get()) > format.maxLines)
        limitLines(layout.get(), text, format, width);
    return layout;
}

// Pango limits lines per paragraph only; this keeps the first lines of the whole text as they
// were broken and fills the last one kept with as much of the rest as fits before a "…".
void TextEngine::limitLines(PangoLayout* layout, const std::string& utf8, const TextFormat& format, double width)
{
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, format.maxLines - 1);
    const auto start = static_cast<std::size_t>(line->start_index);
    const std::string head = utf8.substr(0, start);
    // The rest of the paragraph, not only the last line's words: a short word and a long one
    // ("Group: KOMP-NORD-0001") end as "Group: KOMP-NO…", not as the short one and "…".
    const std::size_t newline = utf8.find('\n', start);
    const std::string last = utf8.substr(start, newline == std::string::npos ? std::string::npos : newline - start);

    std::vector<std::size_t> ends { 0 }; // byte length of the first n characters
    for (const char* p = last.data(); p < last.data() + last.size();) {
        p = g_utf8_next_char(p);
        ends.push_back(std::min(static_cast<std::size_t>(p - last.data()), last.size()));
    }
    const auto candidate = [&](std::size_t chars) { return trimmedRight(last.substr(0, ends[chars])) + "…"; };

    LayoutPtr probe(pango_layout_new(context_));
    pango_layout_set_font_description(probe.get(), font(format.bold, format.size));
    const int limit = width < 0 ? INT_MAX : toPango(width);
    const auto fits = [&](std::size_t chars) {
        const std::string text = candidate(chars);
        pango_layout_set_text(probe.get(), text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(probe.get(), nullptr, &logical);
        return logical.width <= limit;
    };
    std::size_t low = 0;
    std::size_t high = ends.size() - 1;
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    for (std::size_t chars = low;; --chars) {
        const std::string text = head + candidate(chars);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        if (chars == 0 || pango_layout_get_line_count(layout) <= format.maxLines)
            break;
    }
}

Extent TextEngine::extent(PangoLayout* layout) const
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return { static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE };
}

Extent TextEngine::natural(const std::string& utf8, const TextFormat& format)
{
    return extent(layout(utf8, format, -1).get());
}

double TextEngine::height(const std::string& utf8, const TextFormat& format, double width)
{
    constexpr std::size_t kShort = 48;
    constexpr std::size_t kRemembered = 20000;
    // Counted in bytes; longer texts are laid out on each call and never stored.
    if (utf8.size() > kShort)
        return extent(layout(utf8, format, width).get()).height;
    // The key holds what the height depends on. The fields of fixed size come first and the text
    // last, so different inputs cannot run together into the same key. Colour does not change a
    // height and is left out.
    std::string key(reinterpret_cast<const char*>(&width), sizeof width);
    key.append(reinterpret_cast<const char*>(&format.size), sizeof format.size);
    key += static_cast<char>(format.bold);
    key += static_cast<char>(format.align);
    key.append(reinterpret_cast<const char*>(&format.maxLines), sizeof format.maxLines);
    key += utf8;
    if (const auto it = heights_.find(key); it != heights_.end())
        return it->second;
    const double height = extent(layout(utf8, format, width).get()).height;
    // At the limit the whole map is dropped, which bounds its memory; the heights are computed
    // again when asked for.
    if (heights_.size() >= kRemembered)
        heights_.clear();
    heights_.emplace(std::move(key), height);
    return height;
}

void TextEngine::draw(cairo_t* cr, PangoLayout* layout, double x, double y, const Color& color) const
{
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // Removes the current point left by the move, so that a path drawn next does not start from
    // it.
    cairo_new_path(cr);
}

void TextEngine::draw(cairo_t* cr, const std::string& utf8, const TextFormat& format, double width, double x, double y,
    const Color& color)
{
    draw(cr, layout(utf8, format, width).get(), x, y, color);
}

namespace {

class TextBlock final : public Block {
public:
    TextBlock(std::string text, TextStyle style)
        : text_(std::move(text))
        , style_(std::move(style))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        const Tagged tagged(ctx.structure, tag(), style_.actualText ? &*style_.actualText : nullptr);
        ctx.text->draw(ctx.cr, text_, fitted(*ctx.text, width), width, x, y, style_.color);
    }
    std::string describe() const override { return "the text \"" + shortened(text_) + "\""; }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        return text.height(text_, fitted(text, width), width);
    }

private:
    TextFormat format() const { return { style_.size, style_.bold, style_.align, style_.maxLines }; }

    // The format at the size the text is set in at `width`: smaller when it would not fit on one
    // line, in quarter points (a handful of font sizes, not one per text).
    TextFormat fitted(TextEngine& text, double width) const
    {
        TextFormat f = format();
        if (style_.minSize <= 0 || style_.minSize >= style_.size || width <= 0)
            return f;
        const double natural = text.natural(text_, f).width;
        if (natural <= width)
            return f;
        const auto quarters = [](double size) { return std::floor(size * 4) / 4; };
        f.size = std::max(style_.minSize, quarters(style_.size * width / natural));
        // Widths do not scale exactly with the size (hinting is off, but kerning rounds).
        while (f.size > style_.minSize && text.natural(text_, f).width > width)
            f.size = std::max(style_.minSize, f.size - 0.25);
        return f;
    }

    // Its element in the structure; none for blanks, which are there for the layout only.
    const char* tag() const
    {
        // Also true for an empty text, which therefore gets no element either.
        if (std::all_of(text_.begin(), text_.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; }))
            return nullptr;
        switch (style_.role) {
        case TextRole::Paragraph:
            return "P";
        case TextRole::Heading1:
            return "H1";
        case TextRole::Heading2:
            return "H2";
        case TextRole::Heading3:
            return "H3";
        case TextRole::None:
            break;
        }
        return nullptr;
    }

    std::string text_;
    TextStyle style_;
};

} // namespace

BlockPtr text(const std::string& utf8, TextStyle style)
{
    return std::make_shared<TextBlock>(utf8, std::move(style));
}

} // namespace pdf
