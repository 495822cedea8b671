#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/table.h"
#include "state/notifier.h"

// The in-memory working copy of one table. Every write goes to the database first; the list
// changes and listeners are told only when that succeeded. A failed write leaves the list as it
// was, but not a record that the caller changed in place before handing it over: that object is
// the list's own and keeps the caller's changes.
template <class Record> class RecordState : public Notifier {
public:
    using Ptr = std::shared_ptr<Record>;
    using List = std::vector<Ptr>;

    explicit RecordState(DBManager& db, QObject* parent = nullptr)
        : Notifier(parent)
        , m_db(db)
        , m_table(db)
    {
    }

    // The records themselves, shared with the screens; change them only through the operations.
    const List& list() const { return m_list; }

    // Reads these rows again after another workstation wrote them, then notifies unless a batch
    // that notifies at its end asks not to.
    void refreshRows(const std::vector<std::string>& ids, bool notify = true)
    {
        bool added = false;
        for (const std::string& id : ids) {
            const Ptr row = m_table.getById(id);
            if (!isChange(id, row))
                continue;
            added = reloadRecord(id, row ? row->toJson() : Json(nullptr)) || added;
        }
        if (added)
            placeInTableOrder();
        if (notify)
            notifyListeners();
    }

protected:
    // Reads the whole table; a table that cannot be read leaves the list as it was.
    void loadList()
    {
        List loaded = m_table.getAll();
        m_list = std::move(loaded);
        m_byId.clear();
        m_indexed = false;
        m_read.clear();
        if (checksConflicts()) {
            for (const Ptr& record : m_list)
                m_read.emplace(record->id, Table<Record>::fingerprint(*record));
        }
    }

    void createRecord(Ptr record)
    {
        m_table.create(*record);
        if (checksConflicts())
            m_read[record->id] = Table<Record>::fingerprint(*record);
        addToList(std::move(record));
    }

    // createRecord for each, in order; on a server many rows per statement, as a round trip per
    // row would cost an import of thousands of leaks more than the rows themselves. The list
    // takes each batch once it is written.
    // `added` is told of each record the list took.
    template <class Added> void createRecords(const std::vector<Ptr>& records, Added added)
    {
        const std::size_t most
            = m_db.database().engine() == Database::Engine::PostgreSQL ? Table<Record>::mostCreatedAtOnce() : 1;
        for (std::size_t from = 0; from < records.size();) {
            const std::size_t count = std::min(most, records.size() - from);
            if (count == 1)
                m_table.create(*records[from]);
            else
                m_table.createSeveral(&records[from], count);
            for (std::size_t i = from; i < from + count; ++i) {
                if (checksConflicts())
                    m_read[records[i]->id] = Table<Record>::fingerprint(*records[i]);
                addToList(records[i]);
                added(*records[i]);
            }
            from += count;
        }
    }

    // The row is written first; then the entry with the record's id is replaced at its position,
    // or, when the list has no such entry, the operation fails with the row already written.
    //
    // On a server, where other workstations write too, the row must still be as this one read or
    // last wrote it: otherwise ConflictError, and nothing is written.
    //
    // A form's save names instead the fields the user changed, each with the value it had when
    // the user began to edit it (`edited`: column → value); the screens keep showing other
    // workstations' changes meanwhile. Only those fields are checked, against the row as it is
    // now: one that another workstation changed too, to another value, is refused. Every other
    // column is taken from the row as it is now, so the other workstation's changes stay, and
    // `record` is given those values.
    void updateRecord(Ptr record, const Json* edited = nullptr)
    {
        if (checksConflicts()) {
            Database& db = m_db.database();
            ScopedTransaction transaction(db);
            const Ptr current = m_table.getForUpdate(record->id);
            if (edited) {
                if (!current)
                    throw ConflictError(Record::kName, record->id, Json(nullptr));
                Json merged = current->toJson();
                const Json mine = record->toJson();
                for (const auto& [key, began] : edited->items()) {
                    if (!merged.contains(key) || !mine.contains(key))
                        continue;
                    if (merged[key] != began && merged[key] != mine[key])
                        throw ConflictError(Record::kName, record->id, current->toJson());
                    merged[key] = mine[key];
                }
                if (mine.contains("update_at"))
                    merged["update_at"] = mine["update_at"];
                *record = Record::fromJson(merged);
            } else {
                // A row never read here is nobody's change: the update goes as on the local file.
                const auto read = m_read.find(record->id);
                if (read != m_read.end() && (!current || Table<Record>::fingerprint(*current) != read->second))
                    throw ConflictError(Record::kName, record->id, current ? current->toJson() : Json(nullptr));
            }
            m_table.update(*record);
            // Alone, the write is its own batch; in a command's batch the command commits.
            transaction.commit();
            m_read[record->id] = Table<Record>::fingerprint(*record);
        } else {
            m_table.update(*record);
        }
        if (!findById(record->id))
            throw std::out_of_range("no record with id \"" + record->id + "\" in the list");
        replace(std::move(record));
    }

    // Whether `row`, as read now, differs from the list's record with its id: a record that is
    // the same stays the same object, as the screens that hold it expect.
    bool isChange(const std::string& id, const Ptr& row)
    {
        const Ptr held = findById(id);
        if (!row || !held)
            return row || held;
        return Table<Record>::fingerprint(*row) != Table<Record>::fingerprint(*held);
    }

    // Whether writes are checked against other workstations' changes.
    bool checksConflicts() const { return m_db.onServer(); }

    // Puts `record` back in the place of the entry with its id, without writing anything: for a
    // batch whose writes were rolled back, so memory shows again what the database holds.
    void restoreRecord(Ptr record)
    {
        if (!findById(record->id))
            return;
        if (checksConflicts())
            m_read[record->id] = Table<Record>::fingerprint(*record);
        replace(std::move(record));
    }

    // Takes the row as another workstation left it (`current`, as ConflictError gives it; null
    // when it was deleted) into the list in place of the record with its id, so the screens show it
    // and the next save is checked against it.
    // Gives whether the record was new to the list, which then holds it last (placeInTableOrder).
    bool reloadRecord(const std::string& id, const Json& current)
    {
        if (current.is_null()) {
            if (const Ptr gone = findById(id))
                dropFromList(gone);
            m_read.erase(id);
            return false;
        }
        auto record = std::make_shared<Record>(Record::fromJson(current));
        m_read[id] = Table<Record>::fingerprint(*record);
        if (findById(id)) {
            replace(std::move(record));
            return false;
        }
        addToList(std::move(record));
        return true;
    }

    // Puts the list in the table's order, as loadList reads it. Rows another workstation added
    // are read one by one, in whatever order their ids came, and would otherwise stay after every
    // row this workstation read or wrote before them: the same project would list its leaks in
    // one order here and in another after a restart, or on the local file. The records stay the
    // same objects; one the table no longer holds stays where it was among the others' order.
    void placeInTableOrder()
    {
        const std::unordered_map<std::string, std::int64_t> order = m_table.insertionOrder();
        std::vector<std::int64_t> ranks;
        ranks.reserve(m_list.size());
        std::int64_t last = 0;
        for (const Ptr& record : m_list) {
            const auto it = order.find(record->id);
            last = it == order.end() ? last : it->second;
            ranks.push_back(last);
        }
        std::vector<std::size_t> at(m_list.size());
        for (std::size_t i = 0; i < at.size(); ++i)
            at[i] = i;
        std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
        List sorted;
        sorted.reserve(m_list.size());
        for (const std::size_t i : at)
            sorted.push_back(m_list[i]);
        m_list = std::move(sorted);
        m_byId.clear();
        m_indexed = false;
    }

    // The row goes; from the list only this very object is removed, an equal copy leaves it as it is.
    void deleteRecord(const Ptr& record)
    {
        m_table.remove(*record);
        m_read.erase(record->id);
        dropFromList(record);
    }

    void addToList(Ptr record)
    {
        if (m_indexed)
            m_byId.emplace(record->id, Entry { record, m_list.size() });
        m_list.push_back(std::move(record));
    }

    void dropFromList(const Ptr& record)
    {
        const auto it = std::find(m_list.begin(), m_list.end(), record);
        if (it == m_list.end())
            return;
        m_list.erase(it);
        if (!m_indexed)
            return;
        const auto indexed = m_byId.find(record->id);
        if (indexed != m_byId.end() && indexed->second.record == record) {
            // A table made by other means may hold an id twice; the next entry then takes its place.
            const auto next
                = std::find_if(m_list.begin(), m_list.end(), [&](const Ptr& r) { return r->id == record->id; });
            if (next == m_list.end())
                m_byId.erase(indexed);
            else
                indexed->second = Entry { *next, static_cast<std::size_t>(next - m_list.begin()) };
        }
    }

    // The first record in the list with this id. Looked up in an index: an import looks up
    // every leak it reads among all stored leaks. The index is made on the first look-up, so a
    // load that nobody searches (the project list, `quor list`) costs neither its time nor its
    // memory.
    Ptr findById(const std::string& id) const
    {
        if (!m_indexed) {
            m_byId.reserve(m_list.size());
            for (std::size_t i = 0; i < m_list.size(); ++i)
                m_byId.emplace(m_list[i]->id, Entry { m_list[i], i });
            m_indexed = true;
        }
        const auto it = m_byId.find(id);
        return it == m_byId.end() ? nullptr : it->second.record;
    }

    DBManager& dbManager() const { return m_db; }

    List m_list;

private:
    // The indexed record and where it was in the list when last seen. A record only moves towards
    // the front (when one before it is removed; new ones are appended), so it is found by looking
    // back from there: a save of thousands of leaks among a hundred thousand does not search the
    // whole list for each.
    struct Entry {
        Ptr record;
        std::size_t hint;
    };

    // Puts `record` in the place of the indexed entry with its id (which must exist).
    void replace(Ptr record)
    {
        Entry& entry = m_byId.at(record->id);
        std::size_t at = std::min(entry.hint, m_list.size() - 1);
        while (at > 0 && m_list[at] != entry.record)
            --at;
        if (m_list[at] != entry.record) {
            const auto it = std::find(m_list.begin(), m_list.end(), entry.record);
            if (it == m_list.end())
                throw std::logic_error("the index of \"" + record->id + "\" points at no entry of the list");
            at = static_cast<std::size_t>(it - m_list.begin());
        }
        m_list[at] = record;
        entry = Entry { std::move(record), at };
    }

    DBManager& m_db;
    Table<Record> m_table;
    // On a server: the digest of each row as this workstation last read or wrote it.
    std::unordered_map<std::string, std::uint64_t> m_read;
    mutable std::unordered_map<std::string, Entry> m_byId;
    mutable bool m_indexed = false;
};
