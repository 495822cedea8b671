#pragma once

#include "state/customer_state.h"
#include "state/leak_state.h"
#include "state/locale_state.h"
#include "state/page_state.h"
#include "state/project_state.h"
#include "state/service_company_state.h"
#include "state/unit_system_state.h"

// The shared state holders, one each for the whole run, created in this order.
struct AppStates {
    LeakState leakState;
    ProjectState projectState;
    ServiceCompanyState serviceCompanyState;
    CustomerState customerState;
    UnitSystemState unitSystemState;
    LocaleState localeState;
    PageState pageState;

    // Loads every table; a table that cannot be read is reported on standard output and the
    // other loads go on.
    void loadAll();
};
