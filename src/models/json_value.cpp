/*
 * Checks and converts the single values behind readRecord. Each read overload looks its key up
 * with valueOf, tests the JSON type and either sets out or throws a TypeError through fail. A
 * missing key counts as null, which the optional overloads accept as empty and the plain ones
 * refuse. The optional overloads hand any other value to the plain one, so both apply the same
 * type check.
 */
#include "models/json_value.h"

#include <limits>

namespace jsonfield {

std::string describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "a list";
    case Json::value_t::binary:
        return "binary data";
    case Json::value_t::string: {
        // The replace handler keeps dump from throwing on invalid UTF-8, which would hide the
        // error being described.
        std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        // The limit counts bytes, including the quotes that dump adds: 56 bytes plus the four of
        // ...\" make 60 again.
        if (text.size() > 60)
            text = text.substr(0, 56) + "...\"";
        return "the text " + text;
    }
    default:
        return value.dump();
    }
}

void fail(const char* key, const char* expected, const Json& found)
{
    throw TypeError(std::string(key) + ": expected " + expected + ", found " + describe(found));
}

const Json& valueOf(const Json& map, const char* key)
{
    // Static, so that the reference returned for a missing key outlives the call.
    static const Json null;
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
}

void requireObject(const Json& map, const char* what)
{
    if (!map.is_object())
        throw TypeError(std::string(what) + ": expected an object, found " + describe(map));
}

namespace {

// A value held as unsigned can exceed the signed range: 9223372036854775808 is one too many and
// would turn negative in the conversion.
bool fitsInt64(const Json& v)
{
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v.is_number_integer();
}

} // namespace

void read(const Json& map, const char* key, std::string& out)
{
    const Json& v = valueOf(map, key);
    if (!v.is_string())
        fail(key, "a text", v);
    out = v.get<std::string>();
}

void read(const Json& map, const char* key, std::optional<std::string>& out)
{
    const Json& v = valueOf(map, key);
    if (v.is_null()) {
        out.reset();
        return;
    }
    // Reads into a local first, so out keeps its old value if the check throws.
    std::string text;
    read(map, key, text);
    out = std::move(text);
}

// Takes whole numbers too: 3 becomes 3.0.
void read(const Json& map, const char* key, double& out)
{
    const Json& v = valueOf(map, key);
    if (!v.is_number())
        fail(key, "a number", v);
    out = v.get<double>();
}

void read(const Json& map, const char* key, std::optional<double>& out)
{
    if (valueOf(map, key).is_null()) {
        out.reset();
        return;
    }
    double d = 0;
    read(map, key, d);
    out = d;
}

// Refuses every number held as a real, even 2.0, rather than rounding it.
void read(const Json& map, const char* key, std::int64_t& out)
{
    const Json& v = valueOf(map, key);
    if (!v.is_number_integer() || !fitsInt64(v))
        fail(key, "an integer", v);
    out = v.get<std::int64_t>();
}

void read(const Json& map, const char* key, std::optional<std::int64_t>& out)
{
    if (valueOf(map, key).is_null()) {
        out.reset();
        return;
    }
    std::int64_t i = 0;
    read(map, key, i);
    out = i;
}

} // namespace jsonfield
