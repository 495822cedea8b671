#pragma once

#include <string>

#include "models/json_value.h"

// The chosen unit system; "Metric" means metric, any other value imperial.
struct UnitSystem {
    static constexpr const char* kName = "unit_system";

    std::string id;
    std::string create_at;
    std::string update_at;
    std::string unit_system;

    static UnitSystem fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &UnitSystem::id);
        f("create_at", &UnitSystem::create_at);
        f("update_at", &UnitSystem::update_at);
        f("unit_system", &UnitSystem::unit_system);
    }
};
