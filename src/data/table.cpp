#include "data/table.h"

#include <limits>

// Table and column names come from our own record definitions, never from outside input; every
// value goes in as a bound parameter.
namespace column {

namespace {

// The error reading the row's map form would give: the found value is described the same way.
[[noreturn]] void fail(const Statement& stmt, int col, const char* key, const char* expected)
{
    jsonfield::fail(key, expected, col < 0 ? Json(nullptr) : stmt.columnValue(col));
}

StoredType typeAt(const Statement& stmt, int col)
{
    return col < 0 ? StoredType::Null : stmt.columnType(col);
}

} // namespace

void read(const Statement& stmt, int col, const char* key, std::string& out)
{
    // A NULL where a text belongs (written by another program or by hand on a shared server) has
    // nothing to lose: it reads as the empty text instead of failing every read of its table.
    if (col >= 0 && typeAt(stmt, col) == StoredType::Null) {
        out.clear();
        return;
    }
    if (typeAt(stmt, col) != StoredType::Text)
        fail(stmt, col, key, "a text");
    out.assign(stmt.columnText(col));
}

void read(const Statement& stmt, int col, const char* key, std::optional<std::string>& out)
{
    if (typeAt(stmt, col) == StoredType::Null) {
        out.reset();
        return;
    }
    read(stmt, col, key, out.emplace());
}

void read(const Statement& stmt, int col, const char* key, double& out)
{
    switch (typeAt(stmt, col)) {
    case StoredType::Integer:
        out = static_cast<double>(stmt.columnInt64(col));
        return;
    case StoredType::Real:
        out = stmt.columnDouble(col);
        return;
    default:
        fail(stmt, col, key, "a number");
    }
}

void read(const Statement& stmt, int col, const char* key, std::optional<double>& out)
{
    if (typeAt(stmt, col) == StoredType::Null) {
        out.reset();
        return;
    }
    read(stmt, col, key, out.emplace());
}

void read(const Statement& stmt, int col, const char* key, std::int64_t& out)
{
    if (typeAt(stmt, col) != StoredType::Integer)
        fail(stmt, col, key, "an integer");
    out = stmt.columnInt64(col);
}

void read(const Statement& stmt, int col, const char* key, std::optional<std::int64_t>& out)
{
    if (typeAt(stmt, col) == StoredType::Null) {
        out.reset();
        return;
    }
    read(stmt, col, key, out.emplace());
}

std::vector<int> positions(const Statement& stmt, const std::vector<std::string>& keys)
{
    std::vector<int> at(keys.size(), -1);
    const int columns = stmt.columnCount();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        for (int c = 0; c < columns; ++c) {
            if (keys[k] == stmt.columnName(c)) {
                at[k] = c;
                break;
            }
        }
    }
    return at;
}

} // namespace column
