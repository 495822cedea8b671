#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/json_value.h"

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite; what() is SQLite's own message ("UNIQUE constraint failed: leak.id").
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code)
        : std::runtime_error(message)
        , m_code(code)
    {
    }
    int code() const { return m_code; }

private:
    int m_code;
};

// One open SQLite connection. Statements are prepared once and kept, because an import runs the
// same INSERT thousands of times.
class Database {
public:
    // Opens (creating the file when missing) for reading and writing. Throws DatabaseError.
    static std::unique_ptr<Database> open(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs SQL without parameters (schema, pragmas, transaction control).
    void exec(const std::string& sql);

    // Runs one statement with bound parameters and returns every row as a map from column name
    // to value (text, integer, real or null).
    std::vector<Json> query(const std::string& sql, const std::vector<Json>& params = {});

    // Runs one statement with bound parameters that returns no rows.
    void run(const std::string& sql, const std::vector<Json>& params);

    bool inTransaction() const;
    std::vector<std::string> tableNames();
    sqlite3* handle() const { return m_db; }

private:
    explicit Database(sqlite3* db);
    sqlite3_stmt* prepared(const std::string& sql);
    [[noreturn]] void fail(int rc) const;

    sqlite3* m_db;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// Groups a batch of writes (an import, a deletion) into one transaction. The batch is committed
// when the helper ends, whether the command succeeded or not: every write that went through stays,
// exactly as if each had been committed on its own, only much faster. Nested helpers join the
// outer transaction.
class ScopedTransaction {
public:
    ScopedTransaction();
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    // Commits now; throws DatabaseError when the commit fails (the writes are then rolled back).
    void commit();

private:
    Database* m_db = nullptr;
};
