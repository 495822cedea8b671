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
