/*
 * Passes each change of the customer table to RecordState and notifies the listeners afterwards,
 * so an exception on the way leaves them uncalled.
 */
#include "state/customer_state.h"

void CustomerState::loadCustomers()
{
    loadList();
    notifyListeners();
}

void CustomerState::createCustomer(Ptr customer)
{
    createRecord(std::move(customer));
    notifyListeners();
}

void CustomerState::updateCustomer(Ptr customer, const Json* edited)
{
    updateRecord(std::move(customer), edited);
    notifyListeners();
}

void CustomerState::deleteCustomer(const Ptr& customer)
{
    deleteRecord(customer);
    notifyListeners();
}
