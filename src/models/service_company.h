#pragma once

#include <string>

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
    std::string logo_url;

    static ServiceCompany fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &ServiceCompany::id);
        f("create_at", &ServiceCompany::create_at);
        f("update_at", &ServiceCompany::update_at);
        f("name", &ServiceCompany::name);
        f("address1", &ServiceCompany::address1);
        f("address2", &ServiceCompany::address2);
        f("zip", &ServiceCompany::zip);
        f("city", &ServiceCompany::city);
        f("country", &ServiceCompany::country);
        f("contact_email", &ServiceCompany::contact_email);
        f("contact_phone", &ServiceCompany::contact_phone);
        f("contact_name", &ServiceCompany::contact_name);
        f("logo_url", &ServiceCompany::logo_url);
    }
};
