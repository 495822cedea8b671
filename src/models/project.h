#pragma once

#include <cstdint>
#include <string>

#include "models/json_value.h"

// One survey project. Keys, order and types are those of the `project` table.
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
        f("id", &Project::id);
        f("create_at", &Project::create_at);
        f("update_at", &Project::update_at);
        f("name", &Project::name);
        f("note", &Project::note);
        f("distance_unit", &Project::distance_unit);
        f("currency_unit", &Project::currency_unit);
        f("flow_unit", &Project::flow_unit);
        f("pressure_unit", &Project::pressure_unit);
        f("volume_unit", &Project::volume_unit);
        f("cost_per_unit", &Project::cost_per_unit);
        f("operating_hour_per_year", &Project::operating_hour_per_year);
    }
};
