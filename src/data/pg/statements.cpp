/*
 * Runs SQL on the server as prepared statements behind the StatementCursor interface.
 * translatePlaceholders() yields the SQL and the parameter count that makeCursor() takes. A cursor
 * holds its bound values itself, prepares its statement when first needed, and reads the answer
 * whole on the first step(), or row by row after streamRows(). reset() makes it ready to be bound
 * and run again. A streamed read occupies the connection until its last row is taken or reset()
 * drains it.
 */
#include "data/pg/statements.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "data/pg/errors.h"
#include "data/pg/pg_database.h"

namespace pg {

namespace {

// The type ids of the server's built-in types that are read as numbers or bytes.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Why a text holding a NUL character is not sent, with the text's start (the NUL shown as \0).
std::string nulRefusal(std::string_view text)
{
    // Only the first 60 bytes are shown, so a long text does not swamp the message.
    std::string shown;
    for (const char c : text.substr(0, 60))
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return "the database server cannot store a text that holds a NUL character (U+0000): \"" + shown
        + (text.size() > 60 ? "…" : "") + "\"";
}

// The shortest text that reads back as the same double, whatever the locale. NaN and the
// infinities get the spellings the server itself writes, which columnDouble() looks for.
std::string textOf(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // The longest such number, like -2.2250738585072014e-308, has 24 characters.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// One statement and its current answer. The usual round is bind, step() until it returns false,
// reading the columns after each true, then reset(). m_result is null until the statement has run,
// and the column readers need a current row.
class PgCursor final : public StatementCursor {
public:
    PgCursor(PgDatabase& db, std::string name, std::string sql, int parameters)
        : m_db(db)
        , m_name(std::move(name))
        , m_sql(std::move(sql))
        , m_values(static_cast<std::size_t>(parameters))
        , m_null(static_cast<std::size_t>(parameters), true)
        , m_binary(static_cast<std::size_t>(parameters), 0)
    {
    }
    ~PgCursor() override
    {
        PQclear(m_result);
        PQclear(m_description);
    }

    void bindText(int index, std::string_view text) override
    {
        // libpq would send a text only up to its first NUL and the server would store the rest
        // cut off; a server's text cannot hold one at all. Refused, naming the text, rather than
        // stored short.
        if (text.find('\0') != std::string_view::npos)
            throw DatabaseError(nulRefusal(text), -1, "22021");
        set(index, std::string(text), false);
    }
    void bindDouble(int index, double value) override { set(index, textOf(value), false); }
    void bindInt64(int index, std::int64_t value) override { set(index, std::to_string(value), false); }
    void bindBlob(int index, std::string_view bytes) override { set(index, std::string(bytes), true); }
    void bindNull(int index) override
    {
        // Called for its range check alone. A value bound earlier may stay, since parameters()
        // passes a null pointer for it.
        at(index);
        m_null[static_cast<std::size_t>(index - 1)] = true;
    }

    bool step() override
    {
        if (m_stream)
            return streamStep();
        // The first step runs the statement; later ones only move on.
        if (!m_result)
            execute();
        // m_row starts at -1, so an answer of two rows gives true for 0 and 1 and false at 2. A
        // statement without rows gives false at once.
        return ++m_row < PQntuples(m_result);
    }

    // Call it before the first step; it holds until reset().
    void streamRows() override { m_stream = true; }

    void reset() override
    {
        // A stream left halfway still occupies the connection, and the next command would fail.
        if (m_streaming)
            drain();
        m_stream = false;
        m_streamSent = false;
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        // The bound values go too, unlike with SQLite's own reset, so every value must be bound
        // again. The prepared statement and its description are kept for the next run.
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            m_values[i].clear();
            m_null[i] = true;
            m_binary[i] = 0;
        }
    }

    int columnCount() const override
    {
        // The columns are known once the statement ran; SQLite knows them when it is prepared,
        // and callers ask before the first step.
        if (!m_result)
            const_cast<PgCursor*>(this)->describe();
        return PQnfields(m_result ? m_result : m_description);
    }
    // Before the first step the names come from the description, which columnCount() fetches.
    const char* columnName(int column) const override { return PQfname(m_result ? m_result : m_description, column); }
    StoredType columnType(int column) const override
    {
        // Asked first, because the type below belongs to the column and is the same for a NULL.
        if (PQgetisnull(m_result, m_row, column))
            return StoredType::Null;
        switch (PQftype(m_result, column)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return StoredType::Integer;
        case kFloat4:
        case kFloat8:
        // The server's sum over a BIGINT column is numeric, so it counts as Real.
        case kNumeric:
            return StoredType::Real;
        case kBytea:
            return StoredType::Blob;
        default:
            return StoredType::Text;
        }
    }
    std::int64_t columnInt64(int column) const override
    {
        const std::string_view text = columnText(column);
        // The server writes a boolean as "t" or "f".
        if (PQftype(m_result, column) == kBool)
            return text == "t" ? 1 : 0;
        std::int64_t value = 0;
        // Reading stops at the first character that is no digit, so "12.7" gives 12. The double is
        // tried only when no integer can be read or it does not fit. A NULL has an empty text,
        // fails both ways and gives 0.
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
            return static_cast<std::int64_t>(columnDouble(column));
        return value;
    }
    double columnDouble(int column) const override
    {
        const std::string_view text = columnText(column);
        if (text == "NaN")
            return std::nan("");
        if (text == "Infinity")
            return HUGE_VAL;
        if (text == "-Infinity")
            return -HUGE_VAL;
        // Stays 0 when the text holds no number.
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    // The view points into m_result: it ends with reset(), and in a streamed read with the next
    // step().
    std::string_view columnText(int column) const override
    {
        return { PQgetvalue(m_result, m_row, column), static_cast<std::size_t>(PQgetlength(m_result, m_row, column)) };
    }
    std::vector<std::uint8_t> columnBlob(int column) const override
    {
        // Results are asked for as text, so bytes arrive escaped: "\x4142" becomes the two bytes
        // 41 and 42. libpq allocates the decoded copy, which is freed once it is in the vector.
        std::size_t size = 0;
        unsigned char* bytes
            = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, m_row, column)), &size);
        if (!bytes)
            throw DatabaseError("out of memory reading bytes from the database server", -1);
        std::vector<std::uint8_t> out(bytes, bytes + size);
        PQfreemem(bytes);
        return out;
    }

private:
    std::size_t at(int index) const
    {
        // Parameters count from 1, the vectors from 0.
        if (index < 1 || static_cast<std::size_t>(index) > m_values.size())
            throw DatabaseError("column index out of range", 25);
        return static_cast<std::size_t>(index - 1);
    }
    void set(int index, std::string value, bool binary)
    {
        const std::size_t i = at(index);
        m_values[i] = std::move(value);
        m_null[i] = false;
        m_binary[i] = binary ? 1 : 0;
    }

