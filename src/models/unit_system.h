/*
 * Defines the record that holds the choice of units, with the field list its map form is read and
 * written by.
 */
#pragma once

#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// The chosen unit system; "Metric" means metric, any other value imperial.
struct UnitSystem {
    static constexpr const char* kName = "unit_system";

    std::string id;
    std::string create_at;
    std::string update_at;
    // Reading checks only that this is a text, so a value other than "Metric" raises no error.
    std::string unit_system;

    static UnitSystem fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &UnitSystem::id, ColumnType::Text);
        f("create_at", &UnitSystem::create_at, ColumnType::Text);
        f("update_at", &UnitSystem::update_at, ColumnType::Text);
        f("unit_system", &UnitSystem::unit_system, ColumnType::Text);
    }
};
