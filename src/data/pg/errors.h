#pragma once

#include <string>

#include <libpq-fe.h>

#include "data/database.h"

// What the server and libpq say when something fails, as DatabaseError.
namespace pg {

// The first line of libpq's message: later lines are hints for a terminal.
std::string firstLine(const char* message);

// The server's message with its detail and SQLSTATE, and the connection (`where`) named when it
// was lost or a statement ran out of time.
DatabaseError errorOf(pg_conn* conn, const PGresult* result, const std::string& where);

// `result` when its status is `expected`; otherwise it is freed and its error thrown.
PGresult* expect(pg_conn* conn, PGresult* result, ExecStatusType expected, const std::string& where);

} // namespace pg
