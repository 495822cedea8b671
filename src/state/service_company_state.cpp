#include "state/service_company_state.h"

#include "data/service_company_manager.h"

void ServiceCompanyState::getAllServiceCompany()
{
    replaceAll(ServiceCompanyManager::getAllServiceCompany(), "service_company");
    notifyListeners();
}

void ServiceCompanyState::createServiceCompany(Ptr company)
{
    ServiceCompanyManager::createServiceCompany(*company);
    append(std::move(company));
    notifyListeners();
}

void ServiceCompanyState::updateServiceCompany(Ptr company)
{
    ServiceCompanyManager::updateServiceCompany(*company);
    replaceById(std::move(company));
    notifyListeners();
}

ServiceCompanyState::Ptr ServiceCompanyState::findServiceCompanyByID(const std::string& id) const
{
    return findById(id);
}
