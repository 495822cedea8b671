/*
 * Implements the building blocks of a PDF page: spaces, rules, pictures, and containers that
 * arrange other blocks. The factory functions at the end build a tree, whose root is measured for
 * a width, split where a page runs out of room, and drawn at a position. Containers hand their
 * children the same widths when measuring, collecting images and drawing, so the heights found
 * first hold later. Heights are cached per block, and a split makes new containers around shared
 * children instead of changing the old ones. Blocks refer to themselves through
 * shared_from_this(), so they must be owned by a shared pointer.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include <cairo.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

// Returns the height for a width and remembers the last result only. The width is compared
// exactly, so a block measured at two widths in turn is computed anew each time.
double Block::measure(TextEngine& text, double width) const
{
    {
        // The lock is let go before computeHeight(), which may take long and measures children
        // with locks of their own. Two threads may then compute the same height, and the later one
        // stores it.
        const std::lock_guard lock(cacheMutex_);
        // The serial ties the height to the text engine it was measured with; another serial makes
        // it stale.
        if (cacheSerial_ == text.serial() && cacheWidth_ == width)
            return cacheHeight_;
    }
    const double height = computeHeight(text, width);
    const std::lock_guard lock(cacheMutex_);
    cacheSerial_ = text.serial();
    cacheWidth_ = width;
    cacheHeight_ = height;
    return height;
}

// The rule for blocks that cannot be divided: the whole block fits or the whole block moves on. A
// block of 120 with room for 100 comes back as the tail, together with its description and height
// as the blocker.
Split Block::split(TextEngine& text, double width, double room) const
{
    const double height = measure(text, width);
    // The slack keeps a block that fits exactly from being moved on by a rounding error in summed
    // heights.
    if (height <= room + kFitSlack)
        return { shared_from_this(), height, nullptr, {}, 0 };
    return { nullptr, 0, shared_from_this(), describe(), height };
}

// Blocks without pictures or children need nothing more; containers override this to pass the call
// on.
void Block::collectImages(const ImageCollector&, double) const
{
}

// With x 10, an outer width of 200 and an inner one of 50, Center gives 85, Right 160 and Left 10.
// An inner width larger than the outer makes Center and Right start left of x.
double alignedX(double x, double outer, double inner, Align align)
{
    switch (align) {
    case Align::Center:
        return x + (outer - inner) / 2;
    case Align::Right:
        return x + outer - inner;
    case Align::Left:
        break;
    }
    return x;
}

// Leaves the colour set in the context, so later drawing has to choose its own.
void fillRect(cairo_t* cr, double x, double y, double width, double height, const Color& color)
{
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

namespace {

// Rounded to whole points for descriptions, so 12.6 reads "13 pt".
std::string points(double value)
{
    return std::to_string(static_cast<long>(std::lround(value))) + " pt";
}

// Takes up height and draws nothing. A negative height counts as 0, so a space cannot pull the
// next block upwards.
class SpacerBlock final : public Block {
public:
    explicit SpacerBlock(double height)
        : height_(std::max(height, 0.0))
    {
    }
    void draw(DrawContext&, double, double, double) const override { }
    std::string describe() const override { return "a space of " + points(height_); }

protected:
    double computeHeight(TextEngine&, double) const override { return height_; }

private:
    double height_;
};

class RuleBlock final : public Block {
public:
    RuleBlock(double thickness, Color color)
        : thickness_(std::max(thickness, 0.0))
        , color_(color)
    {
    }
    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        // y is the top edge, so the rule fills exactly the height it reports.
        fillRect(ctx.cr, x, y, width, thickness_, color_);
    }
    std::string describe() const override { return "a rule"; }

protected:
    double computeHeight(TextEngine&, double) const override { return thickness_; }

private:
    double thickness_;
    Color color_;
};

// Sets cells side by side, as high as the highest one and aligned at the top. It keeps the
// undivided split of Block, so a row moves to the next page as a whole. A cell without a block
// still takes its width.
class RowBlock final : public Block {
public:
    RowBlock(std::vector<Cell> cells, double gap)
        : cells_(std::move(cells))
        , gap_(std::max(gap, 0.0))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        const std::vector<double> widths = cellWidths(width);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (cells_[i].block)
                cells_[i].block->draw(ctx, x, y, widths[i]);
            // Outside the test above, so an empty cell keeps its place and the next cells stay
            // aligned.
            x += widths[i] + gap_;
        }
    }
    void collectImages(const ImageCollector& collector, double width) const override
    {
        const std::vector<double> widths = cellWidths(width);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (cells_[i].block)
                cells_[i].block->collectImages(collector, widths[i]);
        }
    }
    std::string describe() const override
    {
        std::string first;
        for (const Cell& cell : cells_) {
            if (cell.block) {
                first = " starting with " + cell.block->describe();
                break;
            }
        }
        return "a row of " + std::to_string(cells_.size()) + " cells" + first;
    }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        const std::vector<double> widths = cellWidths(width);
        double height = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (cells_[i].block)
                height = std::max(height, cells_[i].block->measure(text, widths[i]));
        }
        return height;
    }

private:
    // Cells with parts share what fixed widths and gaps leave over. For a width of 500, a gap of
    // 10 and cells of fixed 100, 1 part and 3 parts, the rest is 500 - 100 - 20 = 380, which gives
    // 100, 95 and 285.
    std::vector<double> cellWidths(double width) const
    {
        double fixed = 0;
        double parts = 0;
        for (const Cell& cell : cells_) {
            if (cell.parts > 0)
                parts += cell.parts;
            else
                fixed += std::max(cell.width, 0.0);
        }
        const double gaps = cells_.empty() ? 0 : gap_ * static_cast<double>(cells_.size() - 1);
        // When the fixed cells and gaps already exceed the width, cells with parts get 0 and the
        // row runs over its width.
        const double rest = std::max(width - fixed - gaps, 0.0);
        std::vector<double> widths;
        widths.reserve(cells_.size());
        // The division is reached only for a cell with parts, so the sum of parts is above 0
        // there.
        for (const Cell& cell : cells_)
            widths.push_back(cell.parts > 0 ? rest * cell.parts / parts : std::max(cell.width, 0.0));
        return widths;
    }

    std::vector<Cell> cells_;
    double gap_;
};

// Stacks blocks from top to bottom. If built as splittable it can break between children, or
// inside one that can itself be split; otherwise it stays together even when its children could be
// divided.
class ColumnBlock final : public Block {
public:
    ColumnBlock(std::vector<BlockPtr> children, bool split)
        : children_(std::move(children))
        , split_(split)
    {
        // Null children are dropped here, which is why the other methods use children without a
        // test.
        std::erase(children_, nullptr);
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        for (const BlockPtr& child : children_) {
            child->draw(ctx, x, y, width);
            y += child->measure(*ctx.text, width);
        }
    }
    bool splittable() const override { return split_; }

    // Takes children while they fit and breaks at the first that leaves a tail. With room for 100
    // and undivided children of 40, 40 and 50, the third finds only 20 left: the head holds two
    // children with height 80, and the tail starts with the third.
    Split split(TextEngine& text, double width, double room) const override
    {
        if (!split_)
            return Block::split(text, width, room);
        std::vector<BlockPtr> head;
        double used = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            Split part = children_[i]->split(text, width, room - used);
            // A divided child gives both parts: its head still goes on this page and its tail
            // opens the rest.
            if (part.head) {
                head.push_back(part.head);
                used += part.headHeight;
            }
            if (!part.tail)
                continue;
            // Not even a part of the first child fits, so the whole column moves on. The child's
            // blocker is passed up unchanged, so the innermost block that did not fit is the one
            // named.
            if (head.empty())
                return { nullptr, 0, shared_from_this(), part.blocker, part.blockerHeight };
            std::vector<BlockPtr> rest { part.tail };
            rest.insert(rest.end(), children_.begin() + static_cast<std::ptrdiff_t>(i) + 1, children_.end());
            // Both parts are splittable again, so a tail longer than the next page can be divided
            // once more.
            return { std::make_shared<ColumnBlock>(std::move(head), true), used,
                std::make_shared<ColumnBlock>(std::move(rest), true), {}, 0 };
        }
        // Everything fitted, or there were no children; the column itself is returned and no copy
        // is made.
        return { shared_from_this(), used, nullptr, {}, 0 };
    }

    void collectImages(const ImageCollector& collector, double width) const override
    {
        for (const BlockPtr& child : children_)
            child->collectImages(collector, width);
    }
    std::string describe() const override
    {
        if (children_.empty())
            return "an empty column";
        return "a column of " + std::to_string(children_.size()) + " blocks starting with "
            + children_.front()->describe();
    }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        double height = 0;
        for (const BlockPtr& child : children_)
            height += child->measure(text, width);
        return height;
    }

private:
    std::vector<BlockPtr> children_;
    bool split_;
};

// Puts the same padding on four sides of a block. With a padding of 12 and a width of 200 the
// content gets 176, and a content height of 50 makes 74 in total. Without a block the two vertical
// paddings remain as height.
class PaddedBlock final : public Block {
public:
    PaddedBlock(BlockPtr block, double padding)
        : block_(std::move(block))
        , padding_(std::max(padding, 0.0))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        if (block_)
            block_->draw(ctx, x + padding_, y + padding_, inner(width));
    }
    void collectImages(const ImageCollector& collector, double width) const override
    {
        if (block_)
            block_->collectImages(collector, inner(width));
    }
    std::string describe() const override { return block_ ? block_->describe() + " with its padding" : "a padding"; }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        return (block_ ? block_->measure(text, inner(width)) : 0) + 2 * padding_;
    }

private:
    // A width smaller than both paddings gives the content 0, not a negative width.
    double inner(double width) const { return std::max(width - 2 * padding_, 0.0); }

    BlockPtr block_;
    double padding_;
};

// Takes a fixed height whatever its content needs: shorter content leaves space below it, and
// higher content is cut off at the edge.
class BandBlock final : public Block {
public:
    BandBlock(BlockPtr block, double height)
        : block_(std::move(block))
        , height_(std::max(height, 0.0))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        if (!block_)
            return;
        // A clip can only be narrowed, so the state is saved first and restored after; otherwise
        // the rest of the page would stay clipped to this band.
        cairo_save(ctx.cr);
        cairo_rectangle(ctx.cr, x, y, width, height_);
        cairo_clip(ctx.cr);
        block_->draw(ctx, x, y, width);
        cairo_restore(ctx.cr);
    }
    void collectImages(const ImageCollector& collector, double width) const override
    {
        if (block_)
            block_->collectImages(collector, width);
    }
    std::string describe() const override
    {
        return "a band of " + points(height_) + (block_ ? " holding " + block_->describe() : std::string());
    }

protected:
    double computeHeight(TextEngine&, double) const override { return height_; }

private:
    BlockPtr block_;
    double height_;
};

// Fixed height like a band, but shows only children that fit as a whole, in order, and cuts none
// of them.
class LeadingBlock final : public Block {
public:
    LeadingBlock(std::vector<BlockPtr> children, double height)
        : children_(std::move(children))
        , height_(std::max(height, 0.0))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        double used = 0;
        for (const BlockPtr& child : fitting(*ctx.text, width)) {
            child->draw(ctx, x, y + used, width);
            used += child->measure(*ctx.text, width);
        }
    }
    void collectImages(const ImageCollector& collector, double width) const override
    {
        // Goes through all children without measuring them, so pictures of blocks that draw()
        // leaves out are collected too.
        for (const BlockPtr& child : children_) {
            if (child)
                child->collectImages(collector, width);
        }
    }
    std::string describe() const override { return "a band of " + points(height_) + " of whole blocks"; }

protected:
    double computeHeight(TextEngine&, double) const override { return height_; }

private:
    std::vector<BlockPtr> fitting(TextEngine& text, double width) const
    {
        std::vector<BlockPtr> kept;
        double used = 0;
        for (const BlockPtr& child : children_) {
            if (!child)
                continue;
            used += child->measure(text, width);
            // Stops at the first child that does not fit, even if a later one would. With a height
            // of 100 and children of 60, 30, 20 and 5, only the first two are kept.
            if (used > height_ + kFitSlack)
                break;
            kept.push_back(child);
        }
        return kept;
    }

    std::vector<BlockPtr> children_;
    double height_;
};

// Adds an entry to the document outline where its block is drawn and otherwise behaves like that
// block. Without a block it has no height but still makes its entry. Levels start at 1, and lower
// values are raised to it.
class BookmarkBlock final : public Block {
public:
    BookmarkBlock(std::string title, int level, BlockPtr block)
        : title_(std::move(title))
        , level_(std::max(level, 1))
        , block_(std::move(block))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        // Reported at drawing time, because only then are the page and the position known.
        if (ctx.outline)
            ctx.outline({ title_, level_, ctx.page, x, y });
        if (block_)
            block_->draw(ctx, x, y, width);
    }
    bool splittable() const override { return block_ && block_->splittable(); }

    // The entry goes with the first part of a block that continues on the next page.
    Split split(TextEngine& text, double width, double room) const override
    {
        if (!splittable())
            return Block::split(text, width, room);
        Split part = block_->split(text, width, room);
        // Nothing fits here, so the bookmark moves on together with its block and the entry points
        // to the page where the content starts.
        if (!part.head)
            return { nullptr, 0, shared_from_this(), part.blocker, part.blockerHeight };
        if (!part.tail)
            return { shared_from_this(), part.headHeight, nullptr, {}, 0 };
        // The tail is passed on without a bookmark, so the entry is not made a second time on the
        // next page.
        return { std::make_shared<BookmarkBlock>(title_, level_, part.head), part.headHeight, part.tail, {}, 0 };
    }

    void collectImages(const ImageCollector& collector, double width) const override
    {
        if (block_)
            block_->collectImages(collector, width);
    }
    std::string describe() const override
    {
        return block_ ? block_->describe() : "the bookmark \"" + shortened(title_) + "\"";
    }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        return block_ ? block_->measure(text, width) : 0;
    }

private:
    std::string title_;
    int level_;
    BlockPtr block_;
};

// Holds only the recipe of its content: the content is made for each measuring and drawing and let
// go right after, so a document of thousands of sections holds the blocks of one at a time.
class GeneratedBlock final : public Block {
public:
    // The function is called again for measuring, drawing, collecting and describing, so it must
    // give the same content each time; otherwise the drawn block would not match the height
    // reserved for it.
    explicit GeneratedBlock(std::function<BlockPtr()> make)
        : make_(std::move(make))
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        if (const BlockPtr block = make())
            block->draw(ctx, x, y, width);
    }
    void collectImages(const ImageCollector& collector, double width) const override
    {
        if (const BlockPtr block = make())
            block->collectImages(collector, width);
    }
    std::string describe() const override
    {
        const BlockPtr block = make();
        return block ? block->describe() : "an empty block";
    }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        // The height is cached by measure() on this block, so asking again for the same width does
        // not make the content again.
        const BlockPtr block = make();
        return block ? block->measure(text, width) : 0;
    }

private:
    // Both a missing function and one that returns null lead to an empty block of no height.
    BlockPtr make() const { return make_ ? make_() : nullptr; }

    std::function<BlockPtr()> make_;
};

} // namespace

ImageBlock::ImageBlock(ImageSource source, double maxHeight, Align align, std::string alt)
    : source_(std::move(source))
    , maxHeight_(std::max(maxHeight, 0.0))
    , align_(align)
    , alt_(std::move(alt))
{
}

// Fits the picture into the width and the maximum height and keeps its proportions. A 1200x800
// picture in a width of 300 and a height of 150 has the scales 0.25 and 0.1875; the smaller one
// gives 225x150. A small picture is enlarged in the same way. An empty picture or no room gives a
// size of 0.
Extent ImageBlock::drawnSize(double width) const
{
    if (source_.size.isEmpty() || width <= 0 || maxHeight_ <= 0)
        return {};
    const double sourceWidth = source_.size.width();
    const double sourceHeight = source_.size.height();
    const double scale = std::min(width / sourceWidth, maxHeight_ / sourceHeight);
    return { sourceWidth * scale, sourceHeight * scale };
}

// Finds how many pixels the drawn size needs, at 72 points to the inch. The 225x150 of the example
// above at 144 dpi needs 450x300, while at 600 dpi it would need 1875x1250, more than the source
// has.
QSize ImageBlock::pixelsAt(double width, double dpi) const
{
    const Extent drawn = drawnSize(width);
    const int pixelWidth = std::max(1, static_cast<int>(std::lround(drawn.width / 72 * dpi)));
    const int pixelHeight = std::max(1, static_cast<int>(std::lround(drawn.height / 72 * dpi)));
    // Never asks for more pixels than the source holds, since enlarging adds size but no detail.
    // The lower bound of 1x1 keeps an empty source from giving an empty size.
    if (pixelWidth > source_.size.width() || pixelHeight > source_.size.height())
        return source_.size.expandedTo(QSize(1, 1));
    return { pixelWidth, pixelHeight };
}

double ImageBlock::computeHeight(TextEngine&, double width) const
{
    return drawnSize(width).height;
}

void ImageBlock::draw(DrawContext& ctx, double x, double y, double width) const
{
    const Extent drawn = drawnSize(width);
    if (drawn.width <= 0 || drawn.height <= 0 || !ctx.picture)
        return;
    cairo_surface_t* picture = ctx.picture(this, pixelsAt(width, ctx.dpi));
    // Without a picture nothing is drawn, but the space stays reserved, because the height comes
    // from the source size alone.
    if (!picture)
        return;
    const int pictureWidth = cairo_image_surface_get_width(picture);
    const int pictureHeight = cairo_image_surface_get_height(picture);
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return;
    // A picture without an alternative text is decoration, outside the structure.
    std::optional<TaggedFigure> figure;
    if (!alt_.empty())
        figure.emplace(ctx.structure, alt_);
    cairo_save(ctx.cr);
    // The shift comes before the scaling, so the position is in points and not in picture pixels.
    cairo_translate(ctx.cr, alignedX(x, width, drawn.width, align_), y);
    // Uses the real size of the surface, so the picture fills its drawn size even if it was
    // delivered with other dimensions than requested.
    cairo_scale(ctx.cr, drawn.width / pictureWidth, drawn.height / pictureHeight);
    cairo_set_source_surface(ctx.cr, picture, 0, 0);
    cairo_paint(ctx.cr);
    cairo_restore(ctx.cr);
}

void ImageBlock::collectImages(const ImageCollector& collector, double width) const
{
    const Extent drawn = drawnSize(width);
    // Collects the same pixel size that draw() asks for at the same width and dpi. A picture that
    // would not be drawn is left out, and the shared pointer keeps the block alive with the list.
    if (drawn.width > 0 && drawn.height > 0 && collector.uses)
        collector.uses->push_back({ shared_from_this(), pixelsAt(width, collector.dpi) });
}

std::string ImageBlock::describe() const
{
    return "the picture of " + std::to_string(source_.size.width()) + "x" + std::to_string(source_.size.height())
        + " pixels";
}

BlockPtr spacer(double height)
{
    return std::make_shared<SpacerBlock>(height);
}

BlockPtr rule(double thickness, Color color)
{
    return std::make_shared<RuleBlock>(thickness, color);
}

BlockPtr image(ImageSource source, double maxHeight, Align align, std::string alt)
{
    return std::make_shared<ImageBlock>(std::move(source), maxHeight, align, std::move(alt));
}

BlockPtr row(std::vector<Cell> cells, double gap)
{
    return std::make_shared<RowBlock>(std::move(cells), gap);
}

BlockPtr column(std::vector<BlockPtr> children, bool split)
{
    return std::make_shared<ColumnBlock>(std::move(children), split);
}

BlockPtr padded(BlockPtr block, double padding)
{
    return std::make_shared<PaddedBlock>(std::move(block), padding);
}

BlockPtr band(BlockPtr block, double height)
{
    return std::make_shared<BandBlock>(std::move(block), height);
}

BlockPtr leading(std::vector<BlockPtr> children, double height)
{
    return std::make_shared<LeadingBlock>(std::move(children), height);
}

BlockPtr generated(std::function<BlockPtr()> make)
{
    // The function is only stored here; the first content is made when the block is first used.
    return std::make_shared<GeneratedBlock>(std::move(make));
}

BlockPtr bookmark(const std::string& title, int level, BlockPtr block)
{
    return std::make_shared<BookmarkBlock>(title, level, std::move(block));
}

} // namespace pdf
