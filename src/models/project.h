#pragma once

#include <cstdint>
#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// One survey project. The field list below gives the keys of its map form in order, which are also
// the columns of the `project` table, with the type each column is declared with.
struct Project {
    static constexpr const char* kName = "project";

    std::string id;
    std::string create_at;
    std::string update_at;
    std::string name;
    std::string note;
    std::string distance_unit;
    std::string currency_unit;
    std::string flow_unit;
    std::string pressure_unit;
    std::string volume_unit;
    double cost_per_unit = 0;
    std::int64_t operating_hour_per_year = 0;

    static Project fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &Project::id, ColumnType::Text);
        f("create_at", &Project::create_at, ColumnType::Text);
        f("update_at", &Project::update_at, ColumnType::Text);
        f("name", &Project::name, ColumnType::Text);
        f("note", &Project::note, ColumnType::Text);
        f("distance_unit", &Project::distance_unit, ColumnType::Text);
        f("currency_unit", &Project::currency_unit, ColumnType::Text);
        f("flow_unit", &Project::flow_unit, ColumnType::Text);
        f("pressure_unit", &Project::pressure_unit, ColumnType::Text);
        f("volume_unit", &Project::volume_unit, ColumnType::Text);
        f("cost_per_unit", &Project::cost_per_unit, ColumnType::Real);
        f("operating_hour_per_year", &Project::operating_hour_per_year, ColumnType::Integer);
    }
};
