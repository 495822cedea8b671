#include "report/pdf_quor_api.h"

#include <QFileInfo>

#include "report/leak_statistics.h"
#include "report/report_images.h"
#include "utils/assets.h"
#include "utils/dates.h"
#include "utils/log.h"
#include "utils/number_format.h"

using namespace pdf;

ReportAssets ReportAssets::packaged()
{
    ReportAssets assets { Assets::path("fonts/NotoSansSC-Regular.ttf"), Assets::path("fonts/NotoSansSC-Bold.ttf"),
        Assets::path("images/Logo_default_white.png"), Assets::path("images/defaultPic.png") };
    if (const QString symbols = pdf::systemFontFile("Symbola"); !symbols.isEmpty())
        assets.fallbackFonts.push_back(symbols);
    return assets;
}

namespace PdfQuorApi {

namespace {

// The body text: 12 pt, black, regular, left-aligned.
BlockPtr body(const std::string& text, Align align = Align::Left)
{
    TextStyle style;
    style.align = align;
    return pdf::text(text, style);
}

BlockPtr bold(const std::string& text, double size = 12)
{
    TextStyle style;
    style.size = size;
    style.bold = true;
    return pdf::text(text, style);
}

// An empty cell holds a single space.
BlockPtr empty()
{
    return body(" ");
}

// Keeps the first ten characters of the formatted time, which cuts off what follows the date. A
// value that can't be parsed is printed as it stands, so one bad timestamp doesn't cost the user
// the report.
std::string date(const std::string& seconds)
{
    try {
        return Utils::formatDateFromSecondFromEpoch(seconds).substr(0, 10);
    } catch (const FormatError&) {
        return seconds;
    }
}

// The charts are sized for A4. Letter is 50 pt shorter: there the grade page's two charts give up
// those 50 pt between them, so that the page keeps its table (six grades at most) and both charts as
// on A4, rather than leaving the bar chart alone on the next; the other pies shrink alike.
constexpr double kGradeChartsHeight = (7.5 + 7) * kCm;

double chartScale(Paper paper)
{
    if (paper == Paper::A4)
        return 1;
    const double shorter = paperSize(Paper::A4).height - paperSize(paper).height;
    return 1 - shorter / kGradeChartsHeight;
}

// The sub-heading of a statistics page: bold 12 pt with its space above and below.
BlockPtr subHeading(const std::string& text, double above, double below)
{
    std::vector<BlockPtr> blocks;
    // The grade page passes 0 here and so starts without a spacer.
    if (above > 0)
        blocks.push_back(spacer(above));
    TextStyle style;
    style.bold = true;
    style.role = TextRole::Heading3;
    blocks.push_back(pdf::text(text, style));
    blocks.push_back(spacer(below));
    return column(blocks, false);
}

// One table per twenty rows, each with its own header: a long list continues in further tables
// rather than dropping the rows past the hundredth.
std::vector<BlockPtr> statisticsTables(
    const Statistics& stats, const std::string& keyCaption, const ReportLabels& labels, const Project& project)
{
    std::vector<BlockPtr> blocks;
    const auto tables = ::statisticsTables(stats.rows);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        TableContent content;
        content.header = { keyCaption, labels.numberOfLeaks, labels.leakLosses + "(" + project.flow_unit + ")",
            labels.leakCosts + "(" + project.currency_unit + ")" };
        content.headerAlign = { Align::Left, Align::Center, Align::Center, Align::Center };
        content.cellAlign = { Align::Left, Align::Right, Align::Right, Align::Right };
        for (const StatisticsRow& row : tables[t])
            content.rows.push_back(
                { row.caption, std::to_string(row.count), Utils::toFixed(row.loss, 2), Utils::toFixed(row.cost, 0) });
        if (t > 0)
            blocks.push_back(spacer(0.3 * kCm));
        blocks.push_back(table(std::move(content)));
    }
    return blocks;
}

// Call this only with a total loss other than zero, because each slice's percent is divided by it.
// Both page builders check that first.
BlockPtr lossPie(const Statistics& stats, const std::string& title, double height, double legendDistance, bool centred)
{
    PieChart chart;
    chart.title = title;
    chart.height = height;
    chart.legendDistance = legendDistance;
    chart.legendCentred = centred;
    for (std::size_t i = 0; i < stats.rows.size(); ++i) {
        const StatisticsRow& row = stats.rows[i];
        // The fraction is dropped before the comparison, so a label appears from 6 percent on: 5.9
        // becomes 5 and stays blank, 7.5 becomes 7 and reads "7%" under the caption. Small slices
        // keep their colour and place but carry no text, which would not fit them.
        const int percent = wholePercent(row.loss, stats.totalLoss);
        chart.slices.push_back({ row.loss, Color::rgb(chartColor(i)),
            percent > 5 ? row.caption + "\n" + std::to_string(percent) + "%" : std::string() });
    }
    return pieChart(std::move(chart));
}

// What a statistics page groups the leaks by when that is a text of theirs, and the captions of
// its heading, of its table's first column and of its pie chart's title.
struct TextGrouping {
    Statistics (*statistics)(const std::vector<std::shared_ptr<Leak>>& leaks);
    std::string ReportLabels::*heading;
    std::string ReportLabels::*column;
    std::string ReportLabels::*pieTitle;
};

const TextGrouping kByLocation { statisticsByLocation, &ReportLabels::locationStatistics, &ReportLabels::location,
    &ReportLabels::leakLossesByLocation };
const TextGrouping kByGroup { statisticsByGroup, &ReportLabels::groupStatistics, &ReportLabels::group,
    &ReportLabels::leakLossesByGroup };

BlockPtr statisticsPage(const ReportInputs& in, const TextGrouping& by)
{
    const ReportLabels& l = in.labels;
    const Statistics stats = by.statistics(in.leaks);
    std::vector<BlockPtr> blocks { bookmark(l.*by.heading, 1, subHeading(l.*by.heading, 0.3 * kCm, 0.1 * kCm)) };
    for (BlockPtr& t : statisticsTables(stats, l.*by.column, l, in.project))
        blocks.push_back(std::move(t));
    blocks.push_back(spacer(1 * kCm));
    if (stats.totalLoss != 0)
        blocks.push_back(lossPie(stats, l.*by.pieTitle, 10 * kCm * chartScale(in.paper), 20, false));
    return column(blocks);
}

BlockPtr gradePage(const ReportInputs& in)
{
    const ReportLabels& l = in.labels;
    const Statistics stats = statisticsByGrade(in.leaks, l.level);
    std::vector<BlockPtr> blocks { bookmark(
        l.leakGradeStatistics, 1, subHeading(l.leakGradeStatistics, 0, 0.05 * kCm)) };
    for (BlockPtr& t : statisticsTables(stats, l.gradeLevel, l, in.project))
        blocks.push_back(std::move(t));
    blocks.push_back(spacer(0.5 * kCm));
    if (stats.totalLoss != 0)
        blocks.push_back(lossPie(stats, l.leakLossesByGrade, 7.5 * kCm * chartScale(in.paper), 30, true));
    blocks.push_back(spacer(1 * kCm));
    BarChart bars;
    bars.title = l.leakNumbersByGrade;
    for (const StatisticsRow& row : stats.rows) {
        bars.labels.push_back(row.caption);
        bars.values.push_back(static_cast<double>(row.count));
    }
    bars.axisValues = { 0, static_cast<double>(stats.largestCount) };
    bars.xCaption = l.leakGrade;
    bars.yCaption = l.numberOfLeaks;
    bars.height = 7 * kCm * chartScale(in.paper);
    blocks.push_back(barChart(std::move(bars)));
    return column(blocks);
}

BlockPtr frontSection(const ReportInputs& in, const ImageSource& logo, const std::string& logoAlt)
{
    const ReportLabels& l = in.labels;
    const Project& p = in.project;
    const Customer& c = in.customer;
    const ServiceCompany& s = in.company;
    const std::string indent = "    ";
    std::vector<BlockPtr> blocks {
        bookmark(l.leakReport, 1, buildCustomHeader(l.leakReport, 16)),
        spacer(1 * kCm),
        image(logo, 60, Align::Right, logoAlt),
        spacer(0.5 * kCm),
        spacer(1.5 * kCm),
        buildCustomHeader(l.projectInfo, 14),
        buildText(l.projectName + ": ", 100, p.name),
        buildText(l.customer + ": ", 100, c.name),
        buildText(l.address + ": ", 100, c.address1),
        buildText(indent, 100, c.address2),
        buildText(indent, 100, c.zip + " " + c.city),
        buildText(indent, 100, c.country),
        buildText(l.startDate + ": ", 100, date(p.create_at)),
        buildText(l.endDate + ": ", 100, date(p.update_at)),
        rule(),
        buildCustomHeader(l.serviceCompany, 14),
        buildText(l.name + ":", 100, s.name),
        buildText(l.address + ":", 100, s.address1),
        buildText(indent, 100, s.address2),
        buildText(indent, 100, s.zip + " " + s.city),
        buildText(indent, 100, s.country),
        buildText(l.contact + ":", 100, s.contact_email),
        buildText("       ", 100, s.contact_phone),
        rule(),
        buildCustomHeader(l.projectSummary, 14),
        buildTitleValueUnitText(l.totalNumberOfLeaks + ": ", 210, "  ", std::to_string(in.summary.total_leak_num), 60),
        buildTitleValueUnitText(
            l.totalEstimateLossesPerYear + ": ", 210, p.flow_unit, Utils::toFixed(in.summary.total_leak_loss, 2), 60),
        buildTitleValueUnitText(l.totalEstimateCostsPerYear + ": ", 210, p.currency_unit,
            Utils::toFixed(in.summary.total_leak_cost, 0), 60),
        buildTitleValueUnitText(
            l.operatingHoursPerYear + ": ", 210, l.hours, std::to_string(p.operating_hour_per_year), 60),
        buildTitleValueUnitText(
            l.cost + "/" + p.volume_unit + ":", 210, p.currency_unit, Utils::toFixed(p.cost_per_unit, 2), 60),
        rule(),
    };
    return column(blocks);
}

} // namespace

