#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "models/customer.h"

// Rows of the `customer` table as Customer records.
class CustomerManager {
public:
    static std::optional<std::vector<std::shared_ptr<Customer>>> getAllCustomer();
    static void createCustomer(const Customer& record);
    static void updateCustomer(const Customer& record);
    static void deleteCustomer(const Customer& record);
};
