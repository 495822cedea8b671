#pragma once

#include <string>

#include "data/app_data.h"
#include "state/customer_state.h"
#include "state/energy_state.h"
#include "state/leak_state.h"
#include "state/locale_state.h"
#include "state/page_state.h"
#include "state/project_state.h"
#include "state/repair_state.h"
#include "state/server_link_state.h"
#include "state/service_company_state.h"
#include "state/unit_system_state.h"

// The shared state holders, one each for the whole run, created in this order, over the
// application's folders and database.
struct AppStates {
    explicit AppStates(AppData& appData)
        : data(appData)
        , leakState(appData.db())
        , projectState(appData.db())
        , serviceCompanyState(appData.db())
        , customerState(appData.db())
        , unitSystemState(appData.db())
        , repairState(appData.db())
        , energyState(appData.db())
    {
    }
    AppStates(const AppStates&) = delete;
    AppStates& operator=(const AppStates&) = delete;

    AppData& data;
    LeakState leakState;
    ProjectState projectState;
    ServiceCompanyState serviceCompanyState;
    CustomerState customerState;
    UnitSystemState unitSystemState;
    RepairState repairState;
    EnergyState energyState;
    LocaleState localeState;
    PageState pageState;
    ServerLinkState serverLink;

    // Loads every table; a table that cannot be read is reported on standard output and the
    // other loads go on. Gives false when a load failed; `loadError()` then says why (the first
    // failure), until the next loadAll().
    bool loadAll();
    const std::string& loadError() const { return m_loadError; }

private:
    std::string m_loadError;
};
