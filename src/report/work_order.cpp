/*
 * Turns a list of leaks and their repairs into a landscape PDF with a header of totals, a cost
 * chart and a table to sign off. The captions are read from the translations first and travel with
 * the inputs, so the layout code itself looks up no language. `generate` ranks the leaks once
 * through `rows` and hands that same sorted list to the chart and the table, which is why bar 3
 * and table row 3 are the same leak. The ranked rows point into the caller's leaks and the footer
 * reads the caller's labels, so the inputs must stay alive and unchanged until the document is
 * written.
 */
#include "report/work_order.h"

#include <algorithm>

#include <QFileInfo>

#include "l10n/app_localizations.h"
#include "report/report_images.h"
#include "rules/energy_figures.h"
#include "utils/leak_format.h"
#include "utils/log.h"
#include "utils/number_format.h"

using namespace pdf;

WorkOrderLabels workOrderLabels(const AppLocalizations& t)
{
    const auto s = [](const QString& text) { return text.toStdString(); };
    WorkOrderLabels l;
    l.title = s(t.workOrder());
    l.project = s(t.projectName());
    l.customer = s(t.customer());
    l.date = s(t.workOrderDate());
    l.statuses = s(t.workOrderStatuses());
    l.leakCount = s(t.workOrderLeakCount());
    l.losses = s(t.workOrderLosses());
    l.costs = s(t.workOrderCosts());
    l.energy = s(t.workOrderEnergy());
    l.co2 = s(t.workOrderCo2());
    l.noLeaks = s(t.workOrderNoLeaks());
    l.rank = s(t.workOrderRank());
    l.tag = s(t.tag());
    l.location = s(t.location());
    l.group = s(t.group());
    l.grade = s(t.grade());
    l.loss = s(t.workOrderLoss());
    l.cost = s(t.workOrderCost());
    l.cumulative = s(t.workOrderCumulative());
    l.status = s(t.repairStatus());
    l.assignee = s(t.repairAssignee());
    l.dueDate = s(t.repairDueDate());
    l.signOff = s(t.workOrderSignOff());
    l.notes = s(t.notes());
    l.repairNote = s(t.workOrderRepairNote());
    l.leaksFixed = s(t.workOrderLeaksFixed());
    l.leaksListed = s(t.workOrderLeaksListed());
    l.chart = s(t.workOrderChart());
    l.chartTop = s(t.workOrderChartTop());
    l.chartAll = s(t.workOrderChartAll());
    l.chartShare = s(t.workOrderChartShare());
    l.page = s(t.page());
    l.of = s(t.ofof());
    // The position in this list is the numeric value of the status: the table and the header both
    // index it with the cast enum. The order must follow RepairStatus; a swapped pair still
    // compiles and prints wrong names.
    l.statusNames = { s(t.repairOpen()), s(t.repairAssigned()), s(t.repairRepaired()), s(t.repairVerified()),
        s(t.repairDeferred()) };
    return l;
}

