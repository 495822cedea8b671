/*
 * Converts a leak to and from its map through Leak::fields, and sums it up in one line of text.
 */
#include "models/leak.h"

#include "utils/number_format.h"

Leak Leak::fromJson(const Json& map)
{
    return jsonfield::readRecord<Leak>(map);
}

Json Leak::toJson() const
{
    return jsonfield::writeRecord(*this);
}

// The figures are written bare, without the units the leak may carry.
std::string Leak::toString() const
{
    return id + ", distance: " + Utils::realToString(distance) + ", pre:" + Utils::realToString(pressure)
        + ", loss:" + Utils::realToString(calculate_loss) + ", cost:" + Utils::realToString(calculate_costs);
}
