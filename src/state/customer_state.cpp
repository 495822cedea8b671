#include "state/customer_state.h"

#include "data/customer_manager.h"

void CustomerState::getAllCustomer()
{
    replaceAll(CustomerManager::getAllCustomer(), "customer");
    notifyListeners();
}

void CustomerState::createCustomer(Ptr customer)
{
    CustomerManager::createCustomer(*customer);
    append(std::move(customer));
    notifyListeners();
}

void CustomerState::updateCustomer(Ptr customer)
{
    CustomerManager::updateCustomer(*customer);
    replaceById(std::move(customer));
    notifyListeners();
}

void CustomerState::deleteCustomer(const Ptr& customer)
{
    CustomerManager::deleteCustomer(*customer);
    removeIdentical(customer);
    notifyListeners();
}

CustomerState::Ptr CustomerState::findCustomerByID(const std::string& id) const
{
    return findById(id);
}
