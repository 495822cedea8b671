#pragma once

#include "models/service_company.h"
#include "state/record_state.h"

// There is no delete: the one service company, "0", is only created and updated.
class ServiceCompanyState : public RecordState<ServiceCompany> {
    Q_OBJECT
public:
    using RecordState::RecordState;
    using RecordState::reloadRecord;

    const List& serviceCompanyList() const { return m_list; }

    // Reads the service company table into the list, then notifies.
    void loadServiceCompanies();
    void createServiceCompany(Ptr company);
    void updateServiceCompany(Ptr company);
    Ptr findServiceCompanyByID(const std::string& id) const { return findById(id); }
};
