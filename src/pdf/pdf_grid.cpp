/*
 * Draws a square of dark and light modules, and a grid of equal boxes whose content comes from a
 * callback. A grid block is a range of box indexes over a shared, constant BoxGrid, so splitting
 * it over pages makes new ranges and copies no grid. Measuring, splitting and drawing count rows
 * and columns through the same helpers, which keeps the measured height in step with the rows
 * drawn.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include <QPointF>

#include <cairo.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

class ModuleSquareBlock final : public Block {
public:
    explicit ModuleSquareBlock(ModuleSquare square)
        : square_(std::move(square))
    {
        // A negative count becomes 0, so the cast to std::size_t in draw cannot turn it into a
        // huge number.
        square_.modules = std::max(square_.modules, 0);
        square_.side = std::max(square_.side, 0.0);
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        if (square_.modules == 0 || square_.side <= 0)
            return;
        std::optional<TaggedFigure> figure;
        if (!square_.alt.empty())
            figure.emplace(ctx.structure, square_.alt);
        const double left = alignedX(x, width, square_.side, square_.align);
        const double module = square_.side / square_.modules;
        const auto n = static_cast<std::size_t>(square_.modules);
        // Modules lie row by row: with n = 21, row 2 and column 3 read entry 45. Past the end of a
        // list that is too short, modules count as light.
        const auto isDark = [&](std::size_t row, std::size_t col) {
            return row * n + col < square_.dark.size() && square_.dark[row * n + col];
        };
        cairo_t* cr = ctx.cr;
        cairo_save(cr);
        cairo_set_source_rgb(cr, square_.color.r, square_.color.g, square_.color.b);
        // One path filled once: a renderer smoothing the edges of each module on its own would
        // leave light seams between dark neighbours, which a scanner misreads. A run of dark
        // modules in a row is one rectangle, which keeps the path short.
        for (std::size_t row = 0; row < n; ++row) {
            for (std::size_t col = 0; col < n;) {
                if (!isDark(row, col)) {
                    ++col;
                    continue;
                }
                std::size_t end = col;
                while (end < n && isDark(row, end))
                    ++end;
                // With a side of 42 and 21 modules, a module is 2 wide: dark columns 3 to 5 give
                // one rectangle 6 wide at left + 6.
                cairo_rectangle(cr, left + static_cast<double>(col) * module, y + static_cast<double>(row) * module,
                    static_cast<double>(end - col) * module, module);
                col = end;
            }
        }
        cairo_fill(cr);
        cairo_restore(cr);
    }
    std::string describe() const override
    {
        return "a square of " + std::to_string(square_.modules) + "x" + std::to_string(square_.modules) + " modules";
    }

protected:
    double computeHeight(TextEngine&, double) const override { return square_.modules > 0 ? square_.side : 0; }

private:
    ModuleSquare square_;
};

// Holds the boxes from begin_ up to, but not including, end_, numbered over the whole grid. A
// split cuts between rows, so a tail starts in the first column.
class BoxGridBlock final : public Block {
public:
    BoxGridBlock(std::shared_ptr<const BoxGrid> grid, std::size_t begin, std::size_t end)
        : grid_(std::move(grid))
        , begin_(begin)
        , end_(end)
    {
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        const BoxGrid& g = *grid_;
        for (std::size_t i = begin_; i < end_; ++i) {
            const QPointF at = corner(x, y, width, i);
            const BlockPtr block = g.cell ? g.cell(i) : nullptr;
            if (!block)
                continue;
            // The clip cuts content larger than its box and ends with the restore. The lines come
            // after the contents and outside these clips, so they are neither covered nor cut to
            // half their width.
            cairo_save(ctx.cr);
            cairo_rectangle(ctx.cr, at.x(), at.y(), g.boxWidth, g.boxHeight);
            cairo_clip(ctx.cr);
            block->draw(ctx, at.x(), at.y(), g.boxWidth);
            cairo_restore(ctx.cr);
        }
        if (g.lineWidth <= 0)
            return;
        // Lines along the edges, centred on them, so that two boxes side by side share one line.
        cairo_t* cr = ctx.cr;
        cairo_save(cr);
        cairo_set_source_rgb(cr, g.lineColor.r, g.lineColor.g, g.lineColor.b);
        cairo_set_line_width(cr, g.lineWidth);
        for (std::size_t i = begin_; i < end_; ++i) {
            const QPointF at = corner(x, y, width, i);
            cairo_rectangle(cr, at.x(), at.y(), g.boxWidth, g.boxHeight);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    bool splittable() const override { return true; }

    Split split(TextEngine& text, double width, double room) const override
    {
        const double height = measure(text, width);
        if (height <= room + kFitSlack)
            return { shared_from_this(), height, nullptr, {}, 0 };
        const std::size_t fitting = grid_->boxHeight > 0
            ? static_cast<std::size_t>(std::floor((room + kFitSlack) / grid_->boxHeight))
            : rows();
        // Not even one row fits: the description and the height end up in the error layOut throws
        // when it gets no head.
        if (fitting == 0)
            return { nullptr, 0, shared_from_this(), describe(), grid_->boxHeight };
        // Rows stay whole. With 15 boxes in 3 columns, 50 high, and a room of 170, 3 of the 5 rows
        // fit: the head takes 9 boxes and a height of 150, the tail the other 6.
        const std::size_t middle = begin_ + fitting * columns();
        auto head = std::make_shared<BoxGridBlock>(grid_, begin_, middle);
        auto tail = std::make_shared<BoxGridBlock>(grid_, middle, end_);
        return { head, static_cast<double>(fitting) * grid_->boxHeight, tail, {}, 0 };
    }

    void collectImages(const ImageCollector& collector, double) const override
    {
        if (!grid_->cell)
            return;
        for (std::size_t i = begin_; i < end_; ++i) {
            // The width must be the one draw gives the box, or pictures are collected for another
            // size than the one drawn.
            if (const BlockPtr block = grid_->cell(i))
                block->collectImages(collector, grid_->boxWidth);
        }
    }
    std::string describe() const override
    {
        return "a grid of " + std::to_string(end_ - begin_) + " boxes of "
            + std::to_string(std::lround(grid_->boxWidth)) + "x" + std::to_string(std::lround(grid_->boxHeight))
            + " pt";
    }

protected:
    double computeHeight(TextEngine&, double) const override
    {
        return static_cast<double>(rows()) * std::max(grid_->boxHeight, 0.0);
    }

private:
    std::size_t columns() const { return static_cast<std::size_t>(std::max(grid_->columns, 1)); }
    // Rounds up, so a last row that is not full counts: 7 boxes in 3 columns make 3 rows.
    std::size_t rows() const { return (end_ - begin_ + columns() - 1) / columns(); }
    // The index is taken relative to begin_, so a tail starts again at the top. With 3 columns 100
    // wide, a gap of 10 and a width of 400, the boxes use 320; centred, they are indented by 40,
    // and box 4 of a grid from 0 lies at x + 150 in the second row.
    QPointF corner(double x, double y, double width, std::size_t index) const
    {
        const std::size_t n = index - begin_;
        const double pitch = grid_->boxWidth + grid_->columnGap;
        const double used = static_cast<double>(columns()) * pitch - grid_->columnGap;
        const double free = std::max(0.0, width - used);
        const double indent = grid_->align == Align::Center ? free / 2 : grid_->align == Align::Right ? free : 0;
        const std::size_t row = n / columns();
        return { x + indent + static_cast<double>(n % columns()) * pitch,
            y + static_cast<double>(row) * grid_->boxHeight };
    }

    std::shared_ptr<const BoxGrid> grid_;
    std::size_t begin_;
    std::size_t end_;
};

} // namespace

BlockPtr moduleSquare(ModuleSquare square)
{
    return std::make_shared<ModuleSquareBlock>(std::move(square));
}

BlockPtr boxGrid(BoxGrid grid)
{
    const std::size_t count = grid.count;
    return std::make_shared<BoxGridBlock>(std::make_shared<const BoxGrid>(std::move(grid)), 0, count);
}

} // namespace pdf
