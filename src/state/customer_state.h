#pragma once

#include "models/customer.h"
#include "state/record_state.h"

class CustomerState : public RecordState<Customer> {
    Q_OBJECT
public:
    using RecordState::RecordState;
    using RecordState::reloadRecord;

    const List& customerList() const { return m_list; }

    // Reads the customer table into the list, then notifies.
    void loadCustomers();
    void createCustomer(Ptr customer);
    // `edited`: the fields a form changed, with their values when the editing began (RecordState).
    void updateCustomer(Ptr customer, const Json* edited = nullptr);
    void deleteCustomer(const Ptr& customer);
    Ptr findCustomerByID(const std::string& id) const { return findById(id); }
};
