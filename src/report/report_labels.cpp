/*
 * Collects the translated texts a report needs as plain UTF-8 strings. The label list is built
 * first, in a fixed order, and then folded into a map for lookup by key; the language tag and the
 * pictures' alternative texts are made separately. Nothing is kept between calls, so each call
 * takes its texts from the localization object it is given.
 */
#include "report/report_labels.h"

#include "l10n/app_localizations.h"

std::vector<std::pair<std::string, std::string>> reportLabelEntries(const AppLocalizations& t)
{
    // The array owns the translated strings until they are converted below, and the keys are
    // string literals, so no pointer here outlives its text.
    const std::pair<const char*, QString> entries[] = {
        { "page", t.page() },
        { "ofof", t.ofof() },
        { "leak_report", t.leakReport() },
        { "project_info", t.projectInfo() },
        { "service_company", t.serviceCompany() },
        { "project_summary", t.projectSummary() },
        { "list_of_leakages", t.listOfLeakages() },
        { "notes_additional_project_info", t.notesAdditionalProjectInfo() },
        { "project_name", t.projectName() },
        { "customer", t.customer() },
        { "address", t.address() },
        { "start_date", t.startDate() },
        { "end_date", t.endDate() },
        { "name", t.name() },
        { "contact", t.contact() },
        { "total_number_of_leaks", t.totalNumberOfLeaks() },
        { "total_estimate_losses_per_year", t.totalEstimateLossesPerYear() },
        { "total_estimate_costs_per_year", t.totalEstimateCostsPerYear() },
        { "operating_hours_per_year", t.operatingHoursPerYear() },
        { "cost", t.cost() },
        { "hours", t.hours() },
        { "location", t.location() },
        { "number_of_leaks", t.numberOfLeaks() },
        { "leak_losses", t.leakLosses() },
        { "leak_costs", t.leakCosts() },
        { "leak_statistics", t.leakStatistics() },
        { "location_statistics", t.locationStatistics() },
        { "leak_losses_by_location", t.leakLossesByLocation() },
        { "group", t.group() },
        { "group_statistics", t.groupStatistics() },
        { "leak_losses_by_group", t.leakLossesByGroup() },
        { "level", t.level() },
        { "grade_level", t.gradeLevel() },
        { "leak_grade_statistics", t.leakGradeStatistics() },
        { "leak_losses_by_grade", t.leakLossesByGrade() },
        { "leak_numbers_by_grade", t.leakNumbersByGrade() },
        { "leak_grade", t.leakGrade() },
        { "tag", t.tag() },
        { "leak_info", t.leakInfo() },
        { "losses", t.losses() },
        { "year", t.year() },
        { "grade", t.grade() },
        { "sound_level", t.soundLevel() },
        { "distance", t.distance() },
        { "pressure", t.pressure() },
        { "recorded", t.recorded() },
        { "last_updated", t.lastUpdated() },
        { "notes", t.notes() },
        // Entered a second time with the same texts.
        { "location", t.location() },
        { "group", t.group() },
    };
    // A vector rather than a map, so that the order above and the repeated keys survive.
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& [key, text] : entries)
        list.emplace_back(key, text.toStdString());
    return list;
}

ReportLabels reportLabels(const AppLocalizations& l10n)
{
    ReportLabels labels;
    // Assigning through the index lets a later entry replace an earlier one of the same key; the
    // repeated keys carry equal texts, so the order does not affect the result.
    for (auto& [key, text] : reportLabelEntries(l10n))
        labels[key] = text;
    return labels;
}

ReportAccessTexts reportAccessTexts(const AppLocalizations& l10n)
{
    // Just the exact code "zh" is replaced; another code passes through unchanged, so "de" stays
    // "de".
    const QString code = l10n.localeName();
    return { code == "zh" ? std::string("zh-CN") : code.toStdString(), l10n.reportPhotoAlt().toStdString(),
        l10n.reportLogoAlt().toStdString() };
}
