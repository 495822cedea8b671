#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/notifier.h"

// The in-memory working copy of one table. Every write goes to the database first; the list
// changes and listeners are told only when that succeeded, so a failed write leaves memory
// exactly as it was.
template <class Record> class RecordState : public Notifier {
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
            throw std::runtime_error(std::string("no database connection: the ") + table + " table could not be read");
        m_list = std::move(*loaded);
        m_byId.clear();
        for (const Ptr& r : m_list)
            m_byId.emplace(r->id, r);
    }

    void append(Ptr record)
    {
        m_byId.emplace(record->id, record);
        m_list.push_back(std::move(record));
    }

    // The entry with the record's id is replaced at its position.
    void replaceById(Ptr record)
    {
        const Ptr current = findById(record->id);
        if (!current)
            throw std::out_of_range("RangeError: no record with id \"" + record->id + "\" in the list");
        *std::find(m_list.begin(), m_list.end(), current) = record;
        m_byId[record->id] = std::move(record);
    }

    // Only this very object is removed; an equal copy leaves the list as it is.
    void removeIdentical(const Ptr& record)
    {
        const auto it = std::find(m_list.begin(), m_list.end(), record);
        if (it == m_list.end())
            return;
        m_list.erase(it);
        const auto indexed = m_byId.find(record->id);
        if (indexed != m_byId.end() && indexed->second == record) {
            // Another entry with the same id (possible only without a database) takes its place.
            const auto next
                = std::find_if(m_list.begin(), m_list.end(), [&](const Ptr& r) { return r->id == record->id; });
            if (next == m_list.end())
                m_byId.erase(indexed);
            else
                indexed->second = *next;
        }
    }

    // The first record in the list with this id. Looked up in an index: an import looks up
    // every leak it reads among all stored leaks.
    Ptr findById(const std::string& id) const
    {
        const auto it = m_byId.find(id);
        return it == m_byId.end() ? nullptr : it->second;
    }

    List m_list;

private:
    std::unordered_map<std::string, Ptr> m_byId;
};
