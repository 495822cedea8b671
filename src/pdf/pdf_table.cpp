#include <algorithm>
#include <cmath>

#include <pango/pango.h>

#include <QString>
#include <QStringList>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

const Color kWhite { 1, 1, 1 };
const Color kBlack {};

// The column widths and row heights of a table at one width.
struct TableGeometry {
    double width = 0;
    std::vector<double> columns;
    // Stays 0 for a table without a header, so callers add it without asking.
    double header = 0;
    // Indexed by the row's place in the whole table, also when a block covers only some of the
    // rows.
    std::vector<double> rows;
};

// What every part of a table split over pages shares: its cells, their unwrapped sizes (measured
// once however often the table is split) and its geometry at the width last asked for.
class TableData {
public:
    explicit TableData(TableContent content)
        : content_(std::move(content))
    {
        // The longest of the header and the rows sets the column count: a header of 3 cells over a
        // row of 5 gives 5 columns, and the places without a cell read as empty text.
        columns_ = content_.header.size();
        for (const auto& cells : content_.rows)
            columns_ = std::max(columns_, cells.size());
        hasHeader_ = !content_.header.empty();
    }

    const TableContent& content() const { return content_; }
    std::size_t columns() const { return columns_; }
    bool hasHeader() const { return hasHeader_; }

    // `row` must exist; a column past the end of a short row gives the empty string, which is
    // static so that the returned reference stays valid.
    const std::string& cell(std::size_t row, std::size_t column) const
    {
        static const std::string empty;
        const auto& cells = content_.rows[row];
        return column < cells.size() ? cells[column] : empty;
    }
    const std::string& headerCell(std::size_t column) const
    {
        static const std::string empty;
        return column < content_.header.size() ? content_.header[column] : empty;
    }
    TextFormat headerFormat(std::size_t column) const
    {
        return { content_.fontSize, true, alignOf(content_.headerAlign, column), 0 };
    }
    TextFormat cellFormat(std::size_t column) const
    {
        return { content_.fontSize, false, alignOf(content_.cellAlign, column), 0 };
    }

    // Returned by shared pointer, so a caller keeps the geometry it got even when a call with
    // another width replaces the stored one.
    std::shared_ptr<const TableGeometry> geometry(TextEngine& text, double width)
    {
        const std::lock_guard lock(mutex_);
        if (geometry_ && serial_ == text.serial() && geometry_->width == width)
            return geometry_;
        // Unwrapped sizes depend on the engine's fonts but not on the width, so a new width alone
        // only redoes the layout. The serial is stored after measuring, so a measurement that
        // throws is done again next time.
        if (serial_ != text.serial()) {
            measureNatural(text);
            serial_ = text.serial();
        }
        geometry_ = layOut(text, width);
        return geometry_;
    }

private:
    struct Natural {
        int width = 0; // Pango units, for an exact comparison with a layout's width
        double height = 0;
    };

    static Align alignOf(const std::vector<Align>& aligns, std::size_t column)
    {
        return column < aligns.size() ? aligns[column] : Align::Left;
    }

    static Natural naturalOf(TextEngine& text, const std::string& utf8, const TextFormat& format)
    {
        const LayoutPtr layout = text.layout(utf8, format, -1);
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        return { logical.width, static_cast<double>(logical.height) / PANGO_SCALE };
    }

    void measureNatural(TextEngine& text)
    {
        header_.clear();
        cells_.clear();
        if (hasHeader_) {
            for (std::size_t c = 0; c < columns_; ++c)
                header_.push_back(naturalOf(text, headerCell(c), headerFormat(c)));
        }
        // Short rows are filled up with empty cells here, so that the cell at row r and column c
        // is at r * columns_ + c.
        cells_.reserve(content_.rows.size() * columns_);
        for (std::size_t r = 0; r < content_.rows.size(); ++r) {
            for (std::size_t c = 0; c < columns_; ++c)
                cells_.push_back(naturalOf(text, cell(r, c), cellFormat(c)));
        }
    }

