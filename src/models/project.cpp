/*
 * Converts a project to and from its map, where every key must be present and not null, and sums
 * up its units, cost and hours in one line.
 */
#include "models/project.h"

#include "utils/number_format.h"

Project Project::fromJson(const Json& map)
{
    return jsonfield::readRecord<Project>(map);
}

Json Project::toJson() const
{
    return jsonfield::writeRecord(*this);
}

std::string Project::toString() const
{
    return id + ", dis:" + distance_unit + ", cur:" + currency_unit + ", flow:" + flow_unit + ", press:" + pressure_unit
        + ", vol:" + volume_unit + ", :" + Utils::realToString(cost_per_unit) + ", "
        + std::to_string(operating_hour_per_year);
}
