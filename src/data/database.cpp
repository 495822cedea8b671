#include "data/database.h"

#include <sqlite3.h>

#include "utils/log.h"

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, sqlite3* db)
    : m_stmt(stmt)
    , m_db(db)
{
}

Statement::~Statement()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

namespace {

// SQLite's message; when the fault is the file's (damaged, full, not a database, cannot be
// written), the file is named, so that the user knows which one to look at.
std::string reason(sqlite3* db, int rc, std::string message)
{
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        if (const char* file = sqlite3_db_filename(db, "main"); file && *file)
            message += std::string(" (") + file + ")";
        break;
    default:
        break;
    }
    return message;
}

} // namespace

void Statement::fail(int rc) const
{
    throw DatabaseError(reason(m_db, rc, sqlite3_errmsg(m_db)), rc);
}

void Statement::bind(int index, std::string_view text)
{
    const int rc = sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::bind(int index, double value)
{
    const int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::bind(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::bind(int index, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        bindNull(index);
        break;
    case Json::value_t::boolean:
        bind(index, std::int64_t { value.get<bool>() ? 1 : 0 });
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        bind(index, value.get<std::int64_t>());
        break;
    case Json::value_t::number_float:
        bind(index, value.get<double>());
        break;
    case Json::value_t::string:
        bind(index, std::string_view(value.get_ref<const std::string&>()));
        break;
    default:
        bind(index, std::string_view(value.dump()));
        break;
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

void Statement::run()
{
    while (step()) { }
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

const char* Statement::columnName(int column) const
{
    return sqlite3_column_name(m_stmt, column);
}

StoredType Statement::columnType(int column) const
{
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

std::int64_t Statement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string_view Statement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    return { text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)) };
}

Json Statement::columnValue(int column) const
{
    switch (columnType(column)) {
    case StoredType::Integer:
        return Json(columnInt64(column));
    case StoredType::Real:
        return Json(columnDouble(column));
    case StoredType::Text:
        return Json(std::string(columnText(column)));
    case StoredType::Blob: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return Json::binary(std::vector<std::uint8_t>(data, data + size));
    }
    case StoredType::Null:
        break;
    }
    return Json(nullptr);
}

// ---- Database ----

std::unique_ptr<Database> Database::open(const std::string& path)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DatabaseError(message + " (" + path + ")", rc);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Database>(new Database(db, path));
}

Database::Database(sqlite3* db, std::string path)
    : m_db(db)
    , m_path(std::move(path))
{
}

Database::~Database()
{
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void Database::exec(const std::string& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(reason(m_db, rc, message), rc);
    }
}

Statement Database::prepare(const std::string& sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return Statement(it->second, m_db);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(
        m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(reason(m_db, rc, sqlite3_errmsg(m_db)), rc);
    m_statements.emplace(sql, stmt);
    return Statement(stmt, m_db);
}

std::vector<Json> Database::query(const std::string& sql, const std::vector<Json>& params)
{
    Statement stmt = prepare(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        stmt.bind(static_cast<int>(i + 1), params[i]);
    std::vector<Json> rows;
    const int columns = stmt.columnCount();
    while (stmt.step()) {
        Json row = Json::object();
        for (int i = 0; i < columns; ++i)
            row[stmt.columnName(i)] = stmt.columnValue(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

void Database::run(const std::string& sql, const std::vector<Json>& params)
{
    query(sql, params);
}

bool Database::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

std::vector<std::string> Database::tableNames()
{
    std::vector<std::string> names;
    Statement stmt = prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (stmt.step())
        names.emplace_back(stmt.columnText(0));
    return names;
}

// ---- ScopedTransaction ----

ScopedTransaction::ScopedTransaction(Database& db)
{
    if (!db.inTransaction()) {
        db.exec("BEGIN");
        m_db = &db;
    }
}

void ScopedTransaction::commit()
{
    Database* db = m_db;
    m_db = nullptr;
    if (!db)
        return;
    try {
        db->exec("COMMIT");
    } catch (const DatabaseError&) {
        if (db->inTransaction()) {
            try {
                db->exec("ROLLBACK");
            } catch (const DatabaseError&) {
            }
        }
        throw;
    }
}

void ScopedTransaction::rollback()
{
    Database* db = m_db;
    m_db = nullptr;
    if (db && db->inTransaction())
        db->exec("ROLLBACK");
}

ScopedTransaction::~ScopedTransaction()
{
    try {
        commit();
    } catch (const DatabaseError& e) {
        Log::line(std::string("exception ") + e.what());
    }
}
