#include "report/tag_labels.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <QFileInfo>
#include <QUrl>

#include <qrencode.h>

#include "l10n/app_localizations.h"
#include "utils/leak_format.h"
#include "utils/log.h"

using namespace pdf;

TagLabelTexts tagLabelTexts(const AppLocalizations& t)
{
    const auto s = [](const QString& text) { return text.toStdString(); };
    return { s(t.labelsTitle()), s(t.location()), s(t.group()), s(t.grade()), s(t.labelsDate()) };
}

namespace TagLabels {

namespace {

// One line; a longer text ends in "…" inside the label instead of running into its neighbour,
// after as much of it as fits.
BlockPtr line(const std::string& text, double size)
{
    TextStyle style;
    style.size = size;
    style.maxLines = 1;
    return pdf::text(text.empty() ? std::string("-") : text, style);
}

// The tag is what the fitter matches on the pipe: never cut, set smaller when it is long, and on
// more lines when even that does not fit.
BlockPtr tagLine(const std::string& tag, const Sheet& sheet)
{
    TextStyle style;
    style.size = sheet.tagSize;
    style.minSize = kMinTagSize;
    style.bold = true;
    return pdf::text(tag.empty() ? std::string("-") : tag, style);
}

BlockPtr labelOf(const TagLabelInputs& in, const Sheet& sheet, const Leak& leak)
{
    const TagLabelTexts& t = in.texts;
    const std::string code = codeText(in.project.id, leak.id, in.publicUrl);
    ModuleSquare square = qrCode(code);
    square.side = sheet.codeSide;
    square.alt = code;
    const double inner = sheet.labelHeight - 2 * sheet.paddingY;
    const double size = sheet.lineSize;
    // The tag comes first; when it takes more lines, the lines below it give way from the last.
    const BlockPtr texts = leading(
        { tagLine(leak.tag, sheet), spacer(1.5), line(leak.location, size), line(t.group + ": " + leak.grp, size),
            line(t.grade + ": " + std::to_string(leak.leakage_grade), size),
            line(t.date + ": " + LeakFormat::date(leak.create_at), size) },
        inner);
    return column(
        { spacer(sheet.paddingY),
            row({ Cell::fixed(sheet.paddingX, nullptr), Cell::flex(1, texts), Cell::fixed(sheet.codeGap, nullptr),
                Cell::fixed(sheet.codeSide,
                    column({ spacer((inner - sheet.codeSide) / 2), moduleSquare(std::move(square)) }, false)),
                Cell::fixed(sheet.paddingX, nullptr) }) },
        false);
}

} // namespace

// The code's modules stay above half a millimetre for the longest ids, which a phone camera reads
// from an arm's length. A reader needs a light margin of four modules around the code: the gap to
// the text, the padding and the space above and below the code give it that for modules of up to
// 0.8 mm (A4) and 0.55 mm (Letter), the sizes of the codes of the longest ids.
Sheet sheetOf(Paper paper)
{
    Sheet s;
    s.page = paperSize(paper);
    s.columns = 3;
    if (paper == Paper::Letter) {
        constexpr double inch = 72;
        s.rows = 10;
        s.labelWidth = 2.625 * inch;
        s.labelHeight = 1 * inch;
        s.columnGap = 0.125 * inch;
        s.top = 0.5 * inch;
        s.paddingX = 2.5 * kMm; // the sheet's side margin is 4.8 mm
        s.paddingY = 2 * kMm;
        s.codeSide = 18 * kMm;
        s.codeGap = 3.5 * kMm;
        s.tagSize = 11;
        s.lineSize = 7;
    } else {
        s.rows = 8;
        s.labelWidth = 70 * kMm;
        s.labelHeight = 37 * kMm;
        s.top = (s.page.height - s.rows * s.labelHeight) / 2; // half a millimetre
        s.paddingX = kSheetEdge;                              // the labels reach the page's sides
        s.paddingY = kSheetEdge;
        s.codeSide = 24 * kMm;
        s.codeGap = 4 * kMm;
        s.tagSize = 13;
        s.lineSize = 8;
    }
    return s;
}

std::string codeText(const std::string& projectId, const std::string& leakId, const std::string& publicUrl)
{
    if (publicUrl.empty())
        return "QUOR:" + projectId + ":" + leakId;
    std::string base = publicUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const auto segment
        = [](const std::string& id) { return QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString(); };
    return base + "/l/" + segment(projectId) + "/" + segment(leakId);
}

ModuleSquare qrCode(const std::string& text)
{
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        throw std::runtime_error("Cannot make the QR code of '" + text + "'");
    ModuleSquare square;
    square.modules = code->width;
    const auto count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    square.dark.reserve(count);
    // The lowest bit of each byte is the module's colour; the others say what part of the code it is.
    for (std::size_t i = 0; i < count; ++i)
        square.dark.push_back((code->data[i] & 1) != 0);
    return square;
}

int generate(const TagLabelInputs& in, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const WriteObserver& observer)
{
    DocumentSetup setup;
    setup.info.title = in.texts.title + (in.project.name.empty() ? "" : " – " + in.project.name);
    setup.info.author = in.author;
    setup.info.creator = std::string("QUOR ") + QUOR_VERSION;
    setup.info.language = in.access.language;
    setup.regularFont = assets.regularFont;
    setup.boldFont = assets.boldFont;
    setup.fallbackFonts = assets.fallbackFonts;
    const Sheet sheet = sheetOf(in.paper);
    setup.pageWidth = sheet.page.width;
    setup.pageHeight = sheet.page.height;
    // The labels are placed on the page by the sheet's own measures.
    setup.margin = 0;
    for (const QString& font : { assets.regularFont, assets.boldFont }) {
        if (!QFileInfo(font).isReadable())
            throw LayoutError("Cannot read the font '" + font.toStdString() + "'");
    }
    Document document(setup);

    const auto skip = static_cast<std::size_t>(std::clamp(in.skip, 0, sheet.perSheet() - 1));
    BoxGrid grid;
    grid.count = skip + in.leaks.size();
    grid.columns = sheet.columns;
    grid.boxWidth = sheet.labelWidth;
    grid.boxHeight = sheet.labelHeight;
    grid.columnGap = sheet.columnGap;
    grid.align = Align::Center;
    // Made when its page is drawn: the sheets of thousands of leaks hold one page's codes at a time.
    grid.cell
        = [&in, sheet, skip](std::size_t i) { return i < skip ? nullptr : labelOf(in, sheet, in.leaks[i - skip]); };
    if (in.cutMarks)
        grid.lineWidth = 0.25;
    // The rows below the last ones of a sheet go onto the next page at the same place.
    const double bottom = sheet.page.height - sheet.top - sheet.rows * sheet.labelHeight;
    document.addGroup({ boxGrid(std::move(grid)), spacer(sheet.top), [bottom](int, int) { return spacer(bottom); } });
    WriteObserver watched = observer;
    if (!watched.warning)
        watched.warning = [](const std::string& message) { Log::line(message); };
    return document.write(sink, watched);
}

} // namespace TagLabels
