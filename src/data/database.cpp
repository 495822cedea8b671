#include "data/database.h"

#include <iostream>

#include <sqlite3.h>

#include "data/db_manager.h"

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
    return std::unique_ptr<Database>(new Database(db));
}

Database::Database(sqlite3* db)
    : m_db(db)
{
}

Database::~Database()
{
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void Database::fail(int rc) const
{
    throw DatabaseError(sqlite3_errmsg(m_db), rc);
}

void Database::exec(const std::string& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(message, rc);
    }
}

sqlite3_stmt* Database::prepared(const std::string& sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(
        m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    m_statements.emplace(sql, stmt);
    return stmt;
}

namespace {

// Leaves the statement ready for its next use whatever happens while it runs.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

int bind(sqlite3_stmt* stmt, int index, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return sqlite3_bind_null(stmt, index);
    case Json::value_t::boolean:
        return sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return sqlite3_bind_int64(stmt, index, value.get<sqlite3_int64>());
    case Json::value_t::number_float:
        return sqlite3_bind_double(stmt, index, value.get<double>());
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: {
        const std::string text = value.dump();
        return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

Json columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return Json(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return Json(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return Json(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
        return Json::binary(std::vector<std::uint8_t>(data, data + size));
    }
    default:
        return Json(nullptr);
    }
}

} // namespace

std::vector<Json> Database::query(const std::string& sql, const std::vector<Json>& params)
{
    sqlite3_stmt* stmt = prepared(sql);
    StatementUse use { stmt };
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int rc = bind(stmt, static_cast<int>(i + 1), params[i]);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    std::vector<Json> rows;
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i)
        names.emplace_back(sqlite3_column_name(stmt, i));
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
        Json row = Json::object();
        for (int i = 0; i < columns; ++i)
            row[names[static_cast<std::size_t>(i)]] = columnValue(stmt, i);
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
    for (const Json& row : query("SELECT name FROM sqlite_master WHERE type = 'table'"))
        names.push_back(row["name"].get<std::string>());
    return names;
}

ScopedTransaction::ScopedTransaction()
{
    Database* db = DBManager::getDB();
    if (db && !db->inTransaction()) {
        db->exec("BEGIN");
        m_db = db;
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

ScopedTransaction::~ScopedTransaction()
{
    try {
        commit();
    } catch (const DatabaseError& e) {
        std::cout << "exception " << e.what() << std::endl;
    }
}
