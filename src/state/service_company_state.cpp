/*
 * Loads and writes service company records through the base class, then notifies once the list has
 * changed.
 */
#include "state/service_company_state.h"

void ServiceCompanyState::loadServiceCompanies()
{
    loadList();
    notifyListeners();
}

void ServiceCompanyState::createServiceCompany(Ptr company)
{
    createRecord(std::move(company));
    notifyListeners();
}

void ServiceCompanyState::updateServiceCompany(Ptr company)
{
    updateRecord(std::move(company));
    notifyListeners();
}
