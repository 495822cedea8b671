#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "models/service_company.h"

// Rows of the `service_company` table as ServiceCompany records.
class ServiceCompanyManager {
public:
    static std::optional<std::vector<std::shared_ptr<ServiceCompany>>> getAllServiceCompany();
    static void createServiceCompany(const ServiceCompany& record);
    static void updateServiceCompany(const ServiceCompany& record);
};
