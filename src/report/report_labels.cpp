/*
 * Turns the localised texts of an AppLocalizations into the plain strings the report works with.
 * One function fills a struct with a caption per field, and a constant table then pairs text keys
 * with pointers to those fields, so the keyed list and the map are both read from the same filled
 * struct. A caption therefore has its text fetched in one place only, and the table decides under
 * which key and in which position it appears. Nothing is cached between calls: each result owns
 * its strings and reflects the localisation object passed in. The language tag and the alternative
 * texts of the pictures are built separately and don't go through the table.
 */
#include "report/report_labels.h"

#include "l10n/app_localizations.h"

// A new caption needs its field in the struct, an assignment here and, to be found by key, a row
// in kEntries. The compiler checks none of these against the others: a field not assigned here
// stays an empty string, and one without a row is missing from the list and the map.
ReportLabels reportLabels(const AppLocalizations& t)
{
    // toStdString() encodes as UTF-8, so accented and Chinese captions survive the change of
    // string type.
    const auto s = [](const QString& text) { return text.toStdString(); };
    ReportLabels l;
    l.page = s(t.page());
    l.ofof = s(t.ofof());
    l.leakReport = s(t.leakReport());
    l.projectInfo = s(t.projectInfo());
    l.serviceCompany = s(t.serviceCompany());
    l.projectSummary = s(t.projectSummary());
    l.listOfLeakages = s(t.listOfLeakages());
    l.notesAdditionalProjectInfo = s(t.notesAdditionalProjectInfo());
    l.projectName = s(t.projectName());
    l.customer = s(t.customer());
    l.address = s(t.address());
    l.startDate = s(t.startDate());
    l.endDate = s(t.endDate());
    l.name = s(t.name());
    l.contact = s(t.contact());
    l.totalNumberOfLeaks = s(t.totalNumberOfLeaks());
    l.totalEstimateLossesPerYear = s(t.totalEstimateLossesPerYear());
    l.totalEstimateCostsPerYear = s(t.totalEstimateCostsPerYear());
    l.operatingHoursPerYear = s(t.operatingHoursPerYear());
    l.cost = s(t.cost());
    l.hours = s(t.hours());
    l.location = s(t.location());
    l.numberOfLeaks = s(t.numberOfLeaks());
    l.leakLosses = s(t.leakLosses());
    l.leakCosts = s(t.leakCosts());
    l.leakStatistics = s(t.leakStatistics());
    l.locationStatistics = s(t.locationStatistics());
    l.leakLossesByLocation = s(t.leakLossesByLocation());
    l.group = s(t.group());
    l.groupStatistics = s(t.groupStatistics());
    l.leakLossesByGroup = s(t.leakLossesByGroup());
    l.level = s(t.level());
    l.gradeLevel = s(t.gradeLevel());
    l.leakGradeStatistics = s(t.leakGradeStatistics());
    l.leakLossesByGrade = s(t.leakLossesByGrade());
    l.leakNumbersByGrade = s(t.leakNumbersByGrade());
    l.leakGrade = s(t.leakGrade());
    l.tag = s(t.tag());
    l.leakInfo = s(t.leakInfo());
    l.losses = s(t.losses());
    l.year = s(t.year());
    l.grade = s(t.grade());
    l.soundLevel = s(t.soundLevel());
    l.distance = s(t.distance());
    l.pressure = s(t.pressure());
    l.recorded = s(t.recorded());
    l.lastUpdated = s(t.lastUpdated());
    l.notes = s(t.notes());
    return l;
}

