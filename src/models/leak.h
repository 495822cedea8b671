#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/json_value.h"

// One leak found during a survey. Keys, order and types are those of the `leak` table.
struct Leak {
    static constexpr const char* kName = "leak";

    std::string id;
    std::string project_id;
    std::string create_at;
    std::string update_at;
    std::string tag;
    std::string location;
    std::string grp;
    std::string note;
    double distance = 0;
    double pressure = 0;
    double sound_level = 0;
    std::int64_t leakage_grade = 0;
    double calculate_loss = 0;
    double calculate_costs = 0;
    std::string voice1_url;
    std::string voice2_url;
    std::string image1_url;
    std::string image2_url;
    std::optional<std::string> distance_unit;
    std::optional<std::string> currency_unit;
    std::optional<std::string> flow_unit;
    std::optional<std::string> pressure_unit;
    std::optional<std::string> volume_unit;
    std::optional<double> cost_per_unit;
    std::optional<std::int64_t> operating_hour_per_year;

    static Leak fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &Leak::id);
        f("project_id", &Leak::project_id);
        f("create_at", &Leak::create_at);
        f("update_at", &Leak::update_at);
        f("tag", &Leak::tag);
        f("location", &Leak::location);
        f("grp", &Leak::grp);
        f("note", &Leak::note);
        f("distance", &Leak::distance);
        f("pressure", &Leak::pressure);
        f("sound_level", &Leak::sound_level);
        f("leakage_grade", &Leak::leakage_grade);
        f("calculate_loss", &Leak::calculate_loss);
        f("calculate_costs", &Leak::calculate_costs);
        f("voice1_url", &Leak::voice1_url);
        f("voice2_url", &Leak::voice2_url);
        f("image1_url", &Leak::image1_url);
        f("image2_url", &Leak::image2_url);
        f("distance_unit", &Leak::distance_unit);
        f("currency_unit", &Leak::currency_unit);
        f("flow_unit", &Leak::flow_unit);
        f("pressure_unit", &Leak::pressure_unit);
        f("volume_unit", &Leak::volume_unit);
        f("cost_per_unit", &Leak::cost_per_unit);
        f("operating_hour_per_year", &Leak::operating_hour_per_year);
    }
};
