/*
 * Builds one row for each project, in the project list's order, and separately turns a row into a
 * line of tab-separated text.
 */
#include "commands/list_command.h"

#include <algorithm>

#include "state/leak_state.h"
#include "state/project_state.h"
#include "utils/dates.h"

std::vector<ProjectListRow> listProjects(const ProjectState& projects, const LeakState& leaks)
{
    std::vector<ProjectListRow> rows;
    for (const auto& project : projects.projectList()) {
        rows.push_back({ project->id, project->name, leaks.leakCountOf(project->id),
            Utils::dateOnly(project->create_at), Utils::dateOnly(project->update_at) });
    }
    return rows;
}

namespace {

std::string oneLine(std::string text)
{
    // Characters are swapped one for one, so the length stays the same: "a\r\nb" becomes "a", two
    // spaces and "b".
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

} // namespace

std::string formatProjectListRow(const ProjectListRow& row)
{
    return oneLine(row.id) + "\t" + oneLine(row.name) + "\t" + std::to_string(row.leaks) + "\t" + row.startDate + "\t"
        + row.endDate;
}
