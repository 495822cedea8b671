/*
 * Defines the leak record and the one list, Leak::fields, that ties each key to its member and
 * column type. fromJson and toJson walk that list through readRecord and writeRecord, so a leak
 * written out and read back goes through the same keys in the same order. Plain members must be
 * present in the map; the optional ones at the end may be missing or null.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// One leak found during a survey. The field list below gives the keys of its map form in order,
// which are also the columns of the `leak` table, with the type each column is declared with.
struct Leak {
    // Names the record in the error thrown when its map is not an object.
    static constexpr const char* kName = "leak";

    std::string id;
    std::string project_id;
    std::string create_at;
    std::string update_at;
    std::string tag;
    std::string location;
    std::string grp;
    std::string note;
    // The zeros matter for a leak built without fromJson: an uninitialised number would be
    // indeterminate.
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
    // From here on a missing key or a null reads as empty, and an empty member is written as null
    // with its key kept, so each leak's map has the same set of keys.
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

    // f gets member pointers of several types, so it must be generic, as the lambdas in readRecord
    // and writeRecord are. A new member needs an entry here to be read or written.
    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &Leak::id, ColumnType::Text);
        f("project_id", &Leak::project_id, ColumnType::Text);
        f("create_at", &Leak::create_at, ColumnType::Text);
        f("update_at", &Leak::update_at, ColumnType::Text);
        f("tag", &Leak::tag, ColumnType::Text);
        f("location", &Leak::location, ColumnType::Text);
        f("grp", &Leak::grp, ColumnType::Text);
        f("note", &Leak::note, ColumnType::Text);
        // A distance of 3.0 can come back from this column as the integer 3, which the read for
        // double accepts.
        f("distance", &Leak::distance, ColumnType::Integer);
        f("pressure", &Leak::pressure, ColumnType::Real);
        f("sound_level", &Leak::sound_level, ColumnType::Integer);
        f("leakage_grade", &Leak::leakage_grade, ColumnType::Integer);
        f("calculate_loss", &Leak::calculate_loss, ColumnType::Real);
        f("calculate_costs", &Leak::calculate_costs, ColumnType::Real);
        f("voice1_url", &Leak::voice1_url, ColumnType::Text);
        f("voice2_url", &Leak::voice2_url, ColumnType::Text);
        f("image1_url", &Leak::image1_url, ColumnType::Text);
        f("image2_url", &Leak::image2_url, ColumnType::Text);
        f("distance_unit", &Leak::distance_unit, ColumnType::Text);
        f("currency_unit", &Leak::currency_unit, ColumnType::Text);
        f("flow_unit", &Leak::flow_unit, ColumnType::Text);
        f("pressure_unit", &Leak::pressure_unit, ColumnType::Text);
        f("volume_unit", &Leak::volume_unit, ColumnType::Text);
        f("cost_per_unit", &Leak::cost_per_unit, ColumnType::Real);
        f("operating_hour_per_year", &Leak::operating_hour_per_year, ColumnType::Integer);
    }
};