    // A cell's height at its column's width: its unwrapped height when it fits unwrapped, which
    // spares laying most cells out a second time.
    double cellHeight(
        TextEngine& text, const Natural& natural, const std::string& utf8, const TextFormat& format, double inner) const
    {
        // Rounded down as the text engine rounds its wrap width, so both agree on what fits: 50.3
        // points become 51507 units, and a text of 51508 has to wrap.
        const int innerPango = static_cast<int>(std::floor(inner * PANGO_SCALE));
        const double textHeight = natural.width <= innerPango ? natural.height : text.height(utf8, format, inner);
        return textHeight + 2 * content_.padding;
    }

    std::shared_ptr<const TableGeometry> layOut(TextEngine& text, double width) const
    {
        auto geometry = std::make_shared<TableGeometry>();
        geometry->width = width;
        if (columns_ == 0)
            return geometry;
        // Columns of a given width take it; each other column is as wide as its widest cell,
        // unwrapped, with its padding, and these share what is left in those proportions.
        // Three kinds of columns: those given a width; those kept whole (ids), as wide as their
        // widest cell; and the others, which share what is left in proportion to their widest
        // cells. None is narrower than its heading's widest word, so that a heading breaks between
        // its words and never inside one, and a shared column is not narrower than its widest
        // cell up to a sixteenth of the table, so that short values beside long notes stay whole.
        // A kept-whole column takes up to a quarter of the table out of what is left after that.
        const double pad = 2 * content_.padding + 0.5;
        std::vector<double> word(columns_, 0.0);
        if (hasHeader_) {
            for (std::size_t c = 0; c < columns_; ++c) {
                for (const QString& part : QString::fromStdString(headerCell(c)).split(' ', Qt::SkipEmptyParts))
                    word[c] = std::max(word[c], text.natural(part.toStdString(), headerFormat(c)).width);
            }
        }
        std::vector<double> natural(columns_, 0.0);
        std::vector<double> cellsOnly(columns_, 0.0);
        for (std::size_t c = 0; c < header_.size(); ++c)
            natural[c] = static_cast<double>(header_[c].width) / PANGO_SCALE;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const double w = static_cast<double>(cells_[i].width) / PANGO_SCALE;
            natural[i % columns_] = std::max(natural[i % columns_], w);
            cellsOnly[i % columns_] = std::max(cellsOnly[i % columns_], w);
        }
        enum class Kind { Set, Whole, Shared };
        std::vector<Kind> kind(columns_, Kind::Shared);
        std::vector<double> widths(columns_, 0.0);
        std::vector<double> least(columns_, 0.0);
        double setTotal = 0;
        double leastTotal = 0;
        double wordTotal = 0; // of the shared columns' headings
        std::size_t wholeCount = 0;
        for (std::size_t c = 0; c < columns_; ++c) {
            const double set = c < content_.columnWidths.size() ? content_.columnWidths[c] : 0.0;
            if (set > 0) {
                kind[c] = Kind::Set;
                widths[c] = std::max(set, word[c] + pad);
                setTotal += widths[c];
            } else if (c < content_.keepWhole.size() && content_.keepWhole[c] && cellsOnly[c] > 0) {
                kind[c] = Kind::Whole;
                ++wholeCount;
            } else {
                least[c] = std::max(word[c] + pad, std::min(natural[c] + 2 * content_.padding, width / 16));
                leastTotal += least[c];
                wordTotal += word[c] + pad;
            }
        }
        double rest = std::max(width - setTotal, 0.0);
        for (std::size_t c = 0; c < columns_; ++c) {
            if (kind[c] != Kind::Whole)
                continue;
            const double room = (rest - leastTotal) / static_cast<double>(wholeCount);
            widths[c] = std::max(word[c] + pad, std::min({ std::max(cellsOnly[c], word[c]) + pad, width / 4, room }));
        }
        for (std::size_t c = 0; c < columns_; ++c) {
            if (kind[c] == Kind::Whole)
                rest -= widths[c];
        }
        rest = std::max(rest, 0.0);
        // Too narrow a table for even the least: the headings' words are kept, what each column
        // would need beyond them is cut in proportion.
        if (leastTotal > rest && leastTotal > wordTotal) {
            const double factor = std::clamp((rest - wordTotal) / (leastTotal - wordTotal), 0.0, 1.0);
            for (std::size_t c = 0; c < columns_; ++c) {
                if (kind[c] == Kind::Shared)
                    least[c] = word[c] + pad + (least[c] - word[c] - pad) * factor;
            }
        }
        double total = 0;
        std::size_t shared = 0;
        for (std::size_t c = 0; c < columns_; ++c) {
            if (kind[c] == Kind::Shared) {
                natural[c] += 2 * content_.padding;
                total += natural[c];
                ++shared;
            }
        }
        std::vector<bool> atLeast(columns_, false);
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t c = 0; c < columns_; ++c) {
                if (kind[c] != Kind::Shared || atLeast[c])
                    continue;
                const double share = total > 0 ? rest * natural[c] / total : rest / static_cast<double>(shared);
                if (share < least[c]) {
                    atLeast[c] = true;
                    widths[c] = least[c];
                    rest = std::max(rest - least[c], 0.0);
                    total -= natural[c];
                    --shared;
                    changed = true;
                }
            }
        }
        for (std::size_t c = 0; c < columns_; ++c) {
            if (kind[c] == Kind::Shared && !atLeast[c])
                widths[c] = total > 0 ? rest * natural[c] / total : shared > 0 ? rest / static_cast<double>(shared) : 0;
        }
        geometry->columns = widths;

        const auto inner = [&](std::size_t c) { return std::max(geometry->columns[c] - 2 * content_.padding, 0.0); };
        if (hasHeader_) {
            for (std::size_t c = 0; c < columns_; ++c)
                geometry->header = std::max(
                    geometry->header, cellHeight(text, header_[c], headerCell(c), headerFormat(c), inner(c)));
        }
        geometry->rows.reserve(content_.rows.size());
        for (std::size_t r = 0; r < content_.rows.size(); ++r) {
            double height = 0;
            for (std::size_t c = 0; c < columns_; ++c)
                height
                    = std::max(height, cellHeight(text, cells_[r * columns_ + c], cell(r, c), cellFormat(c), inner(c)));
            geometry->rows.push_back(height);
        }
        return geometry;
    }

    TableContent content_;
    std::size_t columns_ = 0;
    bool hasHeader_ = false;

    // Guards the members below it; those above are set in the constructor and only read
    // afterwards, so the accessors need no lock.
    std::mutex mutex_;
    std::uint64_t serial_ = 0;
    std::vector<Natural> header_;
    std::vector<Natural> cells_; // row by row
    std::shared_ptr<const TableGeometry> geometry_;
};

