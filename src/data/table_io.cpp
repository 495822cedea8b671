/*
 * Runs the select, insert, update and delete of a table on the connection that DBManager::getDB
 * gives, asked for anew in each call. Insert and update share one cached pair of SQL texts per
 * table. The marks in those texts are filled by position, so each function has to list its values
 * in the order in which statementsFor placed the columns.
 */
#include "data/table_io.h"

#include <unordered_map>

#include "data/db_manager.h"

// Table and column names come from our own record definitions, never from outside input; every
// value goes in as a bound parameter.
namespace TableIo {

namespace {

struct Statements {
    std::string insert;
    std::string update;
};

// Builds both texts from the first row seen for a table and reuses them for later rows, so rows of
// one table must have the same keys in the same order. Keys id, name give "INSERT INTO t (id,
// name) VALUES (?, ?)" and "UPDATE t SET name = ? WHERE id = ?".
const Statements& statementsFor(const std::string& table, const Json& row)
{
    static std::unordered_map<std::string, Statements> cache;
    auto it = cache.find(table);
    if (it != cache.end())
        return it->second;
    std::string columns;
    std::string marks;
    std::string sets;
    for (auto field = row.begin(); field != row.end(); ++field) {
        if (!columns.empty()) {
            columns += ", ";
            marks += ", ";
        }
        columns += field.key();
        marks += "?";
        if (field.key() != "id") {
            if (!sets.empty())
                sets += ", ";
            sets += field.key() + " = ?";
        }
    }
    Statements s;
    s.insert = "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")";
    s.update = "UPDATE " + table + " SET " + sets + " WHERE id = ?";
    // The returned reference stays valid as the cache grows: an unordered_map does not move its
    // elements when it rehashes.
    return cache.emplace(table, std::move(s)).first->second;
}

} // namespace

std::optional<std::vector<Json>> selectAll(const std::string& table)
{
    Database* db = DBManager::getDB();
    if (!db)
        return std::nullopt;
    return db->query("SELECT * FROM " + table);
}

void insert(const std::string& table, const Json& row)
{
    Database* db = DBManager::getDB();
    if (!db)
        return;
    std::vector<Json> params;
    params.reserve(row.size());
    // Iterating an object this way gives its values in key order, the order of the column list.
    for (const auto& value : row)
        params.push_back(value);
    db->run(statementsFor(table, row).insert, params);
}

void update(const std::string& table, const Json& row)
{
    Database* db = DBManager::getDB();
    if (!db)
        return;
    std::vector<Json> params;
    params.reserve(row.size());
    for (auto field = row.begin(); field != row.end(); ++field) {
        if (field.key() != "id")
            params.push_back(field.value());
    }
    // The id goes last because its mark stands in the WHERE clause, after the SET list. The row
    // must have this key: the const operator[] cannot add a missing one.
    params.push_back(row["id"]);
    db->run(statementsFor(table, row).update, params);
}

void remove(const std::string& table, const std::string& id)
{
    Database* db = DBManager::getDB();
    if (!db)
        return;
    db->run("DELETE FROM " + table + " WHERE id = ?", { Json(id) });
}

} // namespace TableIo
