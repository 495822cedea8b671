#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/notifier.h"

// The in-memory working copy of one table. Every write goes to the database first; the list
// changes and listeners are told only when that succeeded, so a failed write leaves memory
// exactly as it was.
template <class Record>
class RecordState : public Notifier {
public:
    using Ptr = std::shared_ptr<Record>;
    using List = std::vector<Ptr>;

    using Notifier::Notifier;

    // The records themselves, shared with the screens; change them only through the operations.
    const List& list() const { return m_list; }

protected:
    void replaceAll(std::optional<List> loaded, const char* table)
    {
        if (!loaded)
            throw std::runtime_error(std::string("no database connection: the ") + table
                + " table could not be read");
        m_list = std::move(*loaded);
    }

    void append(Ptr record) { m_list.push_back(std::move(record)); }

    // The entry with the record's id is replaced at its position.
    void replaceById(Ptr record)
    {
        const auto it = std::find_if(m_list.begin(), m_list.end(),
            [&](const Ptr& r) { return r->id == record->id; });
        if (it == m_list.end())
            throw std::out_of_range("RangeError: no record with id \"" + record->id + "\" in the list");
        *it = std::move(record);
    }

    // Only this very object is removed; an equal copy leaves the list as it is.
    void removeIdentical(const Ptr& record)
    {
        const auto it = std::find(m_list.begin(), m_list.end(), record);
        if (it != m_list.end())
            m_list.erase(it);
    }

    Ptr findById(const std::string& id) const
    {
        const auto it = std::find_if(m_list.begin(), m_list.end(), [&](const Ptr& r) { return r->id == id; });
        return it == m_list.end() ? nullptr : *it;
    }

    List m_list;
};