BlockPtr buildCustomHeader(const std::string& text, double size)
{
    TextStyle style;
    style.size = size;
    style.bold = true;
    // The report's title (16 pt) heads the document, the others (14 pt) its sections.
    style.role = size >= 16 ? TextRole::Heading1 : TextRole::Heading2;
    return column({ pdf::text(text, style), spacer(0.3 * kCm) }, false);
}

// The title keeps a fixed width and the value takes the rest of the row, so rows given the same
// `titleWidth` align like a table. A long value has only that remaining width.
BlockPtr buildText(const std::string& title, double titleWidth, const std::string& value)
{
    return row({ Cell::fixed(titleWidth, body(title)), Cell::flex(1, body(value)) });
}

// The value is right-aligned and followed by a 10 pt gap inside `valueWidth`, which leaves 50 pt
// for the digits when 60 is passed. The unit comes last, though its parameter comes before the
// value's, and starts at `titleWidth` plus `valueWidth`: 210 and 60 put it at 270.
BlockPtr buildTitleValueUnitText(
    const std::string& title, double titleWidth, const std::string& unit, const std::string& value, double valueWidth)
{
    return row({ Cell::fixed(titleWidth, body(title)),
        Cell::fixed(valueWidth, row({ Cell::flex(1, body(value, Align::Right)), Cell::fixed(10, nullptr) })),
        Cell::flex(1, body(unit)) });
}

