#pragma once

#include <memory>
#include <string>

#include "data/database.h"

// The text that names a team server's database: a libpq connection string or URI
// ("postgresql://host/quor", "service=quor", "host=/run/postgresql dbname=quor"). A password
// belongs in libpq's password file or service file; one given in the text is used but never shown.
namespace ServerSetting {

// What the setting names, without any password: "postgresql://user@host:port/db" (or
// "service=…"); the text itself when libpq cannot read it, as long as it holds no password.
std::string describe(const std::string& setting);

// Why the setting may not be kept in a file: libpq's own complaint when it cannot read it, or
// "it holds a password" (the password file or a service file keeps that). Empty when it may.
std::string problem(const std::string& setting);

// A connection of its own to the server (no schema prepared). Throws DatabaseError naming the
// server, never a password.
std::unique_ptr<Database> connect(const std::string& setting);

} // namespace ServerSetting
