#include "state/unit_system_state.h"

#include "data/unit_system_manager.h"

void UnitSystemState::getAllUnitSystem()
{
    replaceAll(UnitSystemManager::getAllUnitSystem(), "unit_system");
    notifyListeners();
}

UnitSystemState::Ptr UnitSystemState::findUnitSystemByID() const
{
    return findById("0");
}

bool UnitSystemState::isMetricSystem() const
{
    const Ptr system = findUnitSystemByID();
    return !system || system->unit_system == "Metric";
}
