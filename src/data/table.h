#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/db_manager.h"

// Moving values between a statement's columns and a record's fields. A value that does not fit the
// field fails with the same TypeError (and text) as reading the record's map form would.
namespace column {

void read(const Statement& stmt, int col, const char* key, std::string& out);
void read(const Statement& stmt, int col, const char* key, std::optional<std::string>& out);
void read(const Statement& stmt, int col, const char* key, double& out);
void read(const Statement& stmt, int col, const char* key, std::optional<double>& out);
void read(const Statement& stmt, int col, const char* key, std::int64_t& out);
void read(const Statement& stmt, int col, const char* key, std::optional<std::int64_t>& out);

inline void bind(Statement& stmt, int index, const std::string& value)
{
    stmt.bind(index, std::string_view(value));
}
inline void bind(Statement& stmt, int index, double value)
{
    stmt.bind(index, value);
}
inline void bind(Statement& stmt, int index, std::int64_t value)
{
    stmt.bind(index, value);
}
template <class T> void bind(Statement& stmt, int index, const std::optional<T>& value)
{
    if (value)
        bind(stmt, index, *value);
    else
        stmt.bindNull(index);
}

// Feeds a field's value to a digest, with a mark that tells null from empty and a number from a
// text.
template <class Mix> void digest(Mix& mix, const std::string& value)
{
    const char mark = 's';
    const std::size_t size = value.size();
    mix(&mark, 1);
    mix(&size, sizeof size);
    mix(value.data(), value.size());
}
template <class Mix> void digest(Mix& mix, double value)
{
    const char mark = 'd';
    mix(&mark, 1);
    mix(&value, sizeof value);
}
template <class Mix> void digest(Mix& mix, std::int64_t value)
{
    const char mark = 'i';
    mix(&mark, 1);
    mix(&value, sizeof value);
}
template <class Mix, class T> void digest(Mix& mix, const std::optional<T>& value)
{
    if (value) {
        digest(mix, *value);
    } else {
        const char mark = 'n';
        mix(&mark, 1);
    }
}

// The position of each of the record's fields among the statement's columns, -1 where a column
// of that name is missing (the field then reads as null).
std::vector<int> positions(const Statement& stmt, const std::vector<std::string>& keys);

} // namespace column

// A save refused because another workstation changed or deleted the row since this one read it:
// nothing was written. `current` is the row as it is now (null when it was deleted), in map form.
class ConflictError : public std::runtime_error {
public:
    ConflictError(const std::string& table, const std::string& id, Json current)
        : std::runtime_error(table + " \"" + id + "\" was " + (current.is_null() ? "deleted" : "changed")
            + " on another workstation since it was read")
        , m_table(table)
        , m_id(id)
        , m_current(std::move(current))
    {
    }
    const std::string& table() const { return m_table; }
    const std::string& id() const { return m_id; }
    const Json& current() const { return m_current; }

private:
    std::string m_table;
    std::string m_id;
    Json m_current;
};

