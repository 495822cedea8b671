#include "state/app_states.h"

#include <functional>
#include <iostream>

void AppStates::loadAll()
{
    const std::function<void()> loads[] = {
        [this] { projectState.getAllProject(); },
        [this] { leakState.getAllLeak(); },
        [this] { serviceCompanyState.getAllServiceCompany(); },
        [this] { customerState.getAllCustomer(); },
        [this] { unitSystemState.getAllUnitSystem(); },
    };
    for (const auto& load : loads) {
        try {
            load();
        } catch (const std::exception& e) {
            std::cout << "Unhandled exception: " << e.what() << std::endl;
        }
    }
}