    // The bound values as libpq takes them.
    struct Parameters {
        // These point into m_values, so nothing may be bound or reset before the libpq call has
        // returned.
        std::vector<const char*> values;
        std::vector<int> lengths;
    };
    Parameters parameters() const
    {
        Parameters p { std::vector<const char*>(m_values.size()), std::vector<int>(m_values.size()) };
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            // A null pointer is libpq's NULL. It heeds the lengths only for binary values and
            // reads a text up to the NUL that std::string puts after its data.
            p.values[i] = m_null[i] ? nullptr : m_values[i].data();
            p.lengths[i] = static_cast<int>(m_values[i].size());
        }
        return p;
    }

    void prepareOnServer()
    {
        if (m_prepared)
            return;
        // No parameter types are given, so the server infers them from the SQL. If this throws,
        // m_prepared stays false and the next use tries again.
        PQclear(expect(m_db.handle(), PQprepare(m_db.handle(), m_name.c_str(), m_sql.c_str(), 0, nullptr),
            PGRES_COMMAND_OK, m_db.path()));
        m_prepared = true;
    }

    void describe()
    {
        if (m_description)
            return;
        prepareOnServer();
        // Describing does not run the statement, so the columns can be asked for without any
        // effect on the data. Kept until the cursor is destroyed.
        m_description
            = expect(m_db.handle(), PQdescribePrepared(m_db.handle(), m_name.c_str()), PGRES_COMMAND_OK, m_db.path());
    }

    // One row per result: the whole answer of a large read is never held at once, and the server
    // sends while the rows are read.
    bool streamStep()
    {
        // The row before is let go first, so one row at most is held.
        PQclear(m_result);
        m_result = nullptr;
        if (!m_streamSent) {
            prepareOnServer();
            const Parameters p = parameters();
            // Set ahead of the send, so that a step after a failed send returns false and does not
            // send again.
            m_streamSent = true;
            if (!PQsendQueryPrepared(m_db.handle(), m_name.c_str(), static_cast<int>(m_values.size()), p.values.data(),
                    p.lengths.data(), m_binary.data(), 0))
                throw errorOf(m_db.handle(), nullptr, m_db.path());
            m_streaming = true;
            // libpq accepts this only right after the send, before the first result is fetched.
            PQsetSingleRowMode(m_db.handle());
        }
        // After the last row, further steps stay false and do not run the read again until
        // reset().
        if (!m_streaming)
            return false;
        PGresult* result = PQgetResult(m_db.handle());
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            m_result = result;
            m_row = 0;
            return true;
        }
        std::optional<DatabaseError> error;
        // A stream ends with an empty PGRES_TUPLES_OK result. Any other status is an error, so
        // only statements that return rows can be streamed.
        if (status != PGRES_TUPLES_OK)
            error = errorOf(m_db.handle(), result, m_db.path());
        PQclear(result);
        // Drained before the error is thrown, so the caller gets back a connection that takes
        // commands.
        drain();
        if (error)
            throw *error;
        return false;
    }

    // Takes what the server still sends of a streamed read, so that the connection is free again.
    void drain()
    {
        while (PGresult* rest = PQgetResult(m_db.handle()))
            PQclear(rest);
        m_streaming = false;
    }

    void execute()
    {
        prepareOnServer();
        const Parameters p = parameters();
        PGresult* result = PQexecPrepared(m_db.handle(), m_name.c_str(), static_cast<int>(m_values.size()),
            p.values.data(), p.lengths.data(), m_binary.data(), 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            DatabaseError error = errorOf(m_db.handle(), result, m_db.path());
            PQclear(result);
            throw error;
        }
        const char* affected = PQcmdTuples(result);
        // PQcmdTuples also gives a number for a SELECT, namely the rows read. Only a statement
        // that returns no rows counts as changing any.
        const std::int64_t rows = affected && *affected && status == PGRES_COMMAND_OK ? std::atoll(affected) : 0;
        m_db.counted(rows);
        m_result = result;
        m_row = -1;
    }

    PgDatabase& m_db;
    std::string m_name;
    std::string m_sql;
    std::vector<std::string> m_values;
    // True until a value is bound, so a parameter never bound is sent as NULL.
    std::vector<bool> m_null;
    // Handed to libpq as an array of int, one format per parameter: 1 for raw bytes, 0 for text.
    std::vector<int> m_binary;
    bool m_prepared = false;
    bool m_stream = false;     // rows one at a time (streamRows)
    bool m_streamSent = false; // the read was sent
    bool m_streaming = false;  // and the server may still send
    PGresult* m_result = nullptr;
    PGresult* m_description = nullptr;
    int m_row = -1;
};

} // namespace

