#pragma once

#include <string>

struct pg_conn;

// The text that names a server's database (a libpq connection string or URI), shown and checked
// without ever repeating a password it holds.
namespace pg {

// What the connection names, without any password: "postgresql://user@host:port/db".
std::string describeConnection(pg_conn* conn);
// The same for a connection string not yet connected (what it sets of user, host, port and
// database); the text itself when libpq cannot read it, as long as it holds no password.
std::string describeSetting(const std::string& conninfo);
// Why a connection setting may not be kept in a file: libpq's own complaint when it cannot read
// it, or that it holds a password (the password file or a service file keeps that). Empty when
// it may.
std::string settingProblem(const std::string& conninfo);
// libpq's complaint about `conninfo` without any password the setting holds.
std::string withoutSetting(std::string message, const std::string& conninfo);

} // namespace pg
