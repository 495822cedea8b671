/*
 * Translates repair statuses to and from their texts, and converts repairs and their history
 * events to and from map form.
 */
#include "models/leak_repair.h"

#include <array>

namespace {

// Indexed by the RepairStatus value, so the order must follow the enum: index 2 is Repaired and
// "repaired". A text too few would leave a null pointer at the end.
constexpr std::array<const char*, kRepairStatusCount> kTexts
    = { "open", "assigned", "repaired", "verified", "deferred" };

} // namespace

const char* repairStatusText(RepairStatus status)
{
    return kTexts[static_cast<std::size_t>(status)];
}

// The match is exact, case included: "Open" or an empty text gives nullopt, which
// LeakRepair::repairStatus turns into Open.
std::optional<RepairStatus> repairStatusOf(const std::string& text)
{
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        if (text == kTexts[i])
            return static_cast<RepairStatus>(i);
    }
    return std::nullopt;
}

LeakRepair LeakRepair::fromJson(const Json& map)
{
    return jsonfield::readRecord<LeakRepair>(map);
}

Json LeakRepair::toJson() const
{
    return jsonfield::writeRecord(*this);
}

RepairEvent RepairEvent::fromJson(const Json& map)
{
    return jsonfield::readRecord<RepairEvent>(map);
}

Json RepairEvent::toJson() const
{
    return jsonfield::writeRecord(*this);
}
