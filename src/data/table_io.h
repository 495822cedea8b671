#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/json_value.h"

// The four statements every table manager runs, on rows in their map form. Without a database
// connection reads give nothing and writes do nothing.
namespace TableIo {

std::optional<std::vector<Json>> selectAll(const std::string& table);
void insert(const std::string& table, const Json& row);
void update(const std::string& table, const Json& row);
void remove(const std::string& table, const std::string& id);

// Reads a whole table into records; one row that does not fit fails the read.
template <class Record> std::optional<std::vector<std::shared_ptr<Record>>> readAll(const std::string& table)
{
    const auto rows = selectAll(table);
    if (!rows)
        return std::nullopt;
    std::vector<std::shared_ptr<Record>> records;
    records.reserve(rows->size());
    for (const Json& row : *rows)
        records.push_back(std::make_shared<Record>(Record::fromJson(row)));
    return records;
}

} // namespace TableIo
