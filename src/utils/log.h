#pragma once

#include <string>

#include <QString>

// The application's own diagnostic and failure lines. They are plain lines on standard output
// (what a command prints there is part of its observable behaviour), written whole even when
// several threads log at once.
namespace Log {

void line(const std::string& text);
void line(const QString& text);
inline void line(const char* text)
{
    line(std::string(text));
}

} // namespace Log
