/*
 * Defines the service company record and the field list that drives both directions of its map
 * form. Every field is a plain string, so a map that lacks a key, or holds null or a number there,
 * fails to read with a TypeError naming that key.
 */
#pragma once

#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// The company that performs the surveys; there is one, with id "0".
struct ServiceCompany {
    static constexpr const char* kName = "service_company";

    std::string id;
    std::string create_at;
    std::string update_at;
    std::string name;
    std::string address1;
    std::string address2;
    std::string zip;
    std::string city;
    std::string country;
    std::string contact_email;
    std::string contact_phone;
    std::string contact_name;
    // May be empty but not null, like the other texts here: even without a logo the key has to be
    // in the map.
    std::string logo_url;

    static ServiceCompany fromJson(const Json& map);
    Json toJson() const;

    // The order of these calls is the key order of the map that toJson builds. A member without an
    // entry would be dropped silently on writing.
    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &ServiceCompany::id, ColumnType::Text);
        f("create_at", &ServiceCompany::create_at, ColumnType::Text);
        f("update_at", &ServiceCompany::update_at, ColumnType::Text);
        f("name", &ServiceCompany::name, ColumnType::Text);
        f("address1", &ServiceCompany::address1, ColumnType::Text);
        f("address2", &ServiceCompany::address2, ColumnType::Text);
        f("zip", &ServiceCompany::zip, ColumnType::Text);
        f("city", &ServiceCompany::city, ColumnType::Text);
        f("country", &ServiceCompany::country, ColumnType::Text);
        f("contact_email", &ServiceCompany::contact_email, ColumnType::Text);
        f("contact_phone", &ServiceCompany::contact_phone, ColumnType::Text);
        f("contact_name", &ServiceCompany::contact_name, ColumnType::Text);
        f("logo_url", &ServiceCompany::logo_url, ColumnType::Text);
    }
};
