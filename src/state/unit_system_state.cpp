#include "state/unit_system_state.h"

void UnitSystemState::loadUnitSystems()
{
    loadList();
    notifyListeners();
}

bool UnitSystemState::isMetricSystem() const
{
    const Ptr system = findUnitSystem();
    return !system || system->unit_system == "Metric";
}