namespace WorkOrder {

namespace {

// Landscape: the table has thirteen columns.
constexpr double kMargin = 1.5 * kCm;
constexpr double kTableFont = 8;

// Fills "%1", and "%2" where the pattern has one. The two-value overload replaces both places in
// one pass, so a first value that itself contains "%2" is left as it is; two chained calls would
// fill it. `second` is ignored when the pattern has no "%2".
std::string arg(const std::string& pattern, const std::string& first, const std::string& second = {})
{
    const QString text = QString::fromStdString(pattern);
    return (text.contains("%2") ? text.arg(QString::fromStdString(first), QString::fromStdString(second))
                                : text.arg(QString::fromStdString(first)))
        .toStdString();
}

std::string number(std::size_t value)
{
    return QString::number(static_cast<qulonglong>(value)).toStdString();
}

BlockPtr body(const std::string& text, double size = 10, bool bold = false)
{
    TextStyle style;
    style.size = size;
    style.bold = bold;
    return pdf::text(text, style);
}

BlockPtr heading(const std::string& text, double size, TextRole role)
{
    TextStyle style;
    style.size = size;
    style.bold = true;
    style.role = role;
    return pdf::text(text, style);
}

// "Caption:" in a column of its own, then the value.
BlockPtr line(const std::string& caption, const std::string& value)
{
    return row({ Cell::fixed(5.5 * kCm, body(caption + ":")), Cell::flex(1, body(value)) });
}

// Builds the chart from rows already sorted by `rows`, since the bars are simply the first ones of
// the list. With 25 leaks it draws bars 1 to 20 and the caption gets 20 and 25; with 12 leaks it
// draws all of them and the caption gets 12 alone.
BlockPtr paretoOf(const WorkOrderLabels& l, const Project& project, const std::vector<WorkOrderRow>& rows)
{
    ParetoChart chart;
    chart.title = l.chart;
    const std::size_t shown = std::min(rows.size(), kChartBars);
    // Runs over every row, not just those drawn: the total has to include the leaks without a bar,
    // or the line of shares would reach 100 % at the last bar shown.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Counts a negative cost as 0, as `rows` does, so that the chart's shares and the table's
        // cumulative column agree.
        const double cost = std::max(rows[i].item->leak->calculate_costs, 0.0);
        chart.total += cost;
        if (i < shown) {
            chart.labels.push_back(number(i + 1));
            chart.values.push_back(cost);
        }
    }
    chart.xCaption = shown < rows.size() ? arg(l.chartTop, number(shown), number(rows.size()))
                                         : arg(l.chartAll, number(rows.size()));
    chart.yCaption = arg(l.cost, project.currency_unit);
    chart.shareCaption = l.chartShare;
    chart.height = 6.5 * kCm;
    return paretoChart(std::move(chart));
}

// Header, alignments, widths and the cells of each row are matched by position alone. A column
// added or moved has to change in all four lists at the same place.
BlockPtr tableOf(const WorkOrderLabels& l, const Project& project, const std::vector<WorkOrderRow>& rows)
{
    TableContent content;
    content.header = { l.rank, l.tag, l.location, l.group, l.notes, l.grade, arg(l.loss, project.flow_unit),
        arg(l.cost, project.currency_unit), l.cumulative, l.status, l.assignee, l.dueDate, l.signOff };
    const Align left = Align::Left;
    const Align right = Align::Right;
    content.cellAlign = { right, left, left, left, left, right, right, right, right, left, left, left, left };
    content.headerAlign = content.cellAlign;
    content.fontSize = kTableFont;
    content.padding = 3;
    content.rowLine = Color::rgb(0x9E9E9E);
    // The narrow figures get what their longest value and heading need; the sign-off column room
    // for a signature; the tag its whole width (the fitter matches it on the pipe); the texts
    // share the rest.
    content.columnWidths = { 28, 0, 0, 0, 0, 34, 64, 52, 56, 64, 0, 50, 80 };
    // The second entry is the tag column.
    content.keepWhole = { false, true };
    content.rows.reserve(rows.size());
    for (const WorkOrderRow& r : rows) {
        const Leak& leak = *r.item->leak;
        const LeakRepair& repair = r.item->repair;
        // A copy, as the repair's note is added to it: on a new line after the leak's own note, or
        // at the start when the leak has none, and with its caption either way so the two can be
        // told apart.
        std::string notes = leak.note;
        if (!repair.note.empty())
            notes += (notes.empty() ? "" : "\n") + l.repairNote + ": " + repair.note;
        // A leak without a tag is found by its id, marked as such so nobody looks for it on a tag.
        const std::string tag = leak.tag.empty() ? "(" + leak.id + ")" : leak.tag;
        // The cost cell prints the stored value, so a negative cost shows here although it adds
        // nothing to the cumulative share. A negative share is the mark for "no costs at all" and
        // prints as "-". The last cell stays empty for the signature.
        content.rows.push_back({ number(static_cast<std::size_t>(r.rank)), tag, leak.location, leak.grp, notes,
            std::to_string(leak.leakage_grade), Utils::toFixed(leak.calculate_loss, 2),
            Utils::toFixed(leak.calculate_costs, 0), r.cumulativeShare < 0 ? "-" : Utils::toFixed(r.cumulativeShare, 1),
            l.statusNames[static_cast<std::size_t>(repair.repairStatus())], repair.assignee, repair.due_date, "" });
    }
    return table(std::move(content));
}

} // namespace