// One table of the database, described by its record's field list: the columns are the record's
// keys in order, declared with the field's column type, `id` first and the primary key. Rows are
// read straight into records and records bound straight into statements.
template <class Record> class Table {
public:
    using Ptr = std::shared_ptr<Record>;

    explicit Table(DBManager& db)
        : m_db(db)
    {
    }

    static const char* name() { return Record::kName; }

    static const std::vector<std::string>& keys()
    {
        static const std::vector<std::string> list = [] {
            std::vector<std::string> k;
            Record::fields([&](const char* key, auto, ColumnType) { k.emplace_back(key); });
            return k;
        }();
        return list;
    }

    // "CREATE TABLE leak(id TEXT PRIMARY KEY, project_id TEXT, ...)" as the local file has it;
    // nothing but the key is constrained.
    static std::string createStatement()
    {
        return createStatement([](ColumnType declared, FieldKind) { return columnTypeName(declared); }, "");
    }

    // The same table as `db`'s engine declares it.
    static std::string createStatementFor(const Database& db)
    {
        return createStatement(
            [&](ColumnType declared, FieldKind held) { return db.columnDeclaration(declared, held); },
            db.rowidDeclaration());
    }

    // Every row, in the order they were inserted. A row that does not fit its record fails the
    // whole read. Columns are matched by name, so a table of another shape fails on the fields it
    // lacks.
    std::vector<Ptr> getAll()
    {
        Database& db = m_db.database();
        // An engine that sorts a large table slower than the rows arrive already in order or
        // nearly so sends its own order with the rowid, and they are put in order here.
        const bool sortHere = !db.keepsRowidOrder();
        Statement stmt = db.prepare(std::string("SELECT * FROM ") + name() + (sortHere ? "" : " ORDER BY rowid"));
        const std::vector<int> at = column::positions(stmt, keys());
        const int rowid = sortHere ? column::positions(stmt, { "rowid" }).front() : -1;
        stmt.streamRows();
        std::vector<Ptr> records;
        std::vector<std::pair<std::int64_t, std::size_t>> order;
        while (stmt.step()) {
            auto record = std::make_shared<Record>();
            std::size_t i = 0;
            Record::fields(
                [&](const char* key, auto member, ColumnType) { column::read(stmt, at[i++], key, (*record).*member); });
            if (rowid >= 0)
                order.emplace_back(stmt.columnInt64(rowid), records.size());
            records.push_back(std::move(record));
        }
        if (!std::is_sorted(order.begin(), order.end())) {
            std::sort(order.begin(), order.end());
            std::vector<Ptr> sorted;
            sorted.reserve(records.size());
            for (const auto& [id, index] : order)
                sorted.push_back(std::move(records[index]));
            records = std::move(sorted);
        }
        return records;
    }

    // Where each row stands in the order rows were inserted, by id: the rowid, which orders a
    // read of the whole table (getAll). An id held twice keeps its first row's.
    std::unordered_map<std::string, std::int64_t> insertionOrder()
    {
        Statement stmt = m_db.database().prepare(std::string("SELECT id, rowid FROM ") + name());
        std::unordered_map<std::string, std::int64_t> order;
        while (stmt.step()) {
            const std::int64_t rowid = stmt.columnInt64(1);
            const auto [it, added] = order.emplace(std::string(stmt.columnText(0)), rowid);
            if (!added)
                it->second = std::min(it->second, rowid);
        }
        return order;
    }

    // The row with this id, locked until the transaction ends; null when there is none. Only where
    // the engine checks conflicts (Database::checksConflicts), which knows row locks.
    Ptr getForUpdate(const std::string& id) { return getOne(id, " FOR UPDATE"); }
    // The row with this id; null when there is none.
    Ptr getById(const std::string& id) { return getOne(id, ""); }

private:
    Ptr getOne(const std::string& id, const char* lock)
    {
        Statement stmt = m_db.database().prepare(std::string("SELECT * FROM ") + name() + " WHERE id = ?" + lock);
        stmt.bind(1, std::string_view(id));
        const std::vector<int> at = column::positions(stmt, keys());
        if (!stmt.step())
            return nullptr;
        auto record = std::make_shared<Record>();
        std::size_t i = 0;
        Record::fields(
            [&](const char* key, auto member, ColumnType) { column::read(stmt, at[i++], key, (*record).*member); });
        return record;
    }

public:
    // A digest of every field, to tell whether a row changed since it was read.
    static std::uint64_t fingerprint(const Record& record)
    {
        std::uint64_t hash = 14695981039346656037ull;
        const auto mix = [&](const void* data, std::size_t size) {
            const std::size_t part
                = std::hash<std::string_view> {}(std::string_view(static_cast<const char*>(data), size));
            hash = (hash ^ part) * 1099511628211ull + 0x9e3779b97f4a7c15ull;
        };
        Record::fields([&](const char*, auto member, ColumnType) { column::digest(mix, record.*member); });
        return hash;
    }

    // Every write tells the connections that follow the data which rows it wrote
    // (Database::noteWrite), so that their lists follow; a write that found no row tells nothing.

    // A plain insert: an id that is stored already fails with the database's constraint error.
    void create(const Record& record) { write(insertStatement(), record); }
    // Plain inserts of `count` records in one statement, in their order: a server answers once
    // for all of them instead of once per row. An id stored already fails them all.
    void createSeveral(const std::shared_ptr<Record>* records, std::size_t count)
    {
        std::string sql = insertStatement();
        const std::string row = sql.substr(sql.rfind(" ("));
        for (std::size_t i = 1; i < count; ++i)
            sql += "," + row;
        Database& db = m_db.database();
        Statement stmt = db.prepare(sql);
        int index = 1;
        for (std::size_t i = 0; i < count; ++i) {
            Record::fields(
                [&](const char*, auto member, ColumnType) { column::bind(stmt, index++, (*records[i]).*member); });
        }
        stmt.run();
        for (std::size_t i = 0; i < count; ++i)
            noteWritten(db, records[i]->id);
    }
    // The most records createSeveral takes at once: a statement has at most 65,535 parameters.
    static std::size_t mostCreatedAtOnce() { return std::max<std::size_t>(1, 30000 / keys().size()); }
    // Every column of the row with the record's id; no such row is no error.
    void update(const Record& record) { write(updateStatement(), record); }
    void remove(const Record& record)
    {
        Database& db = m_db.database();
        Statement stmt = db.prepare(std::string("DELETE FROM ") + name() + " WHERE id = ?");
        stmt.bind(1, std::string_view(record.id));
        stmt.run();
        noteWritten(db, record.id);
    }
    // Every row whose `column` (one of the record's keys) holds `value`: the rows of one project,
    // also those this program never read. The others hear that any row of the table may have
    // changed.
    void removeWhere(const char* column, const std::string& value)
    {
        Database& db = m_db.database();
        Statement stmt = db.prepare(std::string("DELETE FROM ") + name() + " WHERE " + column + " = ?");
        stmt.bind(1, std::string_view(value));
        stmt.run();
        noteWritten(db, std::string());
    }

private:
    template <class Declare> static std::string createStatement(Declare declare, const std::string& rowid)
    {
        std::string sql = std::string("CREATE TABLE ") + name() + "(";
        bool first = true;
        Record::fields([&](const char* key, auto member, ColumnType type) {
            using Held = std::remove_cvref_t<decltype(std::declval<Record&>().*member)>;
            if (!first)
                sql += ", ";
            sql += std::string(key) + " " + declare(type, FieldKindOf<Held>::value) + (first ? " PRIMARY KEY" : "");
            first = false;
        });
        return sql + rowid + ")";
    }

    void write(const std::string& sql, const Record& record)
    {
        Database& db = m_db.database();
        Statement stmt = db.prepare(sql);
        int index = 1;
        Record::fields([&](const char*, auto member, ColumnType) { column::bind(stmt, index++, record.*member); });
        stmt.run();
        noteWritten(db, record.id);
    }

    static void noteWritten(Database& db, const std::string& id)
    {
        if (db.changes() > 0)
            db.noteWrite(name(), id);
    }

    static const std::string& insertStatement()
    {
        static const std::string sql = [] {
            std::string columns;
            std::string marks;
            for (const std::string& key : keys()) {
                columns += (columns.empty() ? "" : ", ") + key;
                marks += marks.empty() ? "?" : ", ?";
            }
            return std::string("INSERT INTO ") + name() + " (" + columns + ") VALUES (" + marks + ")";
        }();
        return sql;
    }

    // Numbered parameters, so the record binds in field order as for the insert: ?1 is the id.
    static const std::string& updateStatement()
    {
        static const std::string sql = [] {
            std::string sets;
            for (std::size_t i = 1; i < keys().size(); ++i)
                sets += (sets.empty() ? "" : ", ") + keys()[i] + " = ?" + std::to_string(i + 1);
            return std::string("UPDATE ") + name() + " SET " + sets + " WHERE id = ?1";
        }();
        return sql;
    }

    DBManager& m_db;
};