// The rows [begin, end) of a table under its header.
class TableBlock final : public Block {
public:
    TableBlock(std::shared_ptr<TableData> data, std::size_t begin, std::size_t end)
        : data_(std::move(data))
        , begin_(begin)
        , end_(end)
    {
    }

    // Each part is a table of the structure of its own, with its header row; the fills and lines
    // are drawn outside its cells, so they stay outside the structure.
    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        const auto geometry = data_->geometry(*ctx.text, width);
        const TableContent& content = data_->content();
        const Tagged table(ctx.structure, "Table");
        if (data_->hasHeader()) {
            fillRect(ctx.cr, x, y, width, geometry->header, content.headerFill);
            drawCells(
                ctx, *geometry, x, y, "TH", [&](std::size_t c) { return data_->headerCell(c); },
                [&](std::size_t c) { return data_->headerFormat(c); }, kWhite);
            y += geometry->header;
        }
        for (std::size_t r = begin_; r < end_; ++r) {
            const double height = geometry->rows[r];
            drawCells(
                ctx, *geometry, x, y, "TD", [&](std::size_t c) { return data_->cell(r, c); },
                [&](std::size_t c) { return data_->cellFormat(c); }, kBlack);
            // The line lies inside the row, along its bottom edge, and adds no height: a row from
            // 100 to 120 with a line of 0.5 has it from 119.5 to 120.
            if (content.rowLineWidth > 0)
                fillRect(ctx.cr, x, y + height - content.rowLineWidth, width, content.rowLineWidth, content.rowLine);
            y += height;
        }
    }

    bool splittable() const override { return end_ - begin_ > 1; }

    // Continues between two rows; the part on this page holds at least one row under the header,
    // and the rest starts with the header again.
    Split split(TextEngine& text, double width, double room) const override
    {
        if (!splittable())
            return Block::split(text, width, room);
        const auto geometry = data_->geometry(text, width);
        // The header counts once in each part. With a header of 20, rows of 30 and room for 100,
        // used goes from 20 to 50 to 80, the next row would make 110, and two rows stay on this
        // page.
        double used = geometry->header;
        std::size_t row = begin_;
        while (row < end_ && used + geometry->rows[row] <= room + kFitSlack)
            used += geometry->rows[row++];
        // Not even the first row fits: the block is handed back whole as the tail, along with that
        // row's name and the height it needs under the header.
        if (row == begin_)
            return { nullptr, 0, shared_from_this(), rowName(begin_), geometry->header + geometry->rows[begin_] };
        if (row == end_)
            return { shared_from_this(), used, nullptr, {}, 0 };
        return { std::make_shared<TableBlock>(data_, begin_, row), used, std::make_shared<TableBlock>(data_, row, end_),
            {}, 0 };
    }

    std::string describe() const override { return end_ - begin_ == 1 ? rowName(begin_) : "the table" + headedBy(); }