// Works in two passes, because a share can only be computed once the total is known. Costs of 100,
// 600 and 300 come out as ranks 1 to 3 with 600, 300 and 100 and cumulative shares of 60, 90 and
// 100. The rows hold pointers into `leaks`, so that vector must outlive the result and must not be
// resized meanwhile; each item needs a leak that is not null.
std::vector<WorkOrderRow> rows(const std::vector<WorkOrderLeak>& leaks)
{
    std::vector<WorkOrderRow> list;
    list.reserve(leaks.size());
    // The share cumulates the quantity the list is sorted by, as the chart's line does: a leak
    // with a negative cost (a bad import) adds nothing to either.
    const auto costOf = [](const WorkOrderRow& row) { return std::max(row.item->leak->calculate_costs, 0.0); };
    double total = 0;
    for (const WorkOrderLeak& item : leaks) {
        // Rank and share are placeholders until the list is sorted.
        list.push_back({ 0, &item, 0 });
        total += costOf(list.back());
    }
    // Compares the stored costs, not the clamped ones, so negative costs end up below those of
    // zero. The stable sort keeps the numbering the same from one run to the next when costs are
    // equal.
    std::stable_sort(list.begin(), list.end(), [](const WorkOrderRow& a, const WorkOrderRow& b) {
        return a.item->leak->calculate_costs > b.item->leak->calculate_costs;
    });
    double running = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        running += costOf(list[i]);
        list[i].rank = static_cast<int>(i + 1);
        // Without any positive cost there is nothing to divide by; -1 can't be mistaken for a real
        // share, which lies between 0 and 100.
        list[i].cumulativeShare = total > 0 ? 100 * running / total : -1;
    }
    return list;
}

