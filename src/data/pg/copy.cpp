/*
 * Sends rows to a table through one COPY in binary form. The constructor starts the copy and
 * queues the header; then each row() is followed by its values, which all pass through append()
 * and are gathered in m_pending. finish() sends the rest and reads the server's verdict. Until
 * finish() or the destructor has run, the connection is in copy mode and takes no other statement.
 */
#include <libpq-fe.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

#include "data/pg/errors.h"
#include "data/pg/pg_database.h"

using pg::errorOf;
using pg::expect;

PgDatabase::CopyIn::CopyIn(PgDatabase& db, const std::string& table, const std::vector<std::string>& columns)
    : m_db(db)
{
    std::string sql = "COPY " + table + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columns[i];
    sql += ") FROM STDIN (FORMAT binary)";
    PQclear(expect(db.handle(), PQexec(db.handle(), sql.c_str()), PGRES_COPY_IN, db.path()));
    m_open = true;
    static const char header[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
    // sizeof counts the literal's closing NUL too, 20 bytes in all, and only the first 19 belong
    // to the header.
    append(header, sizeof header - 1);
}

PgDatabase::CopyIn::~CopyIn()
{
    if (!m_open)
        return;
    // Abandoned (an exception on the way): the server drops the copy, and the connection is
    // free again for the rollback.
    PQputCopyEnd(m_db.handle(), "abandoned");
    // libpq takes no new command until PQgetResult has returned null.
    while (PGresult* result = PQgetResult(m_db.handle()))
        PQclear(result);
}

namespace {

template <class T> void bigEndian(T value, char* out)
{
    using U = std::make_unsigned_t<T>;
    // Shifted as unsigned, so the sign plays no part. The lowest byte is written last: 8 as 32
    // bits becomes 00 00 00 08.
    U bits = static_cast<U>(value);
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

} // namespace

// Exactly `fields` values must follow, as the server reads them by this count.
void PgDatabase::CopyIn::row(int fields)
{
    char count[2];
    bigEndian(static_cast<std::int16_t>(fields), count);
    append(count, sizeof count);
}

void PgDatabase::CopyIn::text(std::string_view value)
{
    bytes(value);
}

void PgDatabase::CopyIn::int64(std::int64_t value)
{
    char field[12];
    // Four bytes of length, then the eight of the value. Binary COPY converts nothing, so the
    // column must be a BIGINT.
    bigEndian(std::int32_t { 8 }, field);
    bigEndian(value, field + 4);
    append(field, sizeof field);
}

void PgDatabase::CopyIn::bytes(std::string_view value)
{
    // The length travels as a signed 32-bit number, so 2147483647 bytes is the most a value can
    // have.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw DatabaseError("a value of " + std::to_string(value.size()) + " bytes is too large for the server", -1);
    char length[4];
    bigEndian(static_cast<std::int32_t>(value.size()), length);
    append(length, sizeof length);
    append(value.data(), value.size());
}

void PgDatabase::CopyIn::append(const void* data, std::size_t size)
{
    // Small fields are gathered; a large value goes out in place, without a copy of its own.
    constexpr std::size_t kGather = std::size_t { 64 } * 1024;
    if (size >= kGather) {
        // What was gathered goes first: it ends with this value's length, which must reach the
        // server ahead of the value.
        flush();
        if (PQputCopyData(m_db.handle(), static_cast<const char*>(data), static_cast<int>(size)) != 1)
            throw errorOf(m_db.handle(), nullptr, m_db.path());
        return;
    }
    m_pending.append(static_cast<const char*>(data), size);
    if (m_pending.size() >= kGather)
        flush();
}

void PgDatabase::CopyIn::flush()
{
    if (m_pending.empty())
        return;
    if (PQputCopyData(m_db.handle(), m_pending.data(), static_cast<int>(m_pending.size())) != 1)
        throw errorOf(m_db.handle(), nullptr, m_db.path());
    m_pending.clear();
}

void PgDatabase::CopyIn::finish()
{
    // Read as a field count these two bytes are -1, which ends the data.
    const char trailer[2] = { '\xff', '\xff' };
    append(trailer, sizeof trailer);
    flush();
    // Cleared before the end is sent, so that the destructor does not end the copy a second time
    // if a line below throws. A failure above leaves it set, and the destructor abandons the copy.
    m_open = false;
    if (PQputCopyEnd(m_db.handle(), nullptr) != 1)
        throw errorOf(m_db.handle(), nullptr, m_db.path());
    // The first error waits until every result is read, so the connection is free for a rollback
    // when it is thrown.
    std::optional<DatabaseError> error;
    while (PGresult* result = PQgetResult(m_db.handle())) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            if (!error)
                error = errorOf(m_db.handle(), result, m_db.path());
        } else if (const char* rows = PQcmdTuples(result); rows && *rows) {
            m_db.counted(std::atoll(rows));
        }
        PQclear(result);
    }
    if (error)
        throw *error;
}
