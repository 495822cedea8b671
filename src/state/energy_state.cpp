/*
 * Keeps energy figures per project, with the project's id as the record's id; notifying after a
 * save or a deletion is left to the caller.
 */
#include "state/energy_state.h"

void EnergyState::loadEnergy()
{
    loadList();
    notifyListeners();
}

ProjectEnergy EnergyState::energyOf(const std::string& projectId) const
{
    if (const Ptr stored = findById(projectId))
        return *stored;
    // Made for this call only, so hasEnergy() stays false.
    ProjectEnergy defaults;
    defaults.id = projectId;
    return defaults;
}

void EnergyState::saveEnergyNoNotify(Ptr energy, const Json* edited)
{
    if (findById(energy->id))
        updateRecord(std::move(energy), edited);
    else
        createRecord(std::move(energy));
}

void EnergyState::deleteEnergyOfProjectNoNotify(const std::string& projectId)
{
    if (const Ptr stored = findById(projectId))
        deleteRecord(stored);
}
