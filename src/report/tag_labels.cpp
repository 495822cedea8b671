#include "report/tag_labels.h"

#include <memory>
#include <stdexcept>

#include <QFileInfo>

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

constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
// The code leaves the text two thirds of the label's width; its modules stay above half a
// millimetre for the longest ids, which a phone camera reads from an arm's length. A reader needs
// a light margin of four modules around the code: the gap to the text, the padding and the space
// above and below the code give it that for modules of up to a millimetre.
constexpr double kCodeSide = 24 * kMm;
constexpr double kGap = 4 * kMm;
constexpr double kTagSize = 13;
constexpr double kLineSize = 8.5;

// One line; a longer text ends in "…" inside the label instead of running into its neighbour.
BlockPtr line(const std::string& text, double size, bool bold = false)
{
    TextStyle style;
    style.size = size;
    style.bold = bold;
    style.maxLines = 1;
    return pdf::text(text.empty() ? std::string("-") : text, style);
}

BlockPtr labelOf(const TagLabelInputs& in, const Leak& leak)
{
    const TagLabelTexts& t = in.texts;
    const std::string code = codeText(in.project.id, leak.id);
    ModuleSquare square = qrCode(code);
    square.side = kCodeSide;
    square.alt = code;
    const double inner = kLabelHeight - 2 * kPadding;
    const BlockPtr texts = column({ line(leak.tag, kTagSize, true), spacer(2), line(leak.location, kLineSize),
                                      line(t.group + ": " + leak.grp, kLineSize),
                                      line(t.grade + ": " + std::to_string(leak.leakage_grade), kLineSize),
                                      line(t.date + ": " + LeakFormat::date(leak.create_at), kLineSize) },
        false);
    return padded(row({ Cell::flex(1, band(texts, inner)), Cell::fixed(kGap, nullptr),
                      Cell::fixed(kCodeSide,
                          column({ spacer((inner - kCodeSide) / 2), moduleSquare(std::move(square)) }, false)) }),
        kPadding);
}

} // namespace

std::string codeText(const std::string& projectId, const std::string& leakId)
{
    return "QUOR:" + projectId + ":" + leakId;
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
    setup.info.creator = std::string("QUOR ") + QUOR_VERSION;
    setup.info.language = in.access.language;
    setup.regularFont = assets.regularFont;
    setup.boldFont = assets.boldFont;
    setup.pageWidth = kPageWidth;
    setup.pageHeight = kPageHeight;
    // The labels reach the page's sides; above and below them the sheet has half a millimetre.
    setup.margin = 0;
    for (const QString& font : { assets.regularFont, assets.boldFont }) {
        if (!QFileInfo(font).isReadable())
            throw LayoutError("Cannot read the font '" + font.toStdString() + "'");
    }
    Document document(setup);

    BoxGrid grid;
    grid.count = in.leaks.size();
    grid.columns = kColumns;
    grid.boxWidth = kLabelWidth;
    grid.boxHeight = kLabelHeight;
    // Made when its page is drawn: the sheets of thousands of leaks hold one page's codes at a time.
    grid.cell = [&in](std::size_t i) { return labelOf(in, in.leaks[i]); };
    if (in.cutMarks)
        grid.lineWidth = 0.25;
    const double top = (kPageHeight - kRows * kLabelHeight) / 2;
    document.addGroup({ boxGrid(std::move(grid)), spacer(top), {} });
    WriteObserver watched = observer;
    if (!watched.warning)
        watched.warning = [](const std::string& message) { Log::line(message); };
    return document.write(sink, watched);
}

} // namespace TagLabels
