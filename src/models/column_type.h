#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The type a record field's column is declared with in its table. It is not always the field's own
// type: the leak table declares `distance` and `sound_level` INTEGER although they hold reals, and
// SQLite then stores a whole value as an integer and a fraction as a real.
enum class ColumnType { Text, Integer, Real };

// What a record field holds, from its C++ type (std::string, double, std::int64_t, or optional).
enum class FieldKind { Text, Real, Integer };

template <class T> struct FieldKindOf;
template <> struct FieldKindOf<std::string> {
    static constexpr FieldKind value = FieldKind::Text;
};
template <> struct FieldKindOf<double> {
    static constexpr FieldKind value = FieldKind::Real;
};
template <> struct FieldKindOf<std::int64_t> {
    static constexpr FieldKind value = FieldKind::Integer;
};
template <class T> struct FieldKindOf<std::optional<T>> : FieldKindOf<T> {
};

inline const char* columnTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return "TEXT";
    case ColumnType::Integer:
        return "INTEGER";
    case ColumnType::Real:
        return "REAL";
    }
    return "";
}
