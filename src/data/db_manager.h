#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/database.h"

class StorageManager;

// The program's one database connection, opened on first use as "<application folder>/quor.db".
class DBManager {
public:
    explicit DBManager(const StorageManager& storage);
    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // The open connection, or nullptr when the database cannot be opened (the reason is printed
    // and kept; the next call tries again).
    Database* getDB();
    // The open connection; throws DatabaseError with the reason, naming the file, when the
    // database cannot be opened. Every read and write goes through here, so a write that cannot
    // reach the database fails just like a read.
    Database& database();

    // Closes the connection; the next call opens it again.
    void close();

    // The path of the database file.
    std::string path() const;

private:
    const StorageManager& m_storage;
    std::unique_ptr<Database> m_db;
    std::string m_openError;
};