int generate(const WorkOrderInputs& in, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const WriteObserver& observer)
{
    const WorkOrderLabels& l = in.labels;
    const Project& p = in.project;
    DocumentSetup setup;
    setup.info.title = l.title + (p.name.empty() ? "" : " – " + p.name);
    setup.info.author = in.company.name;
    setup.info.creator = std::string("QUOR ") + QUOR_VERSION;
    setup.info.language = in.access.language;
    setup.regularFont = assets.regularFont;
    setup.boldFont = assets.boldFont;
    setup.fallbackFonts = assets.fallbackFonts;
    const PaperSize paper = paperSize(in.paper);
    // Width and height change places to turn the sheet to landscape.
    setup.pageWidth = paper.height;
    setup.pageHeight = paper.width;
    setup.margin = kMargin;
    // Checked before the document is built, so an unreadable regular or bold font ends in an error
    // that names the file, with nothing sent to `sink` yet. The fallback fonts are not checked
    // here.
    for (const QString& font : { assets.regularFont, assets.boldFont }) {
        if (!QFileInfo(font).isReadable())
            throw LayoutError("Cannot read the font '" + font.toStdString() + "'");
    }
    Document document(setup);

    // The company's own logo is read out; the default one (the program's mark) is decoration.
    const bool ownLogo = QFileInfo::exists(in.logoPath);
    const ImageSource logo
        = ownLogo ? ReportImages::shared(in.logoPath, "logo") : ReportImages::shared(assets.defaultLogo, "logo");
    std::string logoAlt;
    if (ownLogo && !in.access.logo.empty())
        logoAlt = arg(in.access.logo, in.company.name);

    // The rows point into `in.leaks`, which the caller keeps alive for the whole call.
    const std::vector<WorkOrderRow> sorted = rows(in.leaks);
    double losses = 0;
    double costs = 0;
    double kWh = 0;
    double co2Kg = 0;
    // The losses are summed as they stand and printed with the project's flow unit, so each leak
    // must already have been converted to it.
    for (const WorkOrderLeak& item : in.leaks) {
        losses += item.leak->calculate_loss;
        costs += item.leak->calculate_costs;
        // No repair is passed, as only energy and CO2 are used here and the repair matters just
        // for the payback time.
        const LeakEnergy energy = leakEnergy(*item.leak, p, in.energy, nullptr);
        kWh += energy.kWhPerYear;
        co2Kg += energy.co2KgPerYear;
    }
    // Named after what it lists: "Leaks to repair" only when none of them is repaired yet.
    const bool allFixed = !in.statuses.empty() && std::all_of(in.statuses.begin(), in.statuses.end(), isFixed);
    // Judged by the statuses the leaks were chosen by, not by the leaks themselves. Open and
    // assigned give `leakCount`, repaired and verified give `leaksFixed`, open and repaired give
    // `leaksListed`.
    const bool noneFixed = std::none_of(in.statuses.begin(), in.statuses.end(), isFixed);
    const std::string& tableHeading = noneFixed ? l.leakCount : allFixed ? l.leaksFixed : l.leaksListed;
    std::string statuses;
    for (RepairStatus status : in.statuses)
        statuses += (statuses.empty() ? "" : ", ") + l.statusNames[static_cast<std::size_t>(status)];

    std::vector<BlockPtr> blocks {
        row({ Cell::flex(1, bookmark(l.title, 1, heading(l.title, 18, TextRole::Heading1))),
            Cell::fixed(5 * kCm, image(logo, 30, Align::Right, logoAlt)) }),
        spacer(0.3 * kCm),
        // Side by side, so that the table starts on the first page.
        row({ Cell::flex(1,
                  column({ line(l.project, p.name), line(l.customer, in.customer.name), line(l.date, in.date),
                             line(l.statuses, statuses) },
                      false)),
            Cell::fixed(0.5 * kCm, nullptr),
            Cell::flex(1,
                column({ line(tableHeading, number(in.leaks.size())),
                           line(l.losses, LeakFormat::loss(losses, p.flow_unit)),
                           line(l.costs, LeakFormat::cost(costs, p.currency_unit)), line(l.energy, kWhText(kWh)),
                           line(l.co2, co2Text(co2Kg)) },
                    false)) }),
        spacer(0.3 * kCm),
        rule(),
        spacer(0.3 * kCm),
    };
    // An empty list gets one sentence in place of the chart, the heading with its bookmark, and
    // the table.
    if (sorted.empty()) {
        blocks.push_back(body(l.noLeaks));
    } else {
        blocks.push_back(paretoOf(l, p, sorted));
        blocks.push_back(spacer(0.5 * kCm));
        blocks.push_back(bookmark(tableHeading, 1, heading(tableHeading, 13, TextRole::Heading2)));
        blocks.push_back(spacer(0.2 * kCm));
        blocks.push_back(tableOf(l, p, sorted));
    }

    TextStyle small;
    small.size = 9;
    small.color = Color::rgb(0x616161);
    const BlockPtr header
        = column({ pdf::text(l.title + " – " + p.name + " – " + in.date, small), spacer(0.2 * kCm) }, false);
    // Gets the page number and the page count from the engine. It holds a reference to the labels,
    // which stay valid because the document is written before this function returns.
    const FooterMaker footer = [&l](int page, int pages) {
        TextStyle style;
        style.size = 9;
        style.align = Align::Right;
        return column(
            { spacer(0.3 * kCm),
                pdf::text(l.page + " " + std::to_string(page) + " " + l.of + " " + std::to_string(pages), style) },
            false);
    };
    document.addGroup({ column(blocks), header, footer });
    // What the engine has to leave out of the PDF goes to the application's log.
    WriteObserver watched = observer;
    // Applies only when the caller set no warning handler; one that is set is kept and the log
    // gets nothing from here. The copy is needed because `observer` is const.
    if (!watched.warning)
        watched.warning = [](const std::string& message) { Log::line(message); };
    return document.write(sink, watched);
}

} // namespace WorkOrder
