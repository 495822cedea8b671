/*
 * Draws pie, bar and Pareto charts as blocks of the height their data asks for. The constructors
 * complete the data, writing an alternative text where none was given, and for the Pareto chart
 * also the running shares and the axis steps. Each draw opens a tagged figure, puts the title on
 * top, measures the texts around the plot, and gives the space left over to the plot itself. If no
 * space is left, it stops after the title. None of the charts overrides split, so a chart is kept
 * whole on one page.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include <QString>

#include <cairo.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

constexpr double kTitleSize = 12;
constexpr double kTitleGap = 5;   // between a chart's title and its drawing
constexpr double kLabelSize = 10; // legends, axis labels and captions
const Color kText {};

const TextFormat kTitle { kTitleSize, true, Align::Center, 0 };

// Strokes centred on the coordinates, so half of the width lies on either side of them.
void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width, const Color& color)
{
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Draws the title across the top; gives where the chart below it starts.
double drawTitle(DrawContext& ctx, const std::string& title, double x, double y, double width)
{
    // Without a title there is no gap either, and the chart starts at y itself.
    if (title.empty())
        return y;
    const LayoutPtr layout = ctx.text->layout(title, kTitle, width);
    ctx.text->draw(ctx.cr, layout.get(), x, y, kText);
    // With y at 100 and a title 15 high, the chart starts at 120. A title that wraps takes its
    // extra lines from the plot, since the chart's height is fixed.
    return y + ctx.text->extent(layout.get()).height + kTitleGap;
}

// The title, then each item: what a reader hears in place of a chart.
std::string altText(const std::string& title, const std::vector<std::string>& items)
{
    std::string alt = title;
    bool first = true;
    for (std::string item : items) {
        // A label may be broken over lines for the drawing; in running text the break becomes a
        // space.
        std::replace(item.begin(), item.end(), '\n', ' ');
        if (item.empty())
            continue;
        // The title "Costs" with the items "A", "" and "B" gives "Costs: A, B"; without a title it
        // is "A, B". Empty items are skipped before this point, so they leave no stray comma.
        alt += first ? (alt.empty() ? "" : ": ") : ", ";
        alt += item;
        first = false;
    }
    return alt;
}

// Works out the legends' sizes first, then the largest circle that leaves them room, and only then
// draws slices and legends.
class PieBlock final : public Block {
public:
    explicit PieBlock(PieChart chart)
        : chart_(std::move(chart))
    {
        // A text supplied with the chart wins. The one made here names the title and legends,
        // without the values.
        if (chart_.alt.empty()) {
            std::vector<std::string> legends;
            for (const PieSlice& slice : chart_.slices)
                legends.push_back(slice.legend);
            chart_.alt = altText(chart_.title, legends);
        }
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        // Stays open until draw returns, early returns included, so the title and the whole
        // drawing belong to the figure.
        const TaggedFigure figure(ctx.structure, chart_.alt);
        const double bottom = y + chart_.height;
        const double top = drawTitle(ctx, chart_.title, x, y, width);
        const double areaHeight = bottom - top;
        double total = 0;
        // Negative values count as 0 here and in both loops over the slices; the three have to
        // agree for the sweeps to add up to a full circle.
        for (const PieSlice& slice : chart_.slices)
            total += std::max(slice.value, 0.0);
        // Nothing to share out or no space: only the title is shown. This also keeps the total
        // from being a zero divisor below.
        if (areaHeight <= 0 || width <= 0 || total <= 0)
            return;

        // The direction and the offset of a legend don't depend on the radius, so they can be
        // settled before the radius is known.
        struct Legend {
            LayoutPtr layout;
            Extent size;
            double cos = 0;
            double sin = 0;
            double dx = 0; // from the legend's point to its box's top-left corner
            double dy = 0;
        };
        std::vector<Legend> legends;
        const TextFormat legendFormat { kLabelSize, false, Align::Center, 0 };
        // Slices run clockwise from 12 o'clock (cairo's angles grow clockwise, y pointing down).
        double angle = -std::numbers::pi / 2;
        for (const PieSlice& slice : chart_.slices) {
            // Values of 1 and 3 sweep 90 and 270 degrees. The first runs from -90 to 0 with its
            // middle at -45, towards the upper right; the second has its middle at 135, towards
            // the lower left.
            const double sweep = 2 * std::numbers::pi * std::max(slice.value, 0.0) / total;
            const double middle = angle + sweep / 2;
            angle += sweep;
            // The angle has already moved on, so a slice without a legend still keeps its place
            // and shifts no other legend.
            if (slice.legend.empty() || sweep <= 0)
                continue;
            Legend legend;
            legend.layout = ctx.text->layout(slice.legend, legendFormat, -1);
            legend.size = ctx.text->extent(legend.layout.get());
            legend.cos = std::cos(middle);
            legend.sin = std::sin(middle);
            if (chart_.legendCentred) {
                // The box is centred on the legend's point.
                legend.dx = -legend.size.width / 2;
                legend.dy = -legend.size.height / 2;
            } else {
                // Leaning away from the circle: beginning at the point on the right side, ending
                // there on the left, above it at the top and below it at the bottom.
                constexpr double kVertical = 0.05;
                // Within 0.05 of the vertical the box is centred sideways, so a legend at the very
                // top or bottom doesn't jump to one side.
                legend.dx = legend.cos > kVertical ? 0
                    : legend.cos < -kVertical      ? -legend.size.width
                                                   : -legend.size.width / 2;
                // Slides with the direction: at the top, where sin is -1, the box lies wholly
                // above its point, at the side it is centred on it, at the bottom it hangs wholly
                // below.
                legend.dy = -legend.size.height * (1 - legend.sin) / 2;
            }
            legends.push_back(std::move(legend));
        }

        const double cx = x + width / 2;
        const double cy = top + areaHeight / 2;
        const double distance = chart_.legendDistance;
        // The circle fills the height, made smaller (to half at most) where a legend would
        // otherwise leave the chart's box.
        const double largest = std::min(width, areaHeight) / 2;
        double radius = largest;
        // Each legend limits the radius by the sides it leans towards. Its left edge is cx +
        // (radius + distance) * cos + dx and may not pass x, which solved for the radius gives the
        // first line. With x 0, cx 100, dx -40, cos -1 and a distance of 10 the radius may be 50
        // at most. The sign tests also keep cos and sin from being zero divisors.
        for (const Legend& l : legends) {
            if (l.cos < 0)
                radius = std::min(radius, (cx + l.dx - x) / -l.cos - distance);
            if (l.cos > 0)
                radius = std::min(radius, (x + width - cx - l.dx - l.size.width) / l.cos - distance);
            if (l.sin < 0)
                radius = std::min(radius, (cy + l.dy - top) / -l.sin - distance);
            if (l.sin > 0)
                radius = std::min(radius, (bottom - cy - l.dy - l.size.height) / l.sin - distance);
        }
        // Long legends would otherwise shrink the circle to nothing, or to a negative radius.
        // Where this lower bound takes effect the legends may no longer fit, and the clamping
        // below pulls them back in, possibly over the circle.
        radius = std::max(radius, largest / 2);

        cairo_t* cr = ctx.cr;
        // Starts again at the top and repeats the sweeps of the first pass, so that the slices lie
        // where their legends were placed.
        angle = -std::numbers::pi / 2;
        for (const PieSlice& slice : chart_.slices) {
            const double sweep = 2 * std::numbers::pi * std::max(slice.value, 0.0) / total;
            if (sweep <= 0)
                continue;
            cairo_set_source_rgb(cr, slice.color.r, slice.color.g, slice.color.b);
            cairo_move_to(cr, cx, cy);
            // The arc first draws a line from the centre to its start, and closing the path brings
            // it back, which makes the wedge.
            cairo_arc(cr, cx, cy, radius, angle, angle + sweep);
            cairo_close_path(cr);
            cairo_fill(cr);
            angle += sweep;
        }

        for (const Legend& l : legends) {
            const double px = cx + (radius + distance) * l.cos + l.dx;
            const double py = cy + (radius + distance) * l.sin + l.dy;
            // Kept within the chart's box, so that no legend leaves the page.
            const double lx = std::clamp(px, x, std::max(x, x + width - l.size.width));
            // clamp needs an upper bound no lower than its lower one. For a legend higher than the
            // area the bound becomes top, and the legend starts there.
            const double ly = std::clamp(py, top, std::max(top, bottom - l.size.height));
            ctx.text->draw(cr, l.layout.get(), lx, ly, kText);
        }
    }

    std::string describe() const override { return "the pie chart \"" + shortened(chart_.title) + "\""; }

protected:
    // Fixed by the data whatever the width; a negative height counts as 0.
    double computeHeight(TextEngine&, double) const override { return std::max(chart_.height, 0.0); }

private:
    PieChart chart_;
};

// Whole numbers have no decimals; others have two at most, without trailing zeros: 2.5 gives "2.5"
// and 10.001 gives "10". The tolerance lets a value that is whole but for rounding errors count as
// whole.
std::string axisLabel(double value)
{
    if (std::abs(value - std::round(value)) < 1e-9)
        return QString::number(static_cast<qlonglong>(std::llround(value))).toStdString();
    QString text = QString::number(value, 'f', 2);
    // Always stops at the decimal point at the latest, so the zeros of a number such as 10 are
    // kept.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text.toStdString();
}

// Bars over a value axis, with the bars' labels wrapped to their slots. Values and labels are
// matched by index, and their counts may differ.
class BarBlock final : public Block {
public:
    explicit BarBlock(BarChart chart)
        : chart_(std::move(chart))
    {
        if (chart_.alt.empty()) {
            std::vector<std::string> bars;
            // Gives "A = 3" for a bar with a label and just "3" for one without.
            for (std::size_t i = 0; i < chart_.values.size(); ++i)
                bars.push_back((i < chart_.labels.size() ? chart_.labels[i] + " = " : std::string())
                    + axisLabel(chart_.values[i]));
            chart_.alt = altText(chart_.title, bars);
        }
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        const TaggedFigure figure(ctx.structure, chart_.alt);
        constexpr double kLabelGap = 3;    // between the bars' baseline and their labels
        constexpr double kAxisGap = 4;     // between the axis labels and the axis
        constexpr double kCaptionGap = 5;  // above the x caption, right of the y caption
        constexpr double kCaptionTop = 10; // above the y caption
        constexpr double kBarShare = 0.6;  // of a bar's slot
        const Color axisColor = Color::rgb(0x616161);
        const Color divisionColor = Color::rgb(0xBDBDBD);
        TextEngine& text = *ctx.text;
        cairo_t* cr = ctx.cr;

        const double bottom = y + chart_.height;
        const double top = drawTitle(ctx, chart_.title, x, y, width);

        const TextFormat centred { kLabelSize, false, Align::Center, 0 };
        const TextFormat barLabel { kLabelSize, false, Align::Center, 2 };
        const TextFormat axisFormat { kLabelSize, false, Align::Right, 0 };
        double axisLabelWidth = 0;
        const double lineHeight = text.natural("0", axisFormat).height;
        // The widest axis label sets the column to the left of the axis; the labels are then set
        // flush right against it.
        for (double value : chart_.axisValues)
            axisLabelWidth = std::max(axisLabelWidth, text.natural(axisLabel(value), axisFormat).width);

        double largest = 0;
        for (double value : chart_.axisValues)
            largest = std::max(largest, value);
        // The axis values decide the scale. The bars' own values are used only when no axis value
        // is above 0.
        if (largest <= 0) {
            for (double value : chart_.values)
                largest = std::max(largest, value);
        }
        // Bars that are all zero still need a scale to be divided by.
        if (largest <= 0)
            largest = 1;

        const double captionTop
            = chart_.xCaption.empty() ? bottom : bottom - text.height(chart_.xCaption, centred, width);
        const double chartBottom = chart_.xCaption.empty() ? bottom : captionTop - kCaptionGap;
        const double plotTop = top + lineHeight / 2; // room for the top axis label
        const std::size_t bars = chart_.values.size();

        // The y caption's thickness decides the plot's width, which decides how the bar labels
        // wrap, which decides the plot's height, along which the y caption wraps: settled in
        // a few rounds.
        double captionThickness = chart_.yCaption.empty() ? 0 : text.natural(chart_.yCaption, centred).height;
        double left = 0, right = 0, slot = 0, plotBottom = 0, captionLength = 0;
        // With x 0, a width of 300, a caption 12 thick and axis labels 20 wide, left is 12 + 5 +
        // 20 + 4 = 41 and right 298; four bars then get slots of 64.25. The number of rounds is
        // limited because the sizes depend on each other and could keep alternating.
        for (int round = 0; round < 3; ++round) {
            left = x + (captionThickness > 0 ? captionThickness + kCaptionGap : 0) + axisLabelWidth + kAxisGap;
            right = x + width - 2;
            slot = bars > 0 ? (right - left) / static_cast<double>(bars) : 0;
            double labelHeight = 0;
            for (const std::string& label : chart_.labels)
                labelHeight = std::max(labelHeight, text.height(label, barLabel, std::max(slot - 2, 1.0)));
            plotBottom = chartBottom - (labelHeight > 0 ? labelHeight + kLabelGap : 0);
            // At least 1, so that the caption gets a positive width to wrap in even if the plot
            // has no height left.
            captionLength = std::max(plotBottom - plotTop - kCaptionTop, 1.0);
            const double thickness = chart_.yCaption.empty() ? 0 : text.height(chart_.yCaption, centred, captionLength);
            // The thickness this round was laid out with has come out again, so another round
            // would change nothing.
            if (thickness == captionThickness)
                break;
            captionThickness = thickness;
        }
        const double plotHeight = plotBottom - plotTop;
        if (plotHeight <= 0 || right <= left)
            return;

        // Drawn before the bars, which then cover the division lines. Axis values outside the
        // scale are left out, as they would fall outside the plot.
        for (double value : chart_.axisValues) {
            if (value < 0 || value > largest)
                continue;
            // y grows downwards, so heights are taken off the baseline: 25 on a scale to 100, in a
            // plot 200 high ending at 300, lies at 250.
            const double at = plotBottom - value / largest * plotHeight;
            line(cr, left, at, right, at, 0.3, divisionColor);
            text.draw(cr, axisLabel(value), axisFormat, axisLabelWidth, left - kAxisGap - axisLabelWidth,
                at - lineHeight / 2, kText);
        }
        for (std::size_t i = 0; i < bars; ++i) {
            // A bar beyond the scale stops at the top of the plot: 120 on an axis to 100 is drawn
            // as 100. Its alternative text still has the real value.
            const double value = std::clamp(chart_.values[i], 0.0, largest);
            const double height = value / largest * plotHeight;
            // A slot of 50 holds a bar of 30 with 10 free on either side.
            const double barWidth = slot * kBarShare;
            fillRect(cr, left + slot * static_cast<double>(i) + (slot - barWidth) / 2, plotBottom - height, barWidth,
                height, chart_.barColor);
            if (i < chart_.labels.size())
                text.draw(cr, chart_.labels[i], barLabel, std::max(slot - 2, 1.0),
                    left + slot * static_cast<double>(i) + 1, plotBottom + kLabelGap, kText);
        }
        // The axes come after the bars, so the baseline isn't covered by their feet.
        line(cr, left, plotTop, left, plotBottom, 0.8, axisColor);
        line(cr, left, plotBottom, right, plotBottom, 0.8, axisColor);

        if (!chart_.xCaption.empty())
            text.draw(cr, chart_.xCaption, centred, right - left, left, captionTop, kText);
        if (!chart_.yCaption.empty()) {
            // Turned a quarter turn to the left: it reads from the bottom up, centred along the
            // plot below its top space.
            cairo_save(cr);
            // After the turn the text's x runs up the page and its y to the right. The origin at
            // the lower left corner therefore makes captionLength reach upwards from the baseline,
            // while the lines stack from x towards the axis labels.
            cairo_translate(cr, x, plotBottom);
            cairo_rotate(cr, -std::numbers::pi / 2);
            text.draw(cr, chart_.yCaption, centred, captionLength, 0, 0, kText);
            cairo_restore(cr);
        }
    }

    std::string describe() const override { return "the bar chart \"" + shortened(chart_.title) + "\""; }

protected:
    double computeHeight(TextEngine&, double) const override { return std::max(chart_.height, 0.0); }

private:
    BarChart chart_;
};

// From 0 to at least `largest` in four or five steps of 1, 2, 2.5 or 5 times a power of ten.
std::vector<double> roundSteps(double largest)
{
    // Written as a negation so that a NaN, which fails every comparison, ends up here too.
    // Infinity would never be reached by the steps below.
    if (!(largest > 0) || !std::isfinite(largest))
        return { 0, 1 };
    // For 70 the rough step is 17.5 and the power 10. The factor 1 gives 10, too small, and 2
    // gives 20, so the result is 0, 20, 40, 60, 80.
    const double rough = largest / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stays in force when the rough step is above 5 times the power: 75 is more than 50, so the
    // step is 100.
    double step = 10 * power;
    for (double factor : { 1.0, 2.0, 2.5, 5.0 }) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    std::vector<double> steps;
    // Each step is multiplied out rather than added to the last, so rounding errors don't pile up.
    // The test for empty puts the 0 in first.
    for (int i = 0; steps.empty() || steps.back() < largest; ++i)
        steps.push_back(step * i);
    return steps;
}

std::string percentLabel(double share)
{
    return QString::number(static_cast<qlonglong>(std::llround(share))).toStdString() + "%";
}

// Bars on a left axis of values, with a line of their running share on a right axis from 0 to 100
// percent. The constructor prepares the values so that draw can use them without further checks.
class ParetoBlock final : public Block {
public:
    explicit ParetoBlock(ParetoChart chart)
        : chart_(std::move(chart))
    {
        double sum = 0;
        // Changed in place, ahead of everything that uses them. Without negative or non-finite
        // values the running share can't fall and the sum remains meaningful.
        for (double& value : chart_.values) {
            value = std::isfinite(value) ? std::max(value, 0.0) : 0.0;
            sum += value;
        }
        // A total below the sum, or one that is NaN, is replaced by the sum, which keeps the
        // shares within 100 percent. A larger total is kept: values of 50 and 30 with a total of
        // 100 give the shares 50 and 80, and the line ends at 80.
        if (!(chart_.total >= sum))
            chart_.total = sum;
        double running = 0;
        for (double value : chart_.values) {
            running += value;
            shares_.push_back(chart_.total > 0 ? 100 * running / chart_.total : 0);
        }
        // Axis steps supplied with the chart are kept. Without any values the largest is taken as
        // 0, which yields the steps 0 and 1.
        if (chart_.axisValues.empty())
            chart_.axisValues
                = roundSteps(chart_.values.empty() ? 0 : *std::max_element(chart_.values.begin(), chart_.values.end()));
        if (chart_.alt.empty()) {
            std::vector<std::string> bars;
            for (std::size_t i = 0; i < chart_.values.size(); ++i)
                bars.push_back((i < chart_.labels.size() ? chart_.labels[i] + " = " : std::string())
                    + axisLabel(chart_.values[i]) + " (" + percentLabel(shares_[i]) + ")");
            // The shares have to be filled by now, because each bar's text quotes its own, as in
            // "A = 50 (50%)".
            chart_.alt = altText(chart_.title, bars);
        }
    }

    void draw(DrawContext& ctx, double x, double y, double width) const override
    {
        const TaggedFigure figure(ctx.structure, chart_.alt);
        constexpr double kLabelGap = 3;   // between the bars' baseline and their labels
        constexpr double kAxisGap = 4;    // between the axis labels and the axes
        constexpr double kCaptionGap = 5; // above the x caption, beside the turned captions
        constexpr double kBarShare = 0.6; // of a bar's slot
        constexpr double kDotRadius = 2;  // of the line's points
        const Color axisColor = Color::rgb(0x616161);
        const Color divisionColor = Color::rgb(0xBDBDBD);
        TextEngine& text = *ctx.text;
        cairo_t* cr = ctx.cr;

        const double bottom = y + chart_.height;
        const double top = drawTitle(ctx, chart_.title, x, y, width);

        const TextFormat centred { kLabelSize, false, Align::Center, 0 };
        const TextFormat barLabel { kLabelSize, false, Align::Center, 2 };
        const TextFormat leftAxis { kLabelSize, false, Align::Right, 0 };
        const TextFormat rightAxis { kLabelSize, false, Align::Left, 0 };
        const std::vector<double> shareSteps { 0, 25, 50, 75, 100 };
        const double lineHeight = text.natural("0", leftAxis).height;
        double leftLabels = 0;
        for (double value : chart_.axisValues)
            leftLabels = std::max(leftLabels, text.natural(axisLabel(value), leftAxis).width);
        // Measured on "100%", the longest of the labels on this axis.
        const double rightLabels = text.natural(percentLabel(100), rightAxis).width;
        double largest = 0;
        for (double value : chart_.axisValues)
            largest = std::max(largest, value);
        // The values count as well as the axis steps, unlike in the bar chart, so a bar higher
        // than the last step raises the scale and isn't cut off.
        for (double value : chart_.values)
            largest = std::max(largest, value);
        if (largest <= 0)
            largest = 1;

        const double captionTop
            = chart_.xCaption.empty() ? bottom : bottom - text.height(chart_.xCaption, centred, width);
        const double chartBottom = chart_.xCaption.empty() ? bottom : captionTop - kCaptionGap;
        const double plotTop = top + lineHeight / 2; // room for the top axis labels
        // The turned captions are one line each, across the plot's height.
        const double yThickness = chart_.yCaption.empty() ? 0 : text.natural(chart_.yCaption, centred).height;
        const double shareThickness
            = chart_.shareCaption.empty() ? 0 : text.natural(chart_.shareCaption, centred).height;
        // The space is taken from both sides. With x 0, a width of 400, captions 12 thick, and
        // labels 20 wide on the left and 28 on the right, the plot runs from 12 + 5 + 20 + 4 = 41
        // to 400 - 17 - 28 - 4 = 351.
        const double left = x + (yThickness > 0 ? yThickness + kCaptionGap : 0) + leftLabels + kAxisGap;
        const double right
            = x + width - (shareThickness > 0 ? shareThickness + kCaptionGap : 0) - rightLabels - kAxisGap;
        const std::size_t bars = chart_.values.size();
        const double slot = bars > 0 ? (right - left) / static_cast<double>(bars) : 0;
        double labelHeight = 0;
        for (const std::string& label : chart_.labels)
            labelHeight = std::max(labelHeight, text.height(label, barLabel, std::max(slot - 2, 1.0)));
        // Space for the labels is taken only if there are any; otherwise the baseline sits at the
        // bottom of the chart area.
        const double plotBottom = chartBottom - (labelHeight > 0 ? labelHeight + kLabelGap : 0);
        const double plotHeight = plotBottom - plotTop;
        if (plotHeight <= 0 || right <= left)
            return;

        // Only the left axis has division lines. The shares on the right are spread over the same
        // height on their own scale, so their labels need not meet these lines.
        for (double value : chart_.axisValues) {
            if (value < 0 || value > largest)
                continue;
            const double at = plotBottom - value / largest * plotHeight;
            line(cr, left, at, right, at, 0.3, divisionColor);
            text.draw(
                cr, axisLabel(value), leftAxis, leftLabels, left - kAxisGap - leftLabels, at - lineHeight / 2, kText);
        }
        for (double share : shareSteps) {
            const double at = plotBottom - share / 100 * plotHeight;
            text.draw(cr, percentLabel(share), rightAxis, rightLabels, right + kAxisGap, at - lineHeight / 2, kText);
        }
        for (std::size_t i = 0; i < bars; ++i) {
            // No lower bound is needed here, since the constructor left no negative values.
            const double height = std::min(chart_.values[i], largest) / largest * plotHeight;
            const double barWidth = slot * kBarShare;
            fillRect(cr, left + slot * static_cast<double>(i) + (slot - barWidth) / 2, plotBottom - height, barWidth,
                height, chart_.barColor);
            if (i < chart_.labels.size())
                text.draw(cr, chart_.labels[i], barLabel, std::max(slot - 2, 1.0),
                    left + slot * static_cast<double>(i) + 1, plotBottom + kLabelGap, kText);
        }
        line(cr, left, plotTop, left, plotBottom, 0.8, axisColor);
        line(cr, right, plotTop, right, plotBottom, 0.8, axisColor);
        line(cr, left, plotBottom, right, plotBottom, 0.8, axisColor);

        // The running share through the middle of each bar's slot.
        if (bars > 0) {
            // Half a slot in, which is also the middle of the bar: with left at 41 and slots of 50
            // the points lie at 66, 116 and so on.
            const auto pointX = [&](std::size_t i) { return left + slot * (static_cast<double>(i) + 0.5); };
            // Rounding in the running sum may bring the last share slightly above 100; it must not
            // rise above the plot.
            const auto pointY
                = [&](std::size_t i) { return plotBottom - std::min(shares_[i], 100.0) / 100 * plotHeight; };
            cairo_set_source_rgb(cr, chart_.lineColor.r, chart_.lineColor.g, chart_.lineColor.b);
            cairo_set_line_width(cr, 1.5);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_move_to(cr, pointX(0), pointY(0));
            for (std::size_t i = 1; i < bars; ++i)
                cairo_line_to(cr, pointX(i), pointY(i));
            // With a single bar the path has no segment and nothing is stroked; the dot below
            // still marks the share.
            cairo_stroke(cr);
            for (std::size_t i = 0; i < bars; ++i) {
                // Without a new sub-path cairo would join each dot to the one before by a line,
                // and the fill would cover the areas between them.
                cairo_new_sub_path(cr);
                cairo_arc(cr, pointX(i), pointY(i), kDotRadius, 0, 2 * std::numbers::pi);
            }
            cairo_fill(cr);
        }

        if (!chart_.xCaption.empty())
            text.draw(cr, chart_.xCaption, centred, right - left, left, captionTop, kText);
        // Both turned a quarter turn to the left, reading from the bottom up along the plot.
        for (const auto& [caption, at] :
            { std::pair { &chart_.yCaption, x }, std::pair { &chart_.shareCaption, x + width - shareThickness } }) {
            if (caption->empty())
                continue;
            cairo_save(cr);
            // The first caption starts at the chart's left edge, the second its own thickness
            // before the right edge. After the turn their lines stack to the right, so both stay
            // inside the box.
            cairo_translate(cr, at, plotBottom);
            cairo_rotate(cr, -std::numbers::pi / 2);
            text.draw(cr, *caption, centred, plotHeight, 0, 0, kText);
            cairo_restore(cr);
        }
    }

    std::string describe() const override { return "the Pareto chart \"" + shortened(chart_.title) + "\""; }

protected:
    double computeHeight(TextEngine&, double) const override { return std::max(chart_.height, 0.0); }

private:
    ParetoChart chart_;
    std::vector<double> shares_; // per bar, in percent
};

} // namespace

BlockPtr pieChart(PieChart chart)
{
    return std::make_shared<PieBlock>(std::move(chart));
}

BlockPtr barChart(BarChart chart)
{
    return std::make_shared<BarBlock>(std::move(chart));
}

// Bars are drawn in the order given and nothing here sorts them; a caller that wants the largest
// first has to pass values and labels in that order.
BlockPtr paretoChart(ParetoChart chart)
{
    return std::make_shared<ParetoBlock>(std::move(chart));
}

} // namespace pdf
