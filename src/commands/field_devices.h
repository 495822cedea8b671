#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/field_device.h"

class DBManager;

// Pairing phones with the field page, and knowing them again by their token.
//
// A pairing link is made by someone at the desk (the window's QR code, `quor devices pair`); the
// browser that opens it within ten minutes, once, becomes a paired device and keeps a random token
// of 256 bits. Only hashes of codes and tokens are stored, so neither a copy of the database nor
// its log lets anyone act as a phone.
namespace FieldDevices {

inline constexpr std::int64_t kPairingSeconds = std::int64_t { 10 } * 60;
inline constexpr int kMaxNameLength = 60;

// Why a call was refused: a key the front ends turn into their own text.
enum class Refusal {
    None,
    NameEmpty,   // no name, or only blanks
    NameTooLong, // over kMaxNameLength characters
    NameTaken,   // a device still paired has this name
    BadRole,     // neither "view" nor "repair"
    Unknown,     // no such pairing code
    Used,        // the code paired a device already
    Expired,     // older than kPairingSeconds
};

struct NewPairing {
    std::string code; // goes into the link; empty when refused
    Refusal refusal = Refusal::None;
};
// Stores a pairing for a device to be named `name` (blanks around it dropped) with `role`.
NewPairing createPairing(DBManager& db, const std::string& name, const std::string& role, std::int64_t now);

// The link a phone opens: `<address>/pair/<code>`, the address without a trailing slash.
std::string pairingLink(const std::string& address, const std::string& code);

struct Paired {
    std::string token; // kept by the phone, sent as "Authorization: Bearer <token>"
    std::string csrf;  // sent with every write in a header of its own
    FieldDevice device;
    Refusal refusal = Refusal::None;
};
// Uses the pairing code once: the device is stored and its token given, or the refusal says why.
// Two browsers opening the same link at once pair one device.
Paired redeemPairing(DBManager& db, const std::string& code, std::int64_t now);

// The paired device a token belongs to, none for an unknown or revoked token. Notes when and from
// where it was last seen (at most once a minute, so reading does not mean writing).
std::optional<FieldDevice> deviceOfToken(
    DBManager& db, const std::string& token, std::int64_t now, const std::string& address = {});
// Whether `csrf` is the one the device was given at pairing.
bool csrfMatches(const FieldDevice& device, const std::string& csrf);
bool mayRepair(const FieldDevice& device);

// Every device ever paired, the still paired ones first, each group by name.
std::vector<FieldDevice> listDevices(DBManager& db);
// Revokes every still paired device named `name`; gives how many. Their tokens stop working at
// their next request.
int revokeDevices(DBManager& db, const std::string& name, std::int64_t now);

// The field page's public address as stored for the team; empty when none was set.
std::string publicUrl(DBManager& db);
// Stores it ("" clears it). Gives false, storing nothing, for a text that is no http or https
// address with a host (a path, a query or a fragment are no part of it either).
bool setPublicUrl(DBManager& db, const std::string& url);
// The address as stored (no trailing slash), or none for a text that is no such address.
std::optional<std::string> addressOf(const std::string& url);

// The hex SHA-256 of a text, as codes and tokens are stored.
std::string hashOf(const std::string& secret);

} // namespace FieldDevices
