/*
 * Writes the totals of a project as JSON, with null in place of a project that is not set.
 */
#include "models/project_summary.h"

Json ProjectSummary::toJson() const
{
    Json map = Json::object();
    map["project"] = project ? project->toJson() : Json(nullptr);
    map["total_leak_num"] = total_leak_num;
    map["total_leak_cost"] = total_leak_cost;
    map["total_leak_loss"] = total_leak_loss;
    return map;
}
