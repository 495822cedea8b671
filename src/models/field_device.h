#pragma once

#include <optional>
#include <string>

#include "models/column_type.h"
#include "models/json_value.h"

// A phone or tablet paired with the field page. The phone keeps a random token; only its SHA-256
// is stored, as the row's id, so the database alone lets nobody act as the phone. Revoked devices
// keep their row (the repair history names them).
struct FieldDevice {
    static constexpr const char* kName = "field_device";

    std::string id;        // hex SHA-256 of the device's token
    std::string name;      // as the user named it when pairing; the "who" of its changes
    std::string role;      // "view" or "repair"
    std::string csrf_hash; // hex SHA-256 of the token its writes carry in a header
    std::string created_at;
    std::optional<std::string> last_seen_at;
    std::optional<std::string> last_address;
    std::optional<std::string> revoked_at;

    static FieldDevice fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &FieldDevice::id, ColumnType::Text);
        f("name", &FieldDevice::name, ColumnType::Text);
        f("role", &FieldDevice::role, ColumnType::Text);
        f("csrf_hash", &FieldDevice::csrf_hash, ColumnType::Text);
        f("created_at", &FieldDevice::created_at, ColumnType::Text);
        f("last_seen_at", &FieldDevice::last_seen_at, ColumnType::Text);
        f("last_address", &FieldDevice::last_address, ColumnType::Text);
        f("revoked_at", &FieldDevice::revoked_at, ColumnType::Text);
    }
};

// A one-time pairing link not yet used: the window's QR code or `quor devices pair`. Its id is the
// hex SHA-256 of the link's code; it pairs one device within ten minutes of created_at.
struct FieldPairing {
    static constexpr const char* kName = "field_pairing";

    std::string id;
    std::string name;
    std::string role;
    std::string created_at;
    std::optional<std::string> used_at;

    static FieldPairing fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &FieldPairing::id, ColumnType::Text);
        f("name", &FieldPairing::name, ColumnType::Text);
        f("role", &FieldPairing::role, ColumnType::Text);
        f("created_at", &FieldPairing::created_at, ColumnType::Text);
        f("used_at", &FieldPairing::used_at, ColumnType::Text);
    }
};

// A change a paired device sent, by the id the device gave it: a change sent again (the phone did
// not see the answer) is known and not applied twice.
struct FieldChange {
    static constexpr const char* kName = "field_change";

    std::string id;        // the device's own id of the change
    std::string device_id; // FieldDevice::id
    std::string leak_id;
    std::string changed_at;

    static FieldChange fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &FieldChange::id, ColumnType::Text);
        f("device_id", &FieldChange::device_id, ColumnType::Text);
        f("leak_id", &FieldChange::leak_id, ColumnType::Text);
        f("changed_at", &FieldChange::changed_at, ColumnType::Text);
    }
};

// A setting the whole team shares, kept in the database rather than on one workstation: the field
// page's public address ("field_public_url"), which the labels' codes point at.
struct AppSetting {
    static constexpr const char* kName = "app_setting";
    static constexpr const char* kFieldPublicUrl = "field_public_url";

    std::string id; // the setting's name
    std::string value;

    static AppSetting fromJson(const Json& map);
    Json toJson() const;

    template <class Visit> static void fields(Visit&& f)
    {
        f("id", &AppSetting::id, ColumnType::Text);
        f("value", &AppSetting::value, ColumnType::Text);
    }
};
