/*
 * Converts energy settings to and from map form; a missing specific_power fails instead of taking
 * its default.
 */
#include "models/project_energy.h"

ProjectEnergy ProjectEnergy::fromJson(const Json& map)
{
    return jsonfield::readRecord<ProjectEnergy>(map);
}

Json ProjectEnergy::toJson() const
{
    return jsonfield::writeRecord(*this);
}