protected:
    double computeHeight(TextEngine& text, double width) const override
    {
        const auto geometry = data_->geometry(text, width);
        double height = geometry->header;
        for (std::size_t r = begin_; r < end_; ++r)
            height += geometry->rows[r];
        return height;
    }

private:
    std::string headedBy() const
    {
        return data_->hasHeader() ? " headed \"" + shortened(data_->headerCell(0)) + "\"" : std::string();
    }
    std::string rowName(std::size_t row) const
    {
        return "row " + std::to_string(row + 1) + " of the table" + headedBy();
    }

    // One row of the structure, each cell a `cellTag` ("TH" or "TD") element, empty ones too.
    template <typename TextOf, typename FormatOf>
    void drawCells(DrawContext& ctx, const TableGeometry& geometry, double x, double y, const char* cellTag,
        TextOf textOf, FormatOf formatOf, const Color& color) const
    {
        const Tagged row(ctx.structure, "TR");
        const double padding = data_->content().padding;
        for (std::size_t c = 0; c < geometry.columns.size(); ++c) {
            const Tagged cell(ctx.structure, cellTag);
            // Must be the same inner width that the row heights were computed from; a narrower one
            // could wrap a text onto more lines than its row has room for.
            const double inner = std::max(geometry.columns[c] - 2 * padding, 0.0);
            const std::string& utf8 = textOf(c);
            if (!utf8.empty())
                ctx.text->draw(ctx.cr, utf8, formatOf(c), inner, x + padding, y + padding, color);
            x += geometry.columns[c];
        }
    }

    std::shared_ptr<TableData> data_;
    std::size_t begin_;
    std::size_t end_;
};

} // namespace

BlockPtr table(TableContent content)
{
    auto data = std::make_shared<TableData>(std::move(content));
    const std::size_t rows = data->content().rows.size();
    return std::make_shared<TableBlock>(std::move(data), 0, rows);
}

} // namespace pdf
