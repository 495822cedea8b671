#pragma once

#include <memory>
#include <string>

#include "data/database.h"

// The one database connection of the program, opened on first use in the application folder.
class DBManager {
public:
    // The open connection, or nullptr when the database cannot be opened (the reason is printed
    // and the next call tries again).
    static Database* getDB();

    // Closes the connection; the next getDB() opens it again. For the program's end and tests.
    static void close();

    // The statements that create the tables, in creation order.
    static const char* const kCreateTables[5];

private:
    static std::unique_ptr<Database> _db;
};
