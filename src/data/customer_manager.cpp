/*
 * Maps customer operations onto the "customer" table: inserts and updates pass the whole record as
 * JSON, a deletion just its id, and nothing is caught here.
 */
#include "data/customer_manager.h"

#include "data/table_io.h"

std::optional<std::vector<std::shared_ptr<Customer>>> CustomerManager::getAllCustomer()
{
    return TableIo::readAll<Customer>("customer");
}

void CustomerManager::createCustomer(const Customer& record)
{
    TableIo::insert("customer", record.toJson());
}

void CustomerManager::updateCustomer(const Customer& record)
{
    TableIo::update("customer", record.toJson());
}

void CustomerManager::deleteCustomer(const Customer& record)
{
    TableIo::remove("customer", record.id);
}
