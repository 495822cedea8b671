#pragma once

#include <string>

#include "models/project_energy.h"
#include "state/record_state.h"

// The energy figures of the projects. Only projects whose figures were ever saved have a record;
// every other project has the defaults.
class EnergyState : public RecordState<ProjectEnergy> {
    Q_OBJECT
public:
    explicit EnergyState(DBManager& db, QObject* parent = nullptr)
        : RecordState<ProjectEnergy>(db, parent)
    {
    }

    void loadEnergy();
    // The project's stored figures, or the defaults under its id.
    ProjectEnergy energyOf(const std::string& projectId) const;
    // Whether the project's figures were ever saved.
    bool hasEnergy(const std::string& projectId) const { return findById(projectId) != nullptr; }

    // Stores the project's figures (created or replaced) without notifying.
    // `edited`: the figures a form changed, with their values when the editing began (RecordState).
    void saveEnergyNoNotify(Ptr energy, const Json* edited = nullptr);
    using RecordState::reloadRecord;
    // The project's record, if it has one.
    void deleteEnergyOfProjectNoNotify(const std::string& projectId);
    void notify() { notifyListeners(); }
};