// Numbers the placeholders as SQLite does: a bare ? takes the number after the highest so far. "a
// = ? AND b = ?3 AND c = ?" becomes $1, $3 and $4, with `parameters` 4, so $2 has a place though
// nothing uses it.
std::string translatePlaceholders(const std::string& sql, int& parameters)
{
    std::string out;
    out.reserve(sql.size() + 8);
    parameters = 0;
    int next = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // Text in single or double quotes is copied as it is. A doubled quote closes and at once
        // reopens it, so 'it''s ?' keeps its question mark.
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        std::size_t end = i + 1;
        while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9')
            ++end;
        const int number = end > i + 1 ? std::stoi(sql.substr(i + 1, end - i - 1)) : ++next;
        next = std::max(next, number);
        parameters = std::max(parameters, number);
        out += "$" + std::to_string(number);
        // Left on the placeholder's last character, as the loop steps past it.
        i = end - 1;
    }
    return out;
}

// Nothing goes to the server yet: an error in the SQL shows at the first columnCount() or step().
// `parameters` fixes how many values can be bound.
std::unique_ptr<StatementCursor> makeCursor(PgDatabase& db, std::string name, std::string sql, int parameters)
{
    return std::make_unique<PgCursor>(db, std::move(name), std::move(sql), parameters);
}

} // namespace pg