std::vector<std::string> tagLines(const std::string& tag)
{
    // Cut between characters, not between the halves of one that UTF-16 writes as two (an emoji):
    // a half would print as a replacement mark.
    const QList<uint> t = QString::fromStdString(tag).toUcs4();
    if (t.size() < 6)
        return { tag, std::string(), std::string() };
    const auto piece = [&t](qsizetype from) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(t.constData() + from), 3).toStdString();
    };
    return { piece(t.size() - 3), piece(3), piece(0) };
}

// A piece of the tag as `tagLines` cuts it: a reader and a search get the whole tag from the
// first piece and nothing from the others, as "T00000036" rather than "036 000 T00".
BlockPtr tagPiece(const std::vector<std::string>& pieces, std::size_t index, const std::string& tag)
{
    TextStyle style;
    if (!pieces[1].empty())
        style.actualText = index == 0 ? tag : std::string();
    return pdf::text(pieces[index], style);
}

BlockPtr leakPhoto(ImageSource source, std::string alt)
{
    // A photo's height is bounded, so that a section always fits on an empty page.
    constexpr double kPhotoHeight = 8 * kCm;
    return image(std::move(source), kPhotoHeight, Align::Center, std::move(alt));
}

BlockPtr buildLeak2(
    const ReportLabels& l, const Leak& leak, const Project& project, const BlockPtr& photo1, const BlockPtr& photo2)
{
    const std::vector<std::string> tag = tagLines(leak.tag);
    const auto cells = [](std::initializer_list<std::pair<double, BlockPtr>> parts) {
        std::vector<Cell> list;
        for (const auto& [share, block] : parts)
            list.push_back(Cell::flex(share, block ? block : empty()));
        return row(list);
    };
    const std::string distance
        = Utils::toFixed(leak.distance, project.distance_unit == "ft" ? 1 : 0) + " " + leak.distance_unit.value_or("");
    // The note is wrapped inside its band and cut with "…" when it would overflow it.
    TextStyle noteStyle;
    noteStyle.maxLines = 3;
    // The right-hand values of lines 4 to 6 may run into the empty cell beside them: in a cell of
    // 12 parts behind a 120 pt title a date would wrap after its month.
    std::vector<BlockPtr> lines {
        cells({ { 2, bold(l.tag) }, { 1, nullptr }, { 20, bold(l.leakInfo) }, { 1, nullptr }, { 8, bold(l.losses) } }),
        cells({ { 2, tagPiece(tag, 0, leak.tag) }, { 1, nullptr },
            { 20, buildText(l.location + ":", 60, leak.location) }, { 1, nullptr },
            { 8, buildTitleValueUnitText("  ", 5, project.flow_unit, Utils::toFixed(leak.calculate_loss, 2), 50) } }),
        cells({ { 2, tagPiece(tag, 1, leak.tag) }, { 1, nullptr }, { 20, buildText(l.group + ":", 60, leak.grp) },
            { 1, nullptr },
            { 8,
                buildTitleValueUnitText(
                    "  ", 5, project.currency_unit + "/" + l.year, Utils::toFixed(leak.calculate_costs, 0), 50) } }),
        cells({ { 2, tagPiece(tag, 2, leak.tag) }, { 1, nullptr },
            { 12, buildText(l.grade + ":", 90, std::to_string(leak.leakage_grade)) }, { 2, nullptr },
            { 15, buildText(l.soundLevel + ":", 120, Utils::toFixed(leak.sound_level, 0) + " dB") } }),
        cells({ { 2, nullptr }, { 1, nullptr }, { 12, buildText(l.distance + ":", 90, distance) }, { 2, nullptr },
            { 15, buildText(l.pressure + ":", 120, Utils::toFixed(leak.pressure, 2) + " " + project.pressure_unit) } }),
        cells({ { 2, nullptr }, { 1, nullptr }, { 12, buildText(l.recorded + ":", 90, date(leak.create_at)) },
            { 2, nullptr }, { 15, buildText(l.lastUpdated + ":", 120, date(leak.update_at)) } }),
        band(cells({ { 3, nullptr }, { 5, body(l.notes + ":") }, { 24, pdf::text(leak.note, noteStyle) } }), 2 * kCm),
        cells({ { 3, nullptr }, { 12, photo1 }, { 2, nullptr }, { 12, photo2 }, { 3, nullptr } }),
        spacer(0.5 * kCm),
        rule(),
    };
    return padded(column(lines, false), 10);
}

