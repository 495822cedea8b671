#pragma once

#include <functional>
#include <string>
#include <vector>

#include "models/leak.h"
#include "models/project.h"
#include "pdf/pdf_layout.h"
#include "report/paper.h"
#include "report/pdf_quor_api.h"
#include "report/report_labels.h"

class AppLocalizations;

// Sheets of stickers to tag the leaks on site: one label per leak with its tag, location, group,
// grade and the day it was found, and a QR code that a phone camera reads to find the leak again.
// Two common sheets: A4 with 3 × 8 labels of 70 × 37 mm edge to edge across the page, and US
// Letter with 3 × 10 labels of 2⅝ × 1 inch.

struct TagLabelTexts {
    std::string title; // "Leak Labels"
    std::string location, group, grade, date;
};
TagLabelTexts tagLabelTexts(const AppLocalizations& l10n);

struct TagLabelInputs {
    TagLabelTexts texts;
    Project project;
    std::vector<Leak> leaks; // one label each, in this order
    std::string author;      // the service company's name, as the report names it
    bool cutMarks = false;   // thin lines along every label's edges, to cut plain paper by
    Paper paper = Paper::A4;
    // Positions left blank before the first label: those already used on a partly used sheet.
    int skip = 0;
    ReportAccessTexts access;
    // The field page's public address ("https://quor.plant.example"); empty: no field page.
    std::string publicUrl;
};

namespace TagLabels {

inline constexpr double kMm = pdf::kCm / 10;
// Office printers leave the outer 4 to 5 mm of a sheet blank: no text or code comes closer.
inline constexpr double kSheetEdge = 5 * kMm;

// Where the labels of a sheet are and how their content sits in them. Points.
struct Sheet {
    PaperSize page;
    int columns = 0;
    int rows = 0;
    double labelWidth = 0;
    double labelHeight = 0;
    double columnGap = 0; // the labels of a row are centred across the page
    double top = 0;       // above the first row
    double paddingX = 0;  // text and code keep this far from a label's sides
    double paddingY = 0;  // and from its top and bottom
    double codeSide = 0;
    double codeGap = 0; // between the text and the code
    double tagSize = 0; // the tag's largest size; a long tag shrinks to kMinTagSize, then wraps
    double lineSize = 0;
    int perSheet() const { return columns * rows; }
};
inline constexpr double kMinTagSize = 9;
Sheet sheetOf(Paper paper);

// What a leak's QR code holds: with the field page's public address, the leak's page there
// ("<address>/l/<project id>/<leak id>", which a phone's camera opens), else
// "QUOR:<project id>:<leak id>".
std::string codeText(const std::string& projectId, const std::string& leakId, const std::string& publicUrl = {});

// The modules of the QR code of `text` at error correction level M, row by row; throws
// std::runtime_error when it cannot be made (a text too long for any code).
pdf::ModuleSquare qrCode(const std::string& text);

// Lays the sheets out and writes them through `sink`; gives the page count. Throws as
// PdfQuorApi::generate does. The PDF's title is the labels' title and the project's name, its
// creator QUOR and its version, its language the texts'.
int generate(const TagLabelInputs& inputs, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const pdf::WriteObserver& observer = {});

} // namespace TagLabels
