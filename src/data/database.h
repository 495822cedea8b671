#pragma once

#include <atomic>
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

// What another connection committed to one table.
struct TableChange {
    std::string table;
    // The rows written, by id; empty when `whole`.
    std::vector<std::string> ids;
    // Any row of the table may have changed (a batch too large to name its rows, or rows written
    // by what they hold rather than by id).
    bool whole = false;
};

// The changes other connections commit to the data this connection reads, as they commit them:
// never this connection's own. A command holds the connection while it runs: the feed is read
// between commands.
class ChangeFeed {
public:
    virtual ~ChangeFeed() = default;
    // Starts hearing of the others' changes; what they committed before is not told.
    virtual void listen() = 0;
    // A descriptor that becomes readable when something arrived, to wait on.
    virtual int socket() const = 0;
    // What arrived since the last call, oldest first, one entry per committed notice; does not
    // wait. Throws DatabaseError when the connection is lost.
    virtual std::vector<TableChange> take() = 0;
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

    // Which engine it is, for messages and tests. What the code does differently asks the
    // capabilities below, each named for what it offers.
    virtual Engine engine() const = 0;

    // Capabilities. Other workstations write the same data at the same time (a team's server):
    //
    // Whether a save is checked against the row as this connection last read or wrote it, which
    // it locks until the transaction ends (Table::getForUpdate): a save over another
    // workstation's change is refused rather than overwriting it.
    virtual bool checksConflicts() const { return false; }
    // Whether lockProject() holds a project against other connections' commands on it; a command
    // that holds one reads the project's records again, as the last of those commands left them.
    virtual bool locksProjects() const { return false; }
    // Whether other workstations see every command's writes and write themselves meanwhile: a
    // command that fails should leave nothing of itself for them, an id they commit meanwhile can
    // collide with one written here, and a history row says which workstation wrote it.
    virtual bool sharedByWorkstations() const { return false; }
    // Whether the database keeps the photos, memos and logo itself, for every workstation
    // (MediaStore's table); otherwise they are the local media folder alone.
    virtual bool keepsMedia() const { return false; }
    // Whether the rows are kept in rowid order, so that ORDER BY rowid costs nothing; otherwise a
    // large table is read in the engine's own order and put in order here.
    virtual bool keepsRowidOrder() const { return true; }

    // Runs SQL without parameters (schema statements). Transactions go through begin(), commit()
    // and rollback(), which also decide what the other connections are told.
    virtual void exec(const std::string& sql) = 0;

    // A transaction: begun, then committed or rolled back. commit() throws DatabaseError when the
    // writes did not reach the data (a server that dropped the transaction after an error).
    virtual void begin() { exec("BEGIN"); }
    virtual void commit() { exec("COMMIT"); }
    virtual void rollback() { exec("ROLLBACK"); }

    // Tells the connections that follow the data (their changeFeed()) that `table`'s row `id` was
    // written; "" when any of its rows may have been. In a transaction the notice waits for its
    // commit and is forgotten with its rollback; outside one it goes at once. Nothing where no
    // other connection follows (the local file). The typed tables call it for every write.
    virtual void noteWrite(const std::string& table, const std::string& id)
    {
        (void)table;
        (void)id;
    }
    // What other connections commit to the same data, as they commit it; null where nobody else
    // writes (the local file). Belongs to the connection and ends with it.
    virtual ChangeFeed* changeFeed() { return nullptr; }

    // The statement for this SQL text, prepared on first use and kept for the connection's life.
    Statement prepare(const std::string& sql) { return Statement(cursorFor(sql)); }

    // Runs one ad-hoc statement with bound parameters and gives every row as a map from column
    // name to value. The tables read and write through Table<Record>, not through this.
    std::vector<Json> query(const std::string& sql, const std::vector<Json>& params = {});
    void run(const std::string& sql, const std::vector<Json>& params);

    // Whether the connection is lost (a server that went away); nothing can be run on it any more,
    // and the data manager opens a new one. A local file is never lost.
    virtual bool broken() const { return false; }

    // Marks the connection as used by a worker thread while its owner waits (an import's upload):
    // nothing else may touch it meanwhile, not even to read its change feed.
    class Lend {
    public:
        explicit Lend(Database& db)
            : m_db(db)
        {
            ++m_db.m_lent;
        }
        ~Lend() { --m_db.m_lent; }
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;

    private:
        Database& m_db;
    };
    bool lent() const { return m_lent.load() > 0; }

    // Whether a transaction is open and can still be committed. A server drops a transaction
    // whose statement failed; it then counts as not open, as SQLite's does after an I/O error.
    virtual bool inTransaction() const = 0;
    // Whether the open transaction was dropped by the server and waits for its ROLLBACK.
    virtual bool transactionFailed() const { return false; }
    virtual std::vector<std::string> tableNames() = 0;
    // Whether another connection committed a change to the data since this was last asked (at the
    // first call: since this connection was opened); this connection's own writes do not count.
    // For a program that keeps the data in memory while another writes the same local file (the
    // window beside `quor serve`): cheap enough to ask before every answer. False where the engine
    // tells of such changes as they come instead (a server's notifications, see ServerWatch).
    virtual bool changedElsewhere() { return false; }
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
    std::atomic<int> m_lent { 0 };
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
