#pragma once

#include <string>

#include <QString>

// The application's own diagnostic and failure lines, written whole even when several threads log
// at once. The window writes them on standard output; the command line sends them to standard
// error (toStandardError()), its standard output holding only the command's result.
namespace Log {

void line(const std::string& text);
void line(const QString& text);
inline void line(const char* text)
{
    line(std::string(text));
}

// From now on the lines go to standard error. Called before anything logs.
void toStandardError();

} // namespace Log
