#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ProjectState;
class LeakState;

// One line of `quor list`: what the project list shows of a project.
struct ProjectListRow {
    std::string id;
    std::string name;
    std::int64_t leaks = 0;
    std::string startDate; // YYYY-MM-DD in local time, empty when the stamp is unreadable
    std::string endDate;
};

std::vector<ProjectListRow> listProjects(const ProjectState& projects, const LeakState& leaks);

// "id<TAB>name<TAB>leaks<TAB>start<TAB>end"; tabs and line breaks inside a name become spaces so
// each project stays on one line.
std::string formatProjectListRow(const ProjectListRow& row);
