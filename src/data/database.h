#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/column_type.h"
#include "models/json_value.h"

// A failure reported by the database engine; what() is the engine's own message ("UNIQUE
// constraint failed: leak.id"). `code` is SQLite's result code, or -1 from the server, whose
// five-character SQLSTATE is kept beside it.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code, std::string state = {})
        : std::runtime_error(message)
        , m_code(code)
        , m_state(std::move(state))
    {
    }
    int code() const { return m_code; }
    const std::string& state() const { return m_state; }

private:
    int m_code;
    std::string m_state;
};

// What a column of the current row holds.
enum class StoredType { Integer, Real, Text, Blob, Null };

// The engine's side of one prepared statement: what Statement forwards to.
class StatementCursor {
public:
    virtual ~StatementCursor() = default;
    virtual void bindText(int index, std::string_view text) = 0;
    virtual void bindDouble(int index, double value) = 0;
    virtual void bindInt64(int index, std::int64_t value) = 0;
    virtual void bindBlob(int index, std::string_view bytes) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    // Asks for the rows one at a time as they arrive rather than all at once, for a large read
    // that uses no other statement until its last row: a server then works while they are read.
    virtual void streamRows() { }
    // Ends a use: the rows are dropped and the bindings cleared.
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual const char* columnName(int column) const = 0;
    virtual StoredType columnType(int column) const = 0;
    virtual std::int64_t columnInt64(int column) const = 0;
    virtual double columnDouble(int column) const = 0;
    virtual std::string_view columnText(int column) const = 0;
    virtual std::vector<std::uint8_t> columnBlob(int column) const = 0;
};

// One use of a prepared statement: values are bound by their 1-based position, rows are stepped
// through and read column by column. When the use ends the statement is reset and its bindings
// cleared, so the connection can hand the same statement out again.
class Statement {
public:
    explicit Statement(StatementCursor& cursor)
        : m_cursor(&cursor)
    {
    }
    ~Statement() { m_cursor->reset(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::string_view text) { m_cursor->bindText(index, text); }
    void bind(int index, double value) { m_cursor->bindDouble(index, value); }
    void bind(int index, std::int64_t value) { m_cursor->bindInt64(index, value); }
    void bindBlob(int index, std::string_view bytes) { m_cursor->bindBlob(index, bytes); }
    void bindNull(int index) { m_cursor->bindNull(index); }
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
    bool step() { return m_cursor->step(); }
    void streamRows() { m_cursor->streamRows(); }
    // Runs a statement that gives no rows.
    void run()
    {
        while (step()) { }
    }

    int columnCount() const { return m_cursor->columnCount(); }
    const char* columnName(int column) const { return m_cursor->columnName(column); }
    StoredType columnType(int column) const { return m_cursor->columnType(column); }
    std::int64_t columnInt64(int column) const { return m_cursor->columnInt64(column); }
    double columnDouble(int column) const { return m_cursor->columnDouble(column); }
    std::string_view columnText(int column) const { return m_cursor->columnText(column); }
    // The column's value as a map-form value (text, integer, real, bytes or null).
    Json columnValue(int column) const;

private:
    StatementCursor* m_cursor;
};

// One open connection, to a local SQLite file or to a PostgreSQL server. Statements are prepared
// once and kept, because an import runs the same INSERT thousands of times. SQL is written once
// for both: parameters as `?` or `?N`, and every table has a `rowid` that orders its rows as they
// were inserted.
class Database {
public:
    enum class Engine { SQLite, PostgreSQL };

    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    virtual Engine engine() const = 0;

    // Runs SQL without parameters (schema, transaction control).
    virtual void exec(const std::string& sql) = 0;

    // The statement for this SQL text, prepared on first use and kept for the connection's life.
    Statement prepare(const std::string& sql) { return Statement(cursorFor(sql)); }

    // Runs one ad-hoc statement with bound parameters and gives every row as a map from column
    // name to value. The tables read and write through Table<Record>, not through this.
    std::vector<Json> query(const std::string& sql, const std::vector<Json>& params = {});
    void run(const std::string& sql, const std::vector<Json>& params);

    // Whether a transaction is open and can still be committed. A server drops a transaction
    // whose statement failed; it then counts as not open, as SQLite's does after an I/O error.
    virtual bool inTransaction() const = 0;
    // Whether the open transaction was dropped by the server and waits for its ROLLBACK.
    virtual bool transactionFailed() const { return false; }
    virtual std::vector<std::string> tableNames() = 0;
    // Rows written since the connection was opened (inserted, updated or deleted).
    virtual std::int64_t totalChanges() const = 0;
    // Rows written by the last statement that ran.
    virtual std::int64_t changes() const = 0;

    // The schema version the data was written with (0 for new data).
    virtual int schemaVersion() = 0;
    virtual void setSchemaVersion(int version) = 0;
    // Begins a transaction that no other connection can write in or migrate at the same time.
    virtual void beginExclusive() = 0;
    // In the open transaction, until it ends: holds a project against other workstations' commands
    // on it. A command that adds to, converts or deletes a project's records holds it alone
    // (`shared` false); one that writes beside a single leak (a repair) shares it with its like.
    // Nothing to do where one program has the data to itself (the local file).
    virtual void lockProject(const std::string& projectId, bool shared)
    {
        (void)projectId;
        (void)shared;
    }

    // How a column is declared in CREATE TABLE: SQLite keeps the declared type (its tables are
    // the ones other programs read); the server needs the type of the values the field holds.
    virtual const char* columnDeclaration(ColumnType declared, FieldKind held) const = 0;
    // What CREATE TABLE adds after the record's columns ("" where the engine has its own rowid).
    virtual std::string rowidDeclaration() const = 0;

    // Where the data is: the file's path, or the server, database and user (never a password).
    const std::string& path() const { return m_path; }

protected:
    explicit Database(std::string path)
        : m_path(std::move(path))
    {
    }
    virtual StatementCursor& cursorFor(const std::string& sql) = 0;

private:
    std::string m_path;
};

// The local file. Opens (creating the file when missing) for reading and writing; throws
// DatabaseError.
std::unique_ptr<Database> openSqliteDatabase(const std::string& path);

// Groups a batch of writes (an import, a deletion) into one transaction that reaches the database
// only through commit(): a guard that goes out of scope without it, after an exception or an early
// return, rolls the batch back. Nested guards join the outer transaction; their commit() and
// rollback() do nothing, and the outer guard decides for all.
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
    // Undoes every write of the batch now; later calls do nothing. Also what the destructor does
    // when neither was called.
    void rollback();

private:
    Database* m_db = nullptr;
};
