#pragma once

#include <string>
#include <vector>

class Database;

// The tables of the database: what the connection makes of a file when it opens it.
namespace Schema {

// The statements that create the five tables, in creation order. Their text is what other
// programs and older copies of the application read, so it never changes.
const std::vector<std::string>& createTableStatements();

// Creates every table the file lacks, not only on the very first run: a file left empty or half
// made by an interrupted first start would otherwise stay unusable. Existing tables are never
// altered.
void createMissingTables(Database& db);

} // namespace Schema
