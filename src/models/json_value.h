#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "models/column_type.h"

// Ordered, so that a record's map keeps its keys in column order.
using Json = nlohmann::ordered_json;

// A value in a record's map that does not fit the field. The text names the key and what was
// found, because the import shows it to the user as it is.
class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jsonfield {

// How a value reads in an error text: 2.0, "abc", null, an object, a list.
std::string describe(const Json& value);

[[noreturn]] void fail(const char* key, const char* expected, const Json& found);

const Json& valueOf(const Json& map, const char* key);

void read(const Json& map, const char* key, std::string& out);
void read(const Json& map, const char* key, std::optional<std::string>& out);
void read(const Json& map, const char* key, double& out);
void read(const Json& map, const char* key, std::optional<double>& out);
void read(const Json& map, const char* key, std::int64_t& out);
void read(const Json& map, const char* key, std::optional<std::int64_t>& out);

template <class T> Json write(const T& value)
{
    return Json(value);
}

template <class T> Json write(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

void requireObject(const Json& map, const char* what);

// Records describe their fields once, as (key, member, column type) in column order; reading and
// writing the map both walk that list, and so does the record's table, so none of them can disagree
// on keys or order.
template <class Record> Record readRecord(const Json& map)
{
    requireObject(map, Record::kName);
    Record record;
    Record::fields([&](const char* key, auto member, ColumnType) { read(map, key, record.*member); });
    return record;
}

template <class Record> Json writeRecord(const Record& record)
{
    Json map = Json::object();
    Record::fields([&](const char* key, auto member, ColumnType) { map[key] = write(record.*member); });
    return map;
}

} // namespace jsonfield
