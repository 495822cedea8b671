#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/project_summary.h"
#include "models/service_company.h"
#include "pdf/pdf_layout.h"
#include "report/paper.h"
#include "report/report_labels.h"

// The leak report as a document: the front section (project, service company, totals), the
// statistics by location, group and grade (from all leaks), one section per selected leak and the
// notes. Captions come from the labels; figures are written as the report shows them.

struct ReportInputs {
    ReportLabels labels;
    Project project;
    ProjectSummary summary;
    Customer customer;
    ServiceCompany company;
    std::vector<std::shared_ptr<Leak>> leaks;    // all leaks of the project, in the screen's order
    std::vector<std::shared_ptr<Leak>> selected; // those ticked for printing, same order
    QString mediaFolder;                         // "<application folder>/storage/<project id>/"
    QString logoPath;                            // the service company's logo file (may be missing)
    ReportAccessTexts access;                    // the PDF's language and alternative texts
    Paper paper = Paper::A4;                     // upright, with the same margins on either paper
};

// The application's files the report uses.
struct ReportAssets {
    QString regularFont;
    QString boldFont;
    QString defaultLogo;
    QString defaultPicture;
    // For what the fonts lack: emoji, from the system's Symbola where it is installed.
    std::vector<QString> fallbackFonts = {};
    static ReportAssets packaged(); // as packaged with the application
};

namespace PdfQuorApi {

// Lays the report out and writes it through `sink`; gives the page count. Throws (a picture or font
// that cannot be read, a block that fits no page) with the reason, and pdf::Cancelled when
// `observer` says to stop. The PDF's title is the report's title and the project's name, its
// author the service company, its creator QUOR and its version, its language the labels'.
int generate(const ReportInputs& inputs, const ReportAssets& assets,
    const std::function<void(const char* data, std::size_t size)>& sink, const pdf::WriteObserver& observer = {});

// The pieces, as they are laid out (tests look at them).
pdf::BlockPtr buildCustomHeader(const std::string& text, double size);
pdf::BlockPtr buildText(const std::string& title, double titleWidth, const std::string& value);
pdf::BlockPtr buildTitleValueUnitText(
    const std::string& title, double titleWidth, const std::string& unit, const std::string& value, double valueWidth);
// One leak's section of the leak list, kept together on a page: its tag, location, group, loss,
// cost, grade, sound level, distance, pressure, dates, note and two photos. `photo1` and `photo2`
// are the leak's two image blocks (`leakPhoto`).
pdf::BlockPtr buildLeak2(const ReportLabels& labels, const Leak& leak, const Project& project,
    const pdf::BlockPtr& photo1, const pdf::BlockPtr& photo2);
// `alt`: what a screen reader reads for the photo; empty for the default picture.
pdf::BlockPtr leakPhoto(pdf::ImageSource source, std::string alt = {});

// The three lines of a leak's tag column: the last three characters, characters 4 to 6 and the
// first three; a tag of fewer than six characters stands whole on the first line.
std::vector<std::string> tagLines(const std::string& tag);

} // namespace PdfQuorApi
