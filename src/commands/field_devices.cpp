/*
 * Turns a one-time code into a lasting device record and recognises that device on later requests.
 * createPairing stores a row keyed by the hash of a random code; redeemPairing finds the row by
 * the same hash, claims it and creates the device, whose id is the hash of its token, so
 * deviceOfToken needs a single lookup by key. The plain code, token and csrf value leave only
 * through return values. Revoking sets revoked_at and keeps the row, which also frees the name for
 * a new pairing. Callers pass the time in, as whole seconds, and it is stored as decimal text.
 */
#include "commands/field_devices.h"

#include <algorithm>
#include <array>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include "data/db_manager.h"
#include "data/table.h"

namespace FieldDevices {

namespace {

// 256 random bits from the system's source, in the URL's own alphabet.
std::string randomSecret()
{
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof words);
    // Eight 32-bit words are 32 bytes, which base64 writes as 43 characters and one '='; without
    // that '=' the secret fits a link or a header unescaped.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

bool paired(const FieldDevice& device)
{
    return !device.revoked_at.has_value();
}

// A missing stamp and one that is no whole number both read as 0, so they count as very old
// instead of raising an error: such a pairing is expired, such a device not seen for long.
std::int64_t secondsOf(const std::optional<std::string>& stamp)
{
    if (!stamp)
        return 0;
    bool ok = false;
    const qint64 value = QString::fromStdString(*stamp).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

std::string hashOf(const std::string& secret)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(secret), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

NewPairing createPairing(DBManager& db, const std::string& name, const std::string& role, std::int64_t now)
{
    const std::string shown = trimmed(name);
    if (shown.empty())
        return { {}, Refusal::NameEmpty };
    // Counted in UTF-16 units after trimming, not in UTF-8 bytes: sixty "ü" pass although they
    // take 120 bytes.
    if (QString::fromStdString(shown).size() > kMaxNameLength)
        return { {}, Refusal::NameTooLong };
    if (role != "view" && role != "repair")
        return { {}, Refusal::BadRole };
    Table<FieldDevice> devices(db);
    // Looks at devices only, not at pairings still open, so two links may wait for one name;
    // redeemPairing checks the name again.
    for (const auto& device : devices.getAll()) {
        if (paired(*device) && device->name == shown)
            return { {}, Refusal::NameTaken };
    }
    FieldPairing pairing;
    const std::string code = randomSecret();
    pairing.id = hashOf(code);
    pairing.name = shown;
    pairing.role = role;
    pairing.created_at = std::to_string(now);
    Table<FieldPairing>(db).create(pairing);
    return { code, Refusal::None };
}

std::string pairingLink(const std::string& address, const std::string& code)
{
    std::string base = address;
    // Drops every trailing slash, so the link has exactly one before "pair".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/pair/" + code;
}

Paired redeemPairing(DBManager& db, const std::string& code, std::int64_t now)
{
    Paired result;
    Database& database = db.database();
    ScopedTransaction transaction(database);
    const std::string id = hashOf(code);
    const auto pairing = Table<FieldPairing>(db).getById(id);
    if (!pairing) {
        result.refusal = Refusal::Unknown;
    } else if (pairing->used_at) {
        result.refusal = Refusal::Used;
    } else if (now - secondsOf(pairing->created_at) > kPairingSeconds || now < secondsOf(pairing->created_at)) {
        // For a pairing created at 1000, a call at 1600 still passes (600 > 600 is false) and one
        // at 1601 is too late. One at 999, after the clock was set back, is refused too.
        result.refusal = Refusal::Expired;
    } else {
        // The claim is one statement, so that of two browsers opening the link at once (or two
        // servers over one database) exactly one finds the code unused.
        Statement claim
            = database.prepare("UPDATE field_pairing SET used_at = ? WHERE id = ? AND used_at IS NULL RETURNING id");
        const std::string usedAt = std::to_string(now);
        claim.bind(1, std::string_view(usedAt));
        claim.bind(2, std::string_view(id));
        // RETURNING yields a row only when the UPDATE changed one, so no row means the code was
        // claimed after the read above.
        if (!claim.step())
            result.refusal = Refusal::Used;
    }
    // Two links made for one name: the second to be opened would pair a namesake.
    if (result.refusal == Refusal::None) {
        for (const auto& device : Table<FieldDevice>(db).getAll()) {
            if (paired(*device) && device->name == pairing->name)
                result.refusal = Refusal::NameTaken;
        }
    }
    if (result.refusal != Refusal::None) {
        // Refusals commit as well: after NameTaken the claim stands, so that link is spent and the
        // phone needs a new one.
        transaction.commit();
        return result;
    }

    result.token = randomSecret();
    result.csrf = randomSecret();
    FieldDevice& device = result.device;
    device.id = hashOf(result.token);
    device.name = pairing->name;
    device.role = pairing->role;
    device.csrf_hash = hashOf(result.csrf);
    device.created_at = std::to_string(now);
    Table<FieldDevice>(db).create(device);
    transaction.commit();
    return result;
}

std::optional<FieldDevice> deviceOfToken(
    DBManager& db, const std::string& token, std::int64_t now, const std::string& address)
{
    if (token.empty())
        return std::nullopt;
    Table<FieldDevice> devices(db);
    const auto device = devices.getById(hashOf(token));
    if (!device || !paired(*device))
        return std::nullopt;
    // Last seen at 1000 from the same address, a request at 1059 writes nothing and one at 1060
    // does. A new address is written at once, and a device never seen reads as 0, so its first
    // request writes.
    if (now - secondsOf(device->last_seen_at) >= 60 || (!address.empty() && device->last_address != address)) {
        device->last_seen_at = std::to_string(now);
        if (!address.empty())
            device->last_address = address;
        devices.update(*device);
    }
    return *device;
}

bool csrfMatches(const FieldDevice& device, const std::string& csrf)
{
    // Only the hash is stored, so hashes are compared; an empty value is refused whatever the row
    // holds.
    return !csrf.empty() && hashOf(csrf) == device.csrf_hash;
}

bool mayRepair(const FieldDevice& device)
{
    return device.role == "repair";
}

std::vector<FieldDevice> listDevices(DBManager& db)
{
    std::vector<FieldDevice> list;
    for (const auto& device : Table<FieldDevice>(db).getAll())
        list.push_back(*device);
    // Names compare byte by byte, so "Zoe" precedes "anna"; being stable, the sort leaves revoked
    // namesakes in the order they were read.
    std::stable_sort(list.begin(), list.end(), [](const FieldDevice& a, const FieldDevice& b) {
        if (paired(a) != paired(b))
            return paired(a);
        return a.name < b.name;
    });
    return list;
}

int revokeDevices(DBManager& db, const std::string& name, std::int64_t now)
{
    const std::string shown = trimmed(name);
    Database& database = db.database();
    ScopedTransaction transaction(database);
    Table<FieldDevice> devices(db);
    int revoked = 0;
    for (const auto& device : devices.getAll()) {
        // Devices revoked earlier are passed over and keep their first revoked_at.
        if (paired(*device) && device->name == shown) {
            device->revoked_at = std::to_string(now);
            devices.update(*device);
            ++revoked;
        }
    }
    transaction.commit();
    return revoked;
}

std::string publicUrl(DBManager& db)
{
    const auto setting = Table<AppSetting>(db).getById(AppSetting::kFieldPublicUrl);
    return setting ? setting->value : std::string();
}

std::optional<std::string> addressOf(const std::string& url)
{
    const QString text = QString::fromStdString(url).trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    const QString path = parsed.path();
    // A port may stay, but user info is refused, and the path may be nothing more than a single
    // "/".
    if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https") || parsed.host().isEmpty()
        || !(path.isEmpty() || path == "/") || parsed.hasQuery() || parsed.hasFragment()
        || !parsed.userInfo().isEmpty())
        return std::nullopt;
    QString address = parsed.toString();
    while (address.endsWith('/'))
        address.chop(1);
    return address.toStdString();
}

bool setPublicUrl(DBManager& db, const std::string& url)
{
    Table<AppSetting> settings(db);
    const auto stored = settings.getById(AppSetting::kFieldPublicUrl);
    // Tested before addressOf, which would refuse a blank text; clearing succeeds even when
    // nothing was stored.
    if (QString::fromStdString(url).trimmed().isEmpty()) {
        if (stored)
            settings.remove(*stored);
        return true;
    }
    const std::optional<std::string> address = addressOf(url);
    if (!address)
        return false;
    const AppSetting setting { AppSetting::kFieldPublicUrl, *address };
    if (stored)
        settings.update(setting);
    else
        settings.create(setting);
    return true;
}

} // namespace FieldDevices
