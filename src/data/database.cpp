/*
 * Moves values between Json and prepared statements, and ties a transaction to a scope. An ad-hoc
 * query prepares its statement, binds, steps and collects the rows; the statement resets itself on
 * leaving scope. The transaction guard keeps a database pointer only when it began the transaction
 * itself, and that pointer decides whether its commit, rollback and destructor act.
 */
#include "data/database.h"

#include "utils/log.h"

// ---- Statement ----

void Statement::bind(int index, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        bindNull(index);
        break;
    case Json::value_t::boolean:
        // Stored as 1 or 0, so columnValue() gives a boolean back as an integer.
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
    case Json::value_t::binary: {
        const auto& bytes = value.get_binary();
        bindBlob(index, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        break;
    }
    default:
        // Arrays and objects are bound as their JSON text. The dumped string dies when this call
        // ends, so the cursor must not keep the view.
        bind(index, std::string_view(value.dump()));
        break;
    }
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
    case StoredType::Blob:
        return Json::binary(m_cursor->columnBlob(column));
    case StoredType::Null:
        break;
    }
    return Json(nullptr);
}

// ---- Database ----

std::vector<Json> Database::query(const std::string& sql, const std::vector<Json>& params)
{
    Statement stmt = prepare(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        stmt.bind(static_cast<int>(i + 1), params[i]);
    std::vector<Json> rows;
    const int columns = stmt.columnCount();
    while (stmt.step()) {
        // Columns are keyed by name: of two with the same name, only the later one's value
        // remains.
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

// ---- ScopedTransaction ----

ScopedTransaction::ScopedTransaction(Database& db)
{
    if (!db.inTransaction()) {
        db.begin();
        m_db = &db;
    }
}

void ScopedTransaction::commit()
{
    Database* db = m_db;
    // Cleared before anything can throw, so the destructor does not roll back again and a repeated
    // commit does nothing.
    m_db = nullptr;
    if (!db)
        return;
    if (db->transactionFailed()) {
        db->rollback();
        throw DatabaseError("the database server dropped the changes of this command after an error", -1);
    }
    try {
        db->commit();
    } catch (const DatabaseError&) {
        // A failed commit can leave the transaction open. An error from this rollback is dropped
        // so that the caller gets the commit's own error.
        if (db->inTransaction()) {
            try {
                db->rollback();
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
    // A transaction dropped by the server counts as not open yet still waits for its ROLLBACK,
    // hence both tests.
    if (db && (db->inTransaction() || db->transactionFailed()))
        db->rollback();
}

ScopedTransaction::~ScopedTransaction()
{
    // An exception leaving a destructor would end the program, so a failed rollback is only
    // logged.
    try {
        rollback();
    } catch (const DatabaseError& e) {
        Log::line(std::string("exception ") + e.what());
    }
}
