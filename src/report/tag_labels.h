#pragma once

#include <functional>
#include <string>
#include <vector>

#include "models/leak.h"
#include "models/project.h"
#include "pdf/pdf_layout.h"
#include "report/pdf_quor_api.h"
#include "report/report_labels.h"

class AppLocalizations;

// Sheets of stickers to tag the leaks on site: one label per leak with its tag, location, group,
// grade and the day it was found, and a QR code that a phone camera reads to find the leak again.
// The sheets are the common A4 ones of 3 × 8 labels of 70 × 37 mm, edge to edge across the page.

struct TagLabelTexts {
    std::string title; // "Leak Labels"
    std::string location, group, grade, date;
};
TagLabelTexts tagLabelTexts(const AppLocalizations& l10n);

struct TagLabelInputs {
    TagLabelTexts texts;
    Project project;
    std::vector<Leak> leaks; // one label each, in this order
    bool cutMarks = false;   // thin lines along every label's edges, to cut plain paper by
    ReportAccessTexts access;
};

namespace TagLabels {

inline constexpr int kColumns = 3;
inline constexpr int kRows = 8;
inline constexpr double kMm = pdf::kCm / 10;
inline constexpr double kLabelWidth = 70 * kMm;
inline constexpr double kLabelHeight = 37 * kMm;
// Text and code keep this far from a label's edges: sticker sheets are not cut exactly where
// printers print.
inline constexpr double kPadding = 3 * kMm;

// What a leak's QR code holds: "QUOR:<project id>:<leak id>".
std::string codeText(const std::string& projectId, const std::string& leakId);

// The modules of the QR code of `text` at error correction level M, row by row; throws
// std::runtime_error when it cannot be made (a text too long for any code).
pdf::ModuleSquare qrCode(const std::string& text);

// Lays the sheets out and writes them through `sink`; gives the page count. Throws as
// PdfQuorApi::generate does. The PDF's title is the labels' title and the project's name, its
// creator QUOR and its version, its language the texts'.
int generate(const TagLabelInputs& inputs, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const pdf::WriteObserver& observer = {});

} // namespace TagLabels
