#pragma once

#include "models/unit_system.h"
#include "state/record_state.h"

class UnitSystemState : public RecordState<UnitSystem> {
    Q_OBJECT
public:
    using RecordState::RecordState;

    const List& unitSystemList() const { return m_list; }

    // Reads the unit system table into the list, then notifies.
    void loadUnitSystems();
    // The record "0", the only one the application uses, or nullptr.
    Ptr findUnitSystem() const { return findById("0"); }
    // True unless the record "0" exists and names another system than "Metric".
    bool isMetricSystem() const;

    // Stores the record "0" with `system` ("Metric" or "Imperial"), creating it when there is
    // none, then notifies. Both time stamps are the local date and time of the change.
    void saveUnitSystem(const std::string& system);
};
