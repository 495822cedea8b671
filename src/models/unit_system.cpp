/*
 * Converts a unit system to and from its map through UnitSystem::fields.
 */
#include "models/unit_system.h"

UnitSystem UnitSystem::fromJson(const Json& map)
{
    return jsonfield::readRecord<UnitSystem>(map);
}

Json UnitSystem::toJson() const
{
    return jsonfield::writeRecord(*this);
}
