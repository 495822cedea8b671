/*
 * Keeps the chosen unit system in one record, which a save replaces with a new object rather than
 * changing it in place.
 */
#include "state/unit_system_state.h"

#include "utils/dates.h"

void UnitSystemState::loadUnitSystems()
{
    loadList();
    notifyListeners();
}

void UnitSystemState::saveUnitSystem(const std::string& system)
{
    auto record = std::make_shared<UnitSystem>();
    record->id = "0";
    record->update_at = Utils::localDateTimeNow();
    // The stored record passes its create_at on to the new one and decides between update and
    // create.
    const Ptr stored = findUnitSystem();
    record->create_at = stored ? stored->create_at : record->update_at;
    record->unit_system = system;
    if (stored)
        updateRecord(std::move(record));
    else
        createRecord(std::move(record));
    notifyListeners();
}

bool UnitSystemState::isMetricSystem() const
{
    const Ptr system = findUnitSystem();
    return !system || system->unit_system == "Metric";
}
