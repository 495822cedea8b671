#pragma once

#include <string>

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

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &Customer::id);
        f("create_at", &Customer::create_at);
        f("update_at", &Customer::update_at);
        f("name", &Customer::name);
        f("address1", &Customer::address1);
        f("address2", &Customer::address2);
        f("zip", &Customer::zip);
        f("city", &Customer::city);
        f("country", &Customer::country);
        f("note", &Customer::note);
    }
};
