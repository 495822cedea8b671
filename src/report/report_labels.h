#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class AppLocalizations;

// The captions of the leak report in one language, each named as its text in the catalogue is.
// Built anew for every report.
struct ReportLabels {
    std::string page, ofof; // the footer: "Page 3 of 7"
    std::string leakReport, projectInfo, serviceCompany, projectSummary, listOfLeakages, notesAdditionalProjectInfo;
    // The front section.
    std::string projectName, customer, address, startDate, endDate, name, contact;
    std::string totalNumberOfLeaks, totalEstimateLossesPerYear, totalEstimateCostsPerYear, operatingHoursPerYear, cost,
        hours;
    // The statistics pages.
    std::string location, numberOfLeaks, leakLosses, leakCosts, leakStatistics, locationStatistics,
        leakLossesByLocation, group, groupStatistics, leakLossesByGroup, level, gradeLevel, leakGradeStatistics,
        leakLossesByGrade, leakNumbersByGrade, leakGrade;
    // A leak's section.
    std::string tag, leakInfo, losses, year, grade, soundLevel, distance, pressure, recorded, lastUpdated, notes;
};
ReportLabels reportLabels(const AppLocalizations& l10n);

// The same captions under the keys of the report's label table, in its order: 50 entries, the
// keys "location" and "group" entered twice with the same texts, so the map holds 48 keys.
std::vector<std::pair<std::string, std::string>> reportLabelEntries(const AppLocalizations& l10n);
std::map<std::string, std::string> reportLabelsByKey(const AppLocalizations& l10n);

// What the report's PDF says beyond its pages, in one language: the language of its texts and the
// alternative texts of its pictures, which screen readers read out.
struct ReportAccessTexts {
    std::string language; // as a BCP 47 tag: "en", "de", "zh-CN"
    std::string photo;    // %1 the photo's number, %2 the leak's tag
    std::string logo;     // %1 the service company's name
};
ReportAccessTexts reportAccessTexts(const AppLocalizations& l10n);
