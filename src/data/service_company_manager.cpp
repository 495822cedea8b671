/*
 * Forwards reads, inserts and updates of `service_company` rows straight to TableIo, handing
 * records over in their JSON form; it offers no delete.
 */
#include "data/service_company_manager.h"

#include "data/table_io.h"

std::optional<std::vector<std::shared_ptr<ServiceCompany>>> ServiceCompanyManager::getAllServiceCompany()
{
    return TableIo::readAll<ServiceCompany>("service_company");
}

void ServiceCompanyManager::createServiceCompany(const ServiceCompany& record)
{
    TableIo::insert("service_company", record.toJson());
}

void ServiceCompanyManager::updateServiceCompany(const ServiceCompany& record)
{
    TableIo::update("service_company", record.toJson());
}
