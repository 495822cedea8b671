#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// What a column of the current row holds.
enum class StoredType { Integer, Real, Text, Blob, Null };

// One use of a prepared statement: values are bound by their 1-based position, rows are stepped
// through and read column by column. When the use ends the statement is reset and its bindings
// cleared, so the connection can hand the same statement out again.
class Statement {
public:
    Statement(sqlite3_stmt* stmt, sqlite3* db);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::string_view text);
    void bind(int index, double value);
    void bind(int index, std::int64_t value);
    void bindNull(int index);
    template <class T> void bind(int index, const std::optional<T>& value)
    {
        if (value)
            bind(index, *value);
        else
            bindNull(index);
    }
    // A value of a map-form record (text, number or null), for ad-hoc statements.
    void bind(int index, const Json& value);

    // Runs to the next row: true when there is one, false when the statement is done.
    bool step();
    // Runs a statement that gives no rows.
    void run();

    int columnCount() const;
    const char* columnName(int column) const;
    StoredType columnType(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    std::string_view columnText(int column) const;
    // The column's value as a map-form value (text, integer, real or null).
    Json columnValue(int column) const;

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3_stmt* m_stmt;
    sqlite3* m_db;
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

    // The statement for this SQL text, prepared on first use and kept for the connection's life.
    Statement prepare(const std::string& sql);

    // Runs one ad-hoc statement with bound parameters and gives every row as a map from column
    // name to value. The tables read and write through Table<Record>, not through this.
    std::vector<Json> query(const std::string& sql, const std::vector<Json>& params = {});
    void run(const std::string& sql, const std::vector<Json>& params);

    bool inTransaction() const;
    std::vector<std::string> tableNames();
    sqlite3* handle() const { return m_db; }
    const std::string& path() const { return m_path; }

private:
    Database(sqlite3* db, std::string path);

    sqlite3* m_db;
    std::string m_path;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// Groups a batch of writes (an import, a deletion) into one transaction. The batch is committed
// when the helper ends, whether the command succeeded or not: every write that went through stays,
// exactly as if each had been committed on its own, only much faster. Nested helpers join the
// outer transaction.
class ScopedTransaction {
public:
    explicit ScopedTransaction(Database& db);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    // Whether this helper began the transaction (false when it joined an outer one).
    bool owns() const { return m_db != nullptr; }
    // Commits now; throws DatabaseError when the commit fails (the writes are then rolled back).
    void commit();
    // Undoes every write of the batch now; later commits do nothing.
    void rollback();

private:
    Database* m_db = nullptr;
};
