/*
 * Carries out the program's Database and StatementCursor interfaces with SQLite's C API.
 * openSqliteDatabase opens the file and hands the connection to a SqliteDatabase, which closes it
 * at the end. Each SQL text is prepared once and kept as a SqliteCursor, so later uses of the same
 * text bind and step the same compiled statement. SQLite failures leave as DatabaseError with
 * SQLite's code.
 */
#include <sqlite3.h>

#include <unordered_map>

#include "data/database.h"

namespace {

// SQLite's message; when the fault is the file's (damaged, full, not a database, cannot be
// written), the file is named, so that the user knows which one to look at.
std::string reason(sqlite3* db, int rc, std::string message)
{
    // Extended codes keep the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF is 10, SQLITE_IOERR.
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        // The name is null or empty for a database without a file, such as one in memory; the
        // message then stays as it is.
        if (const char* file = sqlite3_db_filename(db, "main"); file && *file)
            message += std::string(" (") + file + ")";
        break;
    default:
        break;
    }
    return message;
}

class SqliteCursor final : public StatementCursor {
public:
    SqliteCursor(sqlite3_stmt* stmt, sqlite3* db)
        : m_stmt(stmt)
        , m_db(db)
    {
    }
    ~SqliteCursor() override { sqlite3_finalize(m_stmt); }

    void bindText(int index, std::string_view text) override
    {
        // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the caller's text may go
        // away before the statement runs.
        check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindDouble(int index, double value) override { check(sqlite3_bind_double(m_stmt, index, value)); }
    void bindInt64(int index, std::int64_t value) override { check(sqlite3_bind_int64(m_stmt, index, value)); }
    void bindBlob(int index, std::string_view bytes) override
    {
        check(sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }
    void bindNull(int index) override { check(sqlite3_bind_null(m_stmt, index)); }

    bool step() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(rc);
    }
    void reset() override
    {
        // The result is not checked: sqlite3_reset repeats the error of the last step, which
        // step() has thrown already. A reset alone keeps the bound values, so they are cleared
        // separately, or the next use of this cursor could run with old ones.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    const char* columnName(int column) const override { return sqlite3_column_name(m_stmt, column); }
    StoredType columnType(int column) const override
    {
        // Ask for the type before reading the value: a read in another type may convert the
        // column, and SQLite leaves the type undefined after that.
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return StoredType::Integer;
        case SQLITE_FLOAT:
            return StoredType::Real;
        case SQLITE_TEXT:
            return StoredType::Text;
        case SQLITE_BLOB:
            return StoredType::Blob;
        default:
            return StoredType::Null;
        }
    }
    std::int64_t columnInt64(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double columnDouble(int column) const override { return sqlite3_column_double(m_stmt, column); }
    std::string_view columnText(int column) const override
    {
        // The text is fetched before its length, since the fetch may convert the value and change
        // its size. The view points into SQLite's memory and ends with the next step, reset or
        // conversion of the column.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        if (!text)
            return {};
        return { text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)) };
    }
    std::vector<std::uint8_t> columnBlob(int column) const override
    {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        // SQLite gives a null pointer for a blob of length zero as well as for NULL, so both come
        // back as an empty vector.
        return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            fail(rc);
    }
    [[noreturn]] void fail(int rc) const { throw DatabaseError(reason(m_db, rc, sqlite3_errmsg(m_db)), rc); }

    sqlite3_stmt* m_stmt;
    sqlite3* m_db;
};

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(sqlite3* db, std::string path)
        : Database(std::move(path))
        , m_db(db)
    {
        // A file that cannot be read yet (no database, locked) is told by the first statement
        // that reads it; the count then starts at the first question.
        try {
            m_dataVersion = dataVersion();
        } catch (const DatabaseError&) {
        }
    }
    ~SqliteDatabase() override
    {
        // The statements go first: sqlite3_close refuses a connection that still has unfinalized
        // ones, and the map itself would be destroyed only after this body.
        m_statements.clear();
        sqlite3_close(m_db);
    }

    Engine engine() const override { return Engine::SQLite; }

    void exec(const std::string& sql) override
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            // The message is copied before sqlite3_free releases SQLite's buffer.
            const std::string message = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            throw DatabaseError(reason(m_db, rc, message), rc);
        }
    }

    // Autocommit is off between BEGIN and its end. SQLite turns it on again when an error makes it
    // roll back by itself, so this tells the real state.
    bool inTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }

    std::vector<std::string> tableNames() override
    {
        std::vector<std::string> names;
        Statement stmt = prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (stmt.step())
            names.emplace_back(stmt.columnText(0));
        return names;
    }

    // SQLite counts the commits of other connections to the file in data_version, a read of the
    // file's header that is as cheap as a statement gets.
    bool changedElsewhere() override
    {
        const std::int64_t now = dataVersion();
        // With 5 remembered and 7 read, this is true once; 7 is then remembered and the next call
        // is false. Without a remembered value the first call only records one. This connection's
        // own commits do not move the number.
        const bool changed = m_dataVersion && now != *m_dataVersion;
        m_dataVersion = now;
        return changed;
    }

    std::int64_t totalChanges() const override { return sqlite3_total_changes64(m_db); }
    // The rows of the latest INSERT, UPDATE or DELETE. Table reads it straight after a write, and
    // 0 means that no row was found.
    std::int64_t changes() const override { return sqlite3_changes64(m_db); }

    int schemaVersion() override
    {
        Statement stmt = prepare("PRAGMA user_version");
        return stmt.step() ? static_cast<int>(stmt.columnInt64(0)) : 0;
    }
    void setSchemaVersion(int version) override { exec("PRAGMA user_version = " + std::to_string(version)); }
    // The write lock at once: two programs opening an old file at once migrate it once.
    void beginExclusive() override { exec("BEGIN IMMEDIATE"); }

    const char* columnDeclaration(ColumnType declared, FieldKind) const override { return columnTypeName(declared); }
    std::string rowidDeclaration() const override { return {}; }

protected:
    StatementCursor& cursorFor(const std::string& sql) override
    {
        const auto it = m_statements.find(sql);
        if (it != m_statements.end())
            return *it->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(
            m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError(reason(m_db, rc, sqlite3_errmsg(m_db)), rc);
        // The map holds pointers, so a cursor stays where it is when the map grows, and references
        // given out earlier remain good. A text that failed to prepare is not kept.
        return *m_statements.emplace(sql, std::make_unique<SqliteCursor>(stmt, m_db)).first->second;
    }

private:
    std::int64_t dataVersion()
    {
        Statement stmt = prepare("PRAGMA data_version");
        return stmt.step() ? stmt.columnInt64(0) : 0;
    }

    sqlite3* m_db;
    std::unordered_map<std::string, std::unique_ptr<SqliteCursor>> m_statements;
    // Empty until data_version has been read successfully.
    std::optional<std::int64_t> m_dataVersion;
};

} // namespace

std::unique_ptr<Database> openSqliteDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // it is null only when memory ran out. The message is copied before the close.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DatabaseError(message + " (" + path + ")", rc);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::make_unique<SqliteDatabase>(db, path);
}
