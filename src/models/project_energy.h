#pragma once

#include <optional>
#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// What a project's leaks cost in electricity and CO2: the compressed-air system's specific power,
// the electricity's emission factor and its price. Kept in a table of the application's own beside
// the project table; its id is the project's id. A project without a row has the defaults.
struct ProjectEnergy {
    static constexpr const char* kName = "project_energy";

    // 5.65 kW per m³/min (16 kW per 100 cfm): a common figure for plants at about 7 bar, where a
    // system of average efficiency draws 0.09–0.1 kWh per m³ of free air.
    static constexpr double kDefaultSpecificPower = 5.65;
    // 0.40 kg CO2 per kWh: the order of a European grid mix of recent years; it differs by country
    // and year, so the user is expected to correct it.
    static constexpr double kDefaultEmissionFactor = 0.40;

    std::string id;
    double specific_power = kDefaultSpecificPower;   // kW per m³/min, whatever units the screen shows
    double emission_factor = kDefaultEmissionFactor; // kg CO2 per kWh
    std::optional<double> energy_price;              // per kWh in the project's currency; none: unknown
    std::string update_at;                           // whole seconds since 1970

    static ProjectEnergy fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &ProjectEnergy::id, ColumnType::Text);
        f("specific_power", &ProjectEnergy::specific_power, ColumnType::Real);
        f("emission_factor", &ProjectEnergy::emission_factor, ColumnType::Real);
        f("energy_price", &ProjectEnergy::energy_price, ColumnType::Real);
        f("update_at", &ProjectEnergy::update_at, ColumnType::Text);
    }
};
