#include "state/app_states.h"

#include <functional>

#include "utils/log.h"

bool AppStates::loadAll()
{
    const std::function<void()> loads[] = {
        [this] { projectState.loadProjects(); },
        [this] { leakState.loadLeaks(); },
        [this] { serviceCompanyState.loadServiceCompanies(); },
        [this] { customerState.loadCustomers(); },
        [this] { unitSystemState.loadUnitSystems(); },
        [this] { repairState.loadRepairs(); },
        [this] { energyState.loadEnergy(); },
    };
    bool all = true;
    m_loadError.clear();
    for (const auto& load : loads) {
        try {
            load();
        } catch (const std::exception& e) {
            Log::line(std::string("Cannot load a table: ") + e.what());
            if (all)
                m_loadError = e.what();
            all = false;
            // Without a connection every other table would only try it again: a server that
            // does not answer would hold the command for its time-out once per table.
            if (!data.db().isOpen())
                break;
        }
    }
    return all;
}
