/*
 * Defines the customer record and the field list from which its map form is read and written. All
 * its fields are plain strings, so reading fails with a TypeError when a key is missing or null;
 * an unknown value has to be stored as an empty text.
 */
#pragma once

#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// The customer of one project; its id is the project's id.
struct Customer {
    static constexpr const char* kName = "customer";

    std::string id;
    std::string create_at;
    std::string update_at;
    std::string name;
    std::string address1;
    std::string address2;
    std::string zip;
    std::string city;
    std::string country;
    std::string note;

    static Customer fromJson(const Json& map);
    Json toJson() const;

    // Calls f once per field, each time with the member pointer. A member left out here would be
    // neither read nor written.
    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &Customer::id, ColumnType::Text);
        f("create_at", &Customer::create_at, ColumnType::Text);
        f("update_at", &Customer::update_at, ColumnType::Text);
        f("name", &Customer::name, ColumnType::Text);
        f("address1", &Customer::address1, ColumnType::Text);
        f("address2", &Customer::address2, ColumnType::Text);
        f("zip", &Customer::zip, ColumnType::Text);
        f("city", &Customer::city, ColumnType::Text);
        f("country", &Customer::country, ColumnType::Text);
        f("note", &Customer::note, ColumnType::Text);
    }
};
