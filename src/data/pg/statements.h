#pragma once

#include <memory>
#include <string>

#include "data/database.h"

class PgDatabase;

// Statements prepared on the server, and the SQL they are written in.
namespace pg {

// `sql` with its parameters written as the server's `$N`: `?N` is parameter N, a bare `?` the
// one after the highest so far (so `?, ?` is `$1, $2` and `?3, ?` is `$3, $4`). A `?` inside
// quotes ('…' or "…", '' and "" included) is text. `parameters` is the highest number used.
std::string translatePlaceholders(const std::string& sql, int& parameters);

// The cursor of `sql` (already translated), prepared on the server as `name` on first use.
std::unique_ptr<StatementCursor> makeCursor(PgDatabase& db, std::string name, std::string sql, int parameters);

} // namespace pg