namespace {

// The label table's keys and the captions they stand for.
const std::pair<const char*, std::string ReportLabels::*> kEntries[] = {
    { "page", &ReportLabels::page },
    { "ofof", &ReportLabels::ofof },
    { "leak_report", &ReportLabels::leakReport },
    { "project_info", &ReportLabels::projectInfo },
    { "service_company", &ReportLabels::serviceCompany },
    { "project_summary", &ReportLabels::projectSummary },
    { "list_of_leakages", &ReportLabels::listOfLeakages },
    { "notes_additional_project_info", &ReportLabels::notesAdditionalProjectInfo },
    { "project_name", &ReportLabels::projectName },
    { "customer", &ReportLabels::customer },
    { "address", &ReportLabels::address },
    { "start_date", &ReportLabels::startDate },
    { "end_date", &ReportLabels::endDate },
    { "name", &ReportLabels::name },
    { "contact", &ReportLabels::contact },
    { "total_number_of_leaks", &ReportLabels::totalNumberOfLeaks },
    { "total_estimate_losses_per_year", &ReportLabels::totalEstimateLossesPerYear },
    { "total_estimate_costs_per_year", &ReportLabels::totalEstimateCostsPerYear },
    { "operating_hours_per_year", &ReportLabels::operatingHoursPerYear },
    { "cost", &ReportLabels::cost },
    { "hours", &ReportLabels::hours },
    { "location", &ReportLabels::location },
    { "number_of_leaks", &ReportLabels::numberOfLeaks },
    { "leak_losses", &ReportLabels::leakLosses },
    { "leak_costs", &ReportLabels::leakCosts },
    { "leak_statistics", &ReportLabels::leakStatistics },
    { "location_statistics", &ReportLabels::locationStatistics },
    { "leak_losses_by_location", &ReportLabels::leakLossesByLocation },
    { "group", &ReportLabels::group },
    { "group_statistics", &ReportLabels::groupStatistics },
    { "leak_losses_by_group", &ReportLabels::leakLossesByGroup },
    { "level", &ReportLabels::level },
    { "grade_level", &ReportLabels::gradeLevel },
    { "leak_grade_statistics", &ReportLabels::leakGradeStatistics },
    { "leak_losses_by_grade", &ReportLabels::leakLossesByGrade },
    { "leak_numbers_by_grade", &ReportLabels::leakNumbersByGrade },
    { "leak_grade", &ReportLabels::leakGrade },
    { "tag", &ReportLabels::tag },
    { "leak_info", &ReportLabels::leakInfo },
    { "losses", &ReportLabels::losses },
    { "year", &ReportLabels::year },
    { "grade", &ReportLabels::grade },
    { "sound_level", &ReportLabels::soundLevel },
    { "distance", &ReportLabels::distance },
    { "pressure", &ReportLabels::pressure },
    { "recorded", &ReportLabels::recorded },
    { "last_updated", &ReportLabels::lastUpdated },
    { "notes", &ReportLabels::notes },
    // Entered a second time with the same texts.
    { "location", &ReportLabels::location },
    { "group", &ReportLabels::group },
};

} // namespace

// The order is that of kEntries, repeated keys included, so moving a row there moves the entry
// here.
std::vector<std::pair<std::string, std::string>> reportLabelEntries(const AppLocalizations& l10n)
{
    const ReportLabels labels = reportLabels(l10n);
    std::vector<std::pair<std::string, std::string>> list;
    // Each row's member pointer is applied to the filled struct: the row "leak_report" yields that
    // key with the text of labels.leakReport. The text is copied, so the list stays valid after
    // the struct is gone.
    for (const auto& [key, caption] : kEntries)
        list.emplace_back(key, labels.*caption);
    return list;
}

// The map sorts by key, so the table's order is lost here; callers that need it take the list.
std::map<std::string, std::string> reportLabelsByKey(const AppLocalizations& l10n)
{
    std::map<std::string, std::string> labels;
    // Assigning through the index lets a later row replace an earlier one with the same key,
    // without an error. This is harmless only while repeated keys point to the same field.
    for (auto& [key, text] : reportLabelEntries(l10n))
        labels[key] = text;
    return labels;
}

// The alternative texts keep their %1 and %2 markers; the caller fills them in.
ReportAccessTexts reportAccessTexts(const AppLocalizations& l10n)
{
    const QString code = l10n.localeName();
    // Only the exact name "zh" is rewritten; another, such as "de", passes through as it is. The
    // values are matched to the struct's fields by position, and as all three are strings, a
    // swapped pair would still compile.
    return { code == "zh" ? std::string("zh-CN") : code.toStdString(), l10n.reportPhotoAlt().toStdString(),
        l10n.reportLogoAlt().toStdString() };
}
