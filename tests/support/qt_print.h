/*
 * Prints Qt strings in quotes and lists in braces through GoogleTest's PrintTo hook.
 */
#pragma once

#include <ostream>

#include <QString>
#include <QStringList>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{ ";
    // A comma follows the last entry too: { "a", "b", }.
    for (const QString& text : list) {
        PrintTo(text, os);
        *os << ", ";
    }
    *os << "}";
}
