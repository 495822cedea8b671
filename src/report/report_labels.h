#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class AppLocalizations;

// The captions of the report, by key, in one language. Built anew for every report.
using ReportLabels = std::map<std::string, std::string>;

// The entries the report's label map is built from, in order: 50 entries, the keys "location" and
// "group" entered twice with the same texts, so the map holds 48 keys.
std::vector<std::pair<std::string, std::string>> reportLabelEntries(const AppLocalizations& l10n);
ReportLabels reportLabels(const AppLocalizations& l10n);

// What the report's PDF says beyond its pages, in one language: the language of its texts and the
// alternative texts of its pictures, which screen readers read out.
struct ReportAccessTexts {
    std::string language; // as a BCP 47 tag: "en", "de", "zh-CN"
    std::string photo;    // %1 the photo's number, %2 the leak's tag
    std::string logo;     // %1 the service company's name
};
ReportAccessTexts reportAccessTexts(const AppLocalizations& l10n);
