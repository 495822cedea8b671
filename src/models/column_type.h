#pragma once

// The type a record field's column is declared with in its table. It is not always the field's own
// type: the leak table declares `distance` and `sound_level` INTEGER although they hold reals, and
// SQLite then stores a whole value as an integer and a fraction as a real.
enum class ColumnType { Text, Integer, Real };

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
