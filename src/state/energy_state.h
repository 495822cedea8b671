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

    // Stores the project's figures (created or replaced) without notifying.
    void saveEnergyNoNotify(Ptr energy);
    // The project's record, if it has one.
    void deleteEnergyOfProjectNoNotify(const std::string& projectId);
    void notify() { notifyListeners(); }
};
