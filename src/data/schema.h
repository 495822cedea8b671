#pragma once

#include <string>
#include <vector>

class Database;

// The tables of the database and their versions: what the connection makes of a file when it
// opens it.
//
// The five tables of the survey data keep their first CREATE text: other programs and older
// copies of the application read them. What the application keeps beyond them (the repair of each
// leak, its history, the energy figures of each project, the phones paired with the field page) lives in tables of its
// own, added by numbered migrations; the file's `PRAGMA user_version` says how many have run.
namespace Schema {

// The version this program writes: the number of migrations it knows.
inline constexpr int kVersion = 4;

// The statements that create the five survey tables, in creation order, as the local file has them.
const std::vector<std::string>& createTableStatements();
// The same for `db`'s engine.
std::vector<std::string> createTableStatements(const Database& db);

// The file's schema version (its user_version).
int version(Database& db);

// Throws DatabaseError when the file was written by a newer version of the program, naming the
// file and both versions; nothing is written to it then.
void refuseNewer(Database& db);

// Brings the file up to kVersion: creates every survey table it lacks (not only on a first run: a
// file left empty or half made by an interrupted first start would otherwise stay unusable;
// existing tables are never altered) and runs the migrations from its version on, all in one
// transaction, so a failure leaves the file as it was. A file that is up to date is not written.
void prepare(Database& db);

} // namespace Schema