int generate(const ReportInputs& in, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const WriteObserver& observer)
{
    const ReportLabels& l = in.labels;
    DocumentSetup setup;
    setup.info.title = l.leakReport + (in.project.name.empty() ? "" : " – " + in.project.name);
    setup.info.author = in.company.name;
    setup.info.creator = std::string("QUOR ") + QUOR_VERSION;
    setup.info.language = in.access.language;
    setup.regularFont = assets.regularFont;
    setup.boldFont = assets.boldFont;
    setup.fallbackFonts = assets.fallbackFonts;
    const PaperSize paper = paperSize(in.paper);
    setup.pageWidth = paper.width;
    setup.pageHeight = paper.height;
    for (const QString& font : { assets.regularFont, assets.boldFont }) {
        if (!QFileInfo(font).isReadable())
            throw LayoutError("Cannot read the font '" + font.toStdString() + "'");
    }
    Document document(setup);
    const auto checkpoint = [&observer] {
        if (observer.cancelled && observer.cancelled())
            throw Cancelled("The report was cancelled");
    };
    // An alternative text from its pattern ("%1", "%2"); none without a pattern.
    const auto altText = [](const std::string& pattern, const QString& first, const QString& second = QString()) {
        if (pattern.empty())
            return std::string();
        const QString text = QString::fromStdString(pattern);
        return (text.contains("%2") ? text.arg(first, second) : text.arg(first)).toStdString();
    };

    // The logo and the default picture are stored once, however many pages show them. The
    // company's own logo is read out; the default one (the program's mark) is decoration.
    const bool ownLogo = QFileInfo::exists(in.logoPath);
    const ImageSource logo
        = ownLogo ? ReportImages::shared(in.logoPath, "logo") : ReportImages::shared(assets.defaultLogo, "logo");
    const std::string logoAlt = ownLogo ? altText(in.access.logo, QString::fromStdString(in.company.name)) : "";
    std::optional<ImageSource> defaultPicture;
    // A leak's photo, read out as which photo of which leak; the default picture shows none.
    const auto photo = [&](const Leak& leak, int number) {
        const std::string& url = number == 1 ? leak.image1_url : leak.image2_url;
        const QString path = in.mediaFolder + QString::fromStdString(url);
        if (QFileInfo(path).isFile())
            return leakPhoto(ReportImages::photo(path),
                altText(in.access.photo, QString::number(number), QString::fromStdString(leak.tag)));
        if (!defaultPicture)
            defaultPicture = ReportImages::shared(assets.defaultPicture, "default-picture");
        return leakPhoto(*defaultPicture);
    };

    const BlockPtr header = column({ image(logo, 14, Align::Right), spacer(0.5 * kCm) }, false);
    const FooterMaker footer = [&l](int page, int pages) {
        TextStyle style;
        style.align = Align::Right;
        return column(
            { spacer(0.5 * kCm),
                pdf::text(l.page + " " + std::to_string(page) + " " + l.ofof + " " + std::to_string(pages), style) },
            false);
    };

    document.addGroup({ frontSection(in, logo, logoAlt), nullptr, footer });
    if (!in.leaks.empty()) {
        // The heading of the statistics opens the first of their pages.
        document.addGroup(
            { column({ buildCustomHeader(l.leakStatistics, 14), rule(), statisticsPage(in, kByLocation) }), header,
                footer });
        document.addGroup({ statisticsPage(in, kByGroup), header, footer });
        document.addGroup({ gradePage(in), header, footer });
    }
    if (!in.selected.empty()) {
        std::vector<BlockPtr> sections;
        // A section's blocks are made when it is measured or drawn: a report of thousands of leaks
        // needs no more memory than one of a few hundred.
        for (const auto& leak : in.selected) {
            checkpoint();
            const BlockPtr first = photo(*leak, 1);
            const BlockPtr second = photo(*leak, 2);
            sections.push_back(bookmark(leak->tag, 2, generated([&l, &project = in.project, leak, first, second] {
                return buildLeak2(l, *leak, project, first, second);
            })));
        }
        document.addGroup({ column({ bookmark(l.listOfLeakages, 1, buildCustomHeader(l.listOfLeakages, 14)), rule(),
                                column(sections) }),
            header, footer });
    }
    TextStyle noteStyle;
    noteStyle.align = Align::Center;
    document.addGroup(
        { column({ bookmark(l.notesAdditionalProjectInfo, 1, buildCustomHeader(l.notesAdditionalProjectInfo, 14)),
              rule(), pdf::text(in.project.note, noteStyle) }),
            header, footer });
    // What the engine has to leave out of the PDF goes to the application's log.
    WriteObserver watched = observer;
    if (!watched.warning)
        watched.warning = [](const std::string& message) { Log::line(message); };
    return document.write(sink, watched);
}

} // namespace PdfQuorApi
