#include "data/pg_database.h"

#include <QRegularExpression>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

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

// The first line of libpq's message: later lines are hints for a terminal.
std::string firstLine(const char* message)
{
    std::string text = message ? message : "";
    if (const std::size_t end = text.find('\n'); end != std::string::npos)
        text.erase(end);
    return text;
}

// The passwords a connection setting may hold, as they are written in it (and percent-decoded in
// a URL): what no message may repeat. Found by the setting's form, not by libpq, which cannot read
// a setting that is malformed.
std::vector<std::string> passwordsIn(const std::string& conninfo)
{
    std::vector<std::string> found;
    const QString text = QString::fromStdString(conninfo);
    static const QRegularExpression url(R"(^\s*postgres(?:ql)?://([^/?#]*)@)");
    if (const QRegularExpressionMatch m = url.match(text); m.hasMatch()) {
        const QString userInfo = m.captured(1);
        if (const qsizetype colon = userInfo.indexOf(':'); colon >= 0) {
            const QString password = userInfo.mid(colon + 1);
            found.push_back(password.toStdString());
            found.push_back(QByteArray::fromPercentEncoding(password.toUtf8()).toStdString());
        }
    }
    // A URL can also carry the password as a parameter: ?password=a%20b gives a%20b and "a b".
    static const QRegularExpression parameter(R"([?&]password=([^&#]*))");
    for (auto it = parameter.globalMatch(text); it.hasNext();) {
        const QString password = it.next().captured(1);
        found.push_back(password.toStdString());
        found.push_back(QByteArray::fromPercentEncoding(password.toUtf8()).toStdString());
    }
    // The closing quote is optional, so a setting cut off inside a quoted value still gives up its
    // password. The value is kept both with its quotes and without them.
    static const QRegularExpression keyword(R"((?:^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'?|\S*))");
    for (auto it = keyword.globalMatch(text); it.hasNext();) {
        QString password = it.next().captured(1);
        found.push_back(password.toStdString());
        if (password.startsWith('\''))
            password = password.mid(1);
        if (password.endsWith('\''))
            password.chop(1);
        found.push_back(password.toStdString());
    }
    // An empty string is found at every position, so the replacement loop in withoutSetting would
    // not end.
    found.erase(std::remove(found.begin(), found.end(), std::string()), found.end());
    return found;
}

// libpq's complaint about a setting without the setting: libpq quotes the whole text after the
// fault (`invalid percent-encoded token: "postgresql://…"`), so where the setting holds a
// password only the fault is kept, and no password survives in what is left.
std::string withoutSetting(std::string message, const std::string& conninfo)
{
    const std::vector<std::string> passwords = passwordsIn(conninfo);
    if (passwords.empty())
        return message;
    if (const std::size_t quoted = message.find(": \""); quoted != std::string::npos)
        message.erase(quoted);
    // Looked for before single passwords are replaced; afterwards the setting's full text would no
    // longer match.
    if (const std::size_t at = message.find(conninfo); !conninfo.empty() && at != std::string::npos)
        message.erase(at);
    for (const std::string& password : passwords) {
        for (std::size_t at = message.find(password); at != std::string::npos; at = message.find(password, at))
            message.replace(at, password.size(), "***");
    }
    return message + " (the setting is not shown: it holds a password)";
}

// The server's message with its detail, and the connection named when it was lost.
DatabaseError errorOf(pg_conn* conn, const PGresult* result, const std::string& where)
{
    std::string message;
    std::string state;
    if (result) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            message = primary;
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
            message += std::string(" (") + detail + ")";
        if (const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            state = code;
    }
    if (message.empty())
        message = firstLine(PQerrorMessage(conn));
    if (message.empty())
        message = "the database server gave no answer";
    if (PQstatus(conn) == CONNECTION_BAD)
        message = "lost the connection to the database server " + where + ": " + message;
    else if (state == "57014" && message.find("statement timeout") != std::string::npos)
        message = "the database server " + where
            + " did not finish a statement within its time limit and cancelled it (" + message
            + "); a database setting can allow longer: options='-c statement_timeout=30min'";
    return DatabaseError(message, -1, state);
}

// Why a text holding a NUL character is not sent, with the text's start (the NUL shown as \0).
std::string nulRefusal(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, 60))
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return "the database server cannot store a text that holds a NUL character (U+0000): \"" + shown
        + (text.size() > 60 ? "…" : "") + "\"";
}

// `result` when its status is `expected`; otherwise it is freed and its error thrown.
PGresult* expect(pg_conn* conn, PGresult* result, ExecStatusType expected, const std::string& where)
{
    if (PQresultStatus(result) == expected)
        return result;
    // The error is built first because its text is read out of the result. On success the result
    // passes to the caller, who must clear it.
    DatabaseError error = errorOf(conn, result, where);
    PQclear(result);
    throw error;
}

// Doubles travel as text. to_chars without a precision gives the shortest digits that read back as
// the same number (0.1 stays 0.1) and ignores the locale; at most 24 characters come out, so 32
// are enough. NaN and the infinities use the server's spelling.
std::string textOf(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

class PgCursor final : public StatementCursor {
public:
    PgCursor(PgDatabase& db, std::string name, const std::string& original, std::string sql, int parameters)
        : m_db(db)
        , m_name(std::move(name))
        , m_sql(std::move(sql))
        , m_values(static_cast<std::size_t>(parameters))
        , m_null(static_cast<std::size_t>(parameters), true)
        , m_binary(static_cast<std::size_t>(parameters), 0)
    {
        // Takes the SQL as it was before translation, because the endings it looks for are still
        // written ? and ?1.
        classify(original);
    }
    ~PgCursor() override
    {
        // PQclear accepts null, so a cursor that never ran needs no check.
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
        at(index);
        m_null[static_cast<std::size_t>(index - 1)] = true;
    }

    bool step() override
    {
        if (m_stream)
            return streamStep();
        // The first step runs the statement and leaves m_row at -1, so the increment lands on row
        // 0. With three rows, steps give true for 0, 1 and 2 and then false; a statement without
        // rows gives false at once.
        if (!m_result)
            execute();
        return ++m_row < PQntuples(m_result);
    }

    // Must come before the first step(), which chooses between the two ways of reading.
    void streamRows() override { m_stream = true; }

    void reset() override
    {
        // A stream left early still has rows on the way, and libpq refuses a new statement until
        // they are taken.
        if (m_streaming)
            drain();
        // Only the state of this use goes; the prepared statement and its description stay for the
        // next one.
        m_stream = false;
        m_streamSent = false;
        PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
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
    // Needs a result, or an earlier columnCount() that fetched the description.
    const char* columnName(int column) const override { return PQfname(m_result ? m_result : m_description, column); }
    StoredType columnType(int column) const override
    {
        // Tested first, because the type id belongs to the column and does not tell that this
        // row's value is null.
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
        // The server gives the sum of a BIGINT column as NUMERIC, so such a sum arrives as Real.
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
        // A boolean arrives as the text t or f.
        if (PQftype(m_result, column) == kBool)
            return text == "t" ? 1 : 0;
        std::int64_t value = 0;
        // from_chars stops at a decimal point without an error, so 12.75 gives 12. Only text that
        // does not start as a whole number, or is out of range, goes on to the double.
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
            return static_cast<std::int64_t>(columnDouble(column));
        return value;
    }
    double columnDouble(int column) const override
    {
        const std::string_view text = columnText(column);
        // The same words that textOf sends for these values.
        if (text == "NaN")
            return std::nan("");
        if (text == "Infinity")
            return HUGE_VAL;
        if (text == "-Infinity")
            return -HUGE_VAL;
        // Stays 0 when the text is no number.
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    std::string_view columnText(int column) const override
    {
        // Points into the result, so it holds until that is cleared: by reset(), or in a stream by
        // the next step().
        return { PQgetvalue(m_result, m_row, column), static_cast<std::size_t>(PQgetlength(m_result, m_row, column)) };
    }
    std::vector<std::uint8_t> columnBlob(int column) const override
    {
        std::size_t size = 0;
        // Results are asked for in text format, so bytes arrive escaped. The decoded buffer
        // belongs to libpq and must go back through PQfreemem.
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
        // Positions run from 1 to the count that translate() found: with two parameters, 0 and 3
        // are refused.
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
        std::vector<const char*> values;
        std::vector<int> lengths;
    };
    Parameters parameters() const
    {
        // The pointers lead into m_values, so no value may change before the libpq call has
        // returned. A null pointer means NULL, and libpq reads lengths only for binary values;
        // text ends at its closing zero.
        Parameters p { std::vector<const char*>(m_values.size()), std::vector<int>(m_values.size()) };
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            p.values[i] = m_null[i] ? nullptr : m_values[i].data();
            p.lengths[i] = static_cast<int>(m_values[i].size());
        }
        return p;
    }

    void prepareOnServer()
    {
        if (m_prepared)
            return;
        // No parameter types are given, so the server infers each from its place in the SQL. The
        // flag is set only after success: a failed prepare is tried again at the next use, while a
        // second prepare under a name already taken would be an error.
        PQclear(expect(m_db.handle(), PQprepare(m_db.handle(), m_name.c_str(), m_sql.c_str(), 0, nullptr),
            PGRES_COMMAND_OK, m_db.path()));
        m_prepared = true;
    }

    void describe()
    {
        if (m_description)
            return;
        prepareOnServer();
        // Asks for the column names and types without running the statement, and keeps the answer
        // for the cursor's life.
        m_description
            = expect(m_db.handle(), PQdescribePrepared(m_db.handle(), m_name.c_str()), PGRES_COMMAND_OK, m_db.path());
    }

    // One row per result: the whole answer of a large read is never held at once, and the server
    // sends while the rows are read.
    bool streamStep()
    {
        // Frees the previous row, so views from columnText() end here.
        PQclear(m_result);
        m_result = nullptr;
        if (!m_streamSent) {
            prepareOnServer();
            const Parameters p = parameters();
            // Set before the send, so another step() after a failed send does not send the
            // statement again in the same use.
            m_streamSent = true;
            if (!PQsendQueryPrepared(m_db.handle(), m_name.c_str(), static_cast<int>(m_values.size()), p.values.data(),
                    p.lengths.data(), m_binary.data(), 0))
                throw errorOf(m_db.handle(), nullptr, m_db.path());
            m_streaming = true;
            // libpq accepts this only between the send and the first PQgetResult.
            PQsetSingleRowMode(m_db.handle());
        }
        // After the end of the rows further steps keep giving false; only reset() lets the
        // statement be sent again.
        if (!m_streaming)
            return false;
        PGresult* result = PQgetResult(m_db.handle());
        const ExecStatusType status = PQresultStatus(result);
        // Each row is a result of its own, hence row 0. Three rows come as three such results,
        // followed by an empty PGRES_TUPLES_OK that ends the read.
        if (status == PGRES_SINGLE_TUPLE) {
            m_result = result;
            m_row = 0;
            return true;
        }
        std::optional<DatabaseError> error;
        // Read from the result before that is freed, but thrown only after the drain, so the
        // connection can take the caller's ROLLBACK.
        if (status != PGRES_TUPLES_OK)
            error = errorOf(m_db.handle(), result, m_db.path());
        PQclear(result);
        drain();
        if (error)
            throw *error;
        return false;
    }

    // Takes what the server still sends of a streamed read, so that the connection is free again.
    void drain()
    {
        // libpq counts the command as finished only when PQgetResult gives null.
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
        // PQcmdTuples also gives a count for a SELECT, so only a result without rows counts as a
        // write: an UPDATE of 5 rows counts 5, a SELECT of 5 rows counts 0. The text is empty for
        // commands that have no count.
        const std::int64_t rows = affected && *affected && status == PGRES_COMMAND_OK ? std::atoll(affected) : 0;
        m_db.counted(rows);
        m_result = result;
        m_row = -1;
        // Outside a transaction wrote() runs pg_notify at once, on another cursor; this result is
        // complete by then, so the connection is free. That SELECT has an empty m_writes, which
        // stops it from announcing itself. An empty id stands for the whole table.
        if (!m_writes.empty() && rows > 0)
            m_db.wrote(m_writes, m_byId && !m_null[0] ? m_values[0] : std::string());
    }

    // Which table the statement writes, and whether its first parameter is the one row's id (as
    // the record tables' insert, update and delete have it).
    void classify(const std::string& sql)
    {
        // Gives the word after the prefix, up to a space or parenthesis: "INSERT INTO leak (id,
        // name)" gives leak. The match is exact and starts at the first character, so SQL in lower
        // case or with leading spaces is not recognised as a write.
        const auto after = [&](const std::string& prefix) {
            if (sql.rfind(prefix, 0) != 0)
                return std::string();
            const std::size_t end = sql.find_first_of(" (", prefix.size());
            return sql.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
        };
        const auto endsWith = [&](const std::string& tail) {
            return sql.size() >= tail.size() && sql.compare(sql.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (std::string table = after("INSERT INTO "); !table.empty()) {
            m_writes = table;
            // Only when id is the first column listed is the first bound value the row's id.
            m_byId = sql.rfind("INSERT INTO " + table + " (id,", 0) == 0;
        } else if (std::string updated = after("UPDATE "); !updated.empty()) {
            m_writes = updated;
            // An update must name the id as ?1, since it stands last in the text but has to be the
            // first parameter. In a delete, a bare ? directly after WHERE is already the first.
            m_byId = endsWith(" WHERE id = ?1");
        } else if (std::string deleted = after("DELETE FROM "); !deleted.empty()) {
            m_writes = deleted;
            m_byId = endsWith(" WHERE id = ?");
        }
        // The server's own tables are nobody's list.
        if (m_writes.rfind("quor_", 0) == 0)
            m_writes.clear();
        // execute() reads m_values[0] when this is set, so there must be at least one parameter.
        m_byId = m_byId && !m_values.empty();
    }

    // Must outlive the cursor, which the connection's destructor ensures by clearing its
    // statements first.
    PgDatabase& m_db;
    std::string m_name;
    std::string m_sql;
    std::vector<std::string> m_values;
    std::vector<bool> m_null;
    // 1 for binary and 0 for text. These are ints because libpq takes the array directly.
    std::vector<int> m_binary;
    // Empty for a statement whose writes are not announced.
    std::string m_writes;
    bool m_byId = false;
    bool m_prepared = false;
    bool m_stream = false;     // rows one at a time (streamRows)
    bool m_streamSent = false; // the read was sent
    bool m_streaming = false;  // and the server may still send
    PGresult* m_result = nullptr;
    PGresult* m_description = nullptr;
    // -1 stands for the place before the first row.
    int m_row = -1;
};

// Ignores the server's notices ("relation already exists, skipping"): they are not errors, and
// libpq would print them on standard error.
void quiet(void*, const PGresult*)
{
}

} // namespace

// Copies the SQL and turns each ? outside quotes into a numbered $n. A bare ? takes the number
// after the highest so far, as in SQLite: "a = ? AND b = ?5 AND c = ?" becomes $1, $5 and $6, and
// parameters is 6, the highest number rather than the count of markers.
std::string PgDatabase::translate(const std::string& sql, int& parameters)
{
    std::string out;
    out.reserve(sql.size() + 8);
    parameters = 0;
    int next = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // A ? inside quotes is plain text. A doubled quote closes and reopens at once, so 'it''s
        // ?' is copied unchanged.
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
        // Stops on the marker's last digit, because the loop's own increment moves past it.
        i = end - 1;
    }
    return out;
}

std::string PgDatabase::describe(pg_conn* conn)
{
    const std::string user = PQuser(conn) ? PQuser(conn) : "";
    std::string host = PQhost(conn) ? PQhost(conn) : "";
    const std::string port = PQport(conn) ? PQport(conn) : "";
    const std::string name = PQdb(conn) ? PQdb(conn) : "";
    return "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + name;
}

// Reads only the setting's text and opens no connection. One that libpq cannot parse gives a fixed
// phrase, so nothing of it is shown.
std::string PgDatabase::describeSetting(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return "(a database setting libpq cannot read)";
    }
    std::string user, host, port, name, service;
    // The array ends with an entry whose keyword is null; a null val means that the setting does
    // not give this option.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const std::string value = o->val ? o->val : "";
        const std::string key = o->keyword;
        if (key == "user")
            user = value;
        else if (key == "host")
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            name = value;
        else if (key == "service")
            service = value;
    }
    PQconninfoFree(options);
    // A service name stands for entries in libpq's service file, so it is shown only when the
    // setting itself names neither host nor database.
    if (!service.empty() && host.empty() && name.empty())
        return "service=" + service;
    return "postgresql://" + (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + name;
}

// Gives an empty string when libpq can read the setting and it holds no password; otherwise a text
// that names the problem without repeating the password.
std::string PgDatabase::settingProblem(const std::string& conninfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        std::string text = error ? error : "libpq cannot read it";
        PQfreemem(error);
        // libpq ends its messages with a line break, which would split the sentence this text goes
        // into.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return withoutSetting(text, conninfo);
    }
    bool password = false;
    // A password option that is present but empty counts as none.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        password = password || (std::string_view(o->keyword) == "password" && o->val && *o->val);
    PQconninfoFree(options);
    return password ? "it holds a password" : "";
}

std::unique_ptr<PgDatabase> PgDatabase::connect(const std::string& conninfo)
{
    // A server that is down or behind a firewall that drops packets would hold the window for
    // minutes (libpq waits as long as the network does); the setting's own connect_timeout, or
    // PGCONNECT_TIMEOUT, still decides where given.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    if (!std::getenv("PGCONNECT_TIMEOUT")) {
        keys.push_back("connect_timeout");
        values.push_back("10");
    }
    // A server that vanishes once connected (its machine off, the network or VPN gone) would hold
    // a command for ever: the connection is given up after about a minute without an answer.
    // Given before the setting, whose own values win.
    for (const auto& [key, value] : kConnectionDefaults) {
        keys.push_back(key);
        values.push_back(value);
    }
    keys.push_back("dbname");
    values.push_back(conninfo.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn)
        throw DatabaseError("out of memory connecting to the database server", -1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq's message names host and port but never the password.
        // A setting libpq could not read leaves the connection without a host or database to name.
        const bool read = (PQhost(conn) && *PQhost(conn)) || (PQdb(conn) && *PQdb(conn));
        const std::string message = "cannot connect to the database server "
            + (read ? describe(conn) : describeSetting(conninfo)) + ": "
            + withoutSetting(firstLine(PQerrorMessage(conn)), conninfo);
        PQfinish(conn);
        throw DatabaseError(message, -1);
    }
    PQsetNoticeReceiver(conn, quiet, nullptr);
    std::unique_ptr<PgDatabase> db(new PgDatabase(conn, describe(conn)));
    if (PQsetClientEncoding(conn, "UTF8") != 0)
        throw DatabaseError("the database server " + db->path() + " does not take UTF-8", -1);
    // Doubles as the shortest text that reads back as the same number (exact on every version).
    db->exec("SET extra_float_digits = 3");
    // A statement the server does not finish in time is cancelled with a message, unless the
    // setting (options=-c statement_timeout=…), PGOPTIONS, the role or the database sets a limit
    // of its own. Long enough for the upload of a large survey's media and for waiting on another
    // workstation's import of the same project.
    const auto source = db->query("SELECT source FROM pg_settings WHERE name = 'statement_timeout'");
    if (!source.empty() && source[0]["source"] == "default")
        db->exec(std::string("SET statement_timeout = '") + kStatementTimeout + "'");
    return db;
}

PgDatabase::PgDatabase(pg_conn* conn, std::string location)
    : Database(std::move(location))
    , m_conn(conn)
{
}

PgDatabase::~PgDatabase()
{
    // The cursors hold libpq results and a reference to this object, so they go before the
    // connection closes.
    m_statements.clear();
    PQfinish(m_conn);
}

void PgDatabase::exec(const std::string& sql)
{
    // Commands are known by their exact text, so a transaction must be ended with COMMIT or
    // ROLLBACK spelled just so for the list of written tables to stay right. A failed transaction
    // is not announced, since the server would refuse the pg_notify as well.
    if (sql == "COMMIT" && !m_written.empty() && PQtransactionStatus(m_conn) == PQTRANS_INTRANS) {
        // Queued in the transaction: delivered with its commit, dropped with its rollback.
        tellOthers(m_written);
    }
    // Cleared before the command runs, so tables of a COMMIT that fails are not announced with a
    // later transaction.
    if (sql == "COMMIT" || sql == "ROLLBACK" || sql == "BEGIN")
        m_written.clear();
    PGresult* result = PQexec(m_conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        DatabaseError error = errorOf(m_conn, result, path());
        PQclear(result);
        throw error;
    }
    // A COMMIT of a transaction the server dropped answers ROLLBACK, without an error.
    const bool dropped = sql == "COMMIT" && std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    PQclear(result);
    if (dropped)
        throw DatabaseError("the database server dropped the changes of this command after an error", -1);
}

bool PgDatabase::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // While a copy or a streamed read is under way libpq reports PQTRANS_ACTIVE in place of
    // PQTRANS_INTRANS, so both count. A failed transaction is PQTRANS_INERROR and does not.
    return status == PQTRANS_INTRANS || status == PQTRANS_ACTIVE;
}

bool PgDatabase::transactionFailed() const
{
    return PQtransactionStatus(m_conn) == PQTRANS_INERROR;
}

bool PgDatabase::broken() const
{
    // Gives libpq's last known state without asking the server, so a lost connection shows only
    // once some traffic on it has failed.
    return PQstatus(m_conn) == CONNECTION_BAD;
}

std::vector<std::string> PgDatabase::tableNames()
{
    std::vector<std::string> names;
    // The schema version's table is the server's stand-in for the file's version field, and the
    // media's table its stand-in for the media folder: neither is a table of the records.
    Statement stmt = prepare("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() AND tablename NOT IN "
                             "('quor_schema', 'quor_media')");
    while (stmt.step())
        names.emplace_back(stmt.columnText(0));
    return names;
}

// The version lives in a table of its own: the server has no field for it.
int PgDatabase::schemaVersion()
{
    // Read from the catalog itself rather than by name lookup: a workstation that waited for
    // another's first start must see the table that one made, and a name lookup may still answer
    // from this connection's cache of the catalog.
    Statement exists = prepare("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
                               "c.relnamespace WHERE c.relname = 'quor_schema' AND n.nspname = current_schema()");
    if (!exists.step() || exists.columnInt64(0) == 0)
        return 0;
    Statement stmt = prepare("SELECT version FROM quor_schema");
    return stmt.step() ? static_cast<int>(stmt.columnInt64(0)) : 0;
}

void PgDatabase::setSchemaVersion(int version)
{
    // Delete and insert leave exactly one row. Inside the caller's transaction, other connections
    // do not see the table between the two steps.
    exec("CREATE TABLE IF NOT EXISTS quor_schema(version INTEGER NOT NULL)");
    exec("DELETE FROM quor_schema");
    exec("INSERT INTO quor_schema VALUES (" + std::to_string(version) + ")");
}

// Two workstations starting on an empty or older database at once make or migrate it once: the
// lock is held to the end of the transaction.
void PgDatabase::beginExclusive()
{
    exec("BEGIN");
    // Waits while another connection holds the lock, so the schema version should be read after
    // this call, not before.
    exec("SELECT pg_advisory_xact_lock(7461003)");
}

// Shared holders go side by side; an exclusive one waits for all others and keeps them out.
// hashtext gives a 32-bit key, so two projects can in rare cases share one and then merely wait
// for each other. The lock ends with the transaction, so one must be open.
void PgDatabase::lockProject(const std::string& projectId, bool shared)
{
    // The first key keeps these locks apart from the migration's and from other programs'.
    run(std::string("SELECT pg_advisory_xact_lock") + (shared ? "_shared" : "") + "(7461004, hashtext(?))",
        { projectId });
}

const char* PgDatabase::columnDeclaration(ColumnType, FieldKind held) const
{
    // Whole numbers are bound from 64-bit values, hence BIGINT.
    switch (held) {
    case FieldKind::Text:
        return "TEXT";
    case FieldKind::Real:
        return "DOUBLE PRECISION";
    case FieldKind::Integer:
        return "BIGINT";
    }
    return "TEXT";
}

void PgDatabase::listen(const std::string& channel)
{
    // LISTEN takes no bound parameters, so the channel goes into the text as a quoted identifier,
    // which also keeps its upper and lower case.
    char* quoted = PQescapeIdentifier(m_conn, channel.c_str(), channel.size());
    if (!quoted)
        throw errorOf(m_conn, nullptr, path());
    const std::string sql = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    exec(sql);
}

std::vector<std::string> PgDatabase::takeNotifications(const std::string& channel)
{
    if (!PQconsumeInput(m_conn))
        throw DatabaseError(
            "lost the connection to the database server " + path() + ": " + firstLine(PQerrorMessage(m_conn)), -1);
    while (PGnotify* note = PQnotifies(m_conn)) {
        if (note->be_pid != PQbackendPID(m_conn))
            m_pending.emplace_back(note->relname, note->extra ? note->extra : "");
        PQfreemem(note);
    }
    std::vector<std::string> payloads;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->first == channel) {
            payloads.push_back(std::move(it->second));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    return payloads;
}

void PgDatabase::wrote(const std::string& table, const std::string& id)
{
    // A batch of more rows than a notification can name tells of the whole table.
    constexpr std::size_t kMostIds = 200;
    // Outside a transaction the write is already committed, so it is told at once; inside one it
    // is gathered for exec("COMMIT").
    if (!inTransaction()) {
        Written one;
        if (id.empty())
            one.whole = true;
        else
            one.ids.push_back(id);
        tellOthers({ { table, one } });
        return;
    }
    Written& written = m_written[table];
    if (written.whole)
        return;
    // With 200 ids held, the next write marks the whole table, even when its id is already among
    // them. Once whole, the entry stays so until the transaction ends.
    if (id.empty() || written.ids.size() >= kMostIds) {
        written.whole = true;
        written.ids.clear();
    } else if (std::find(written.ids.begin(), written.ids.end(), id) == written.ids.end()) {
        written.ids.push_back(id);
    }
}

void PgDatabase::tellOthers(const std::unordered_map<std::string, Written>& written)
{
    for (const auto& [table, rows] : written) {
        Json payload { { "table", table } };
        // A payload without ids means that any row of the table may have changed.
        if (!rows.whole)
            payload["ids"] = rows.ids;
        // For the table leak, 200 ids of 36 characters take 7799 bytes with quotes and commas,
        // plus 25 around them: 7824, still below the limit. Longer ids can go over it, and then
        // only the table is named.
        std::string text = payload.dump();
        // A notification holds less than 8000 bytes.
        if (text.size() > 7900)
            text = Json { { "table", table } }.dump();
        Statement notify = prepare("SELECT pg_notify(?, ?)");
        notify.bind(1, std::string_view(kChangesChannel));
        notify.bind(2, std::string_view(text));
        notify.run();
    }
}

PgDatabase::CopyIn::CopyIn(PgDatabase& db, const std::string& table, const std::vector<std::string>& columns)
    : m_db(db)
{
    // The names go into the SQL unquoted, so they must be plain identifiers.
    std::string sql = "COPY " + table + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columns[i];
    sql += ") FROM STDIN (FORMAT binary)";
    PQclear(expect(db.handle(), PQexec(db.handle(), sql.c_str()), PGRES_COPY_IN, db.path()));
    m_open = true;
    // The binary format opens with an 11-byte signature, then flags and an extension length of
    // four zero bytes each: 19 bytes. sizeof also counts the literal's closing zero, which is not
    // sent.
    static const char header[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
    append(header, sizeof header - 1);
}

PgDatabase::CopyIn::~CopyIn()
{
    // finish() clears the flag before it ends the copy, so a copy is not ended twice.
    if (!m_open)
        return;
    // Abandoned (an exception on the way): the server drops the copy, and the connection is
    // free again for the rollback.
    PQputCopyEnd(m_db.handle(), "abandoned");
    while (PGresult* result = PQgetResult(m_db.handle()))
        PQclear(result);
}

namespace {

// Writes the highest byte first, as the COPY format wants whatever the machine's own order: a
// 16-bit 4 becomes the bytes 00 04.
template <class T> void bigEndian(T value, char* out)
{
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

} // namespace

void PgDatabase::CopyIn::row(int fields)
{
    // A row starts with its field count in 16 bits; exactly that many fields must follow before
    // the next row() or finish().
    char count[2];
    bigEndian(static_cast<std::int16_t>(fields), count);
    append(count, sizeof count);
}

void PgDatabase::CopyIn::text(std::string_view value)
{
    // In the binary format a text is simply its bytes in the client encoding, which connect() set
    // to UTF-8.
    bytes(value);
}

void PgDatabase::CopyIn::int64(std::int64_t value)
{
    // Four bytes for the length, which is 8, and eight for the value. The column must be a BIGINT,
    // since the server does not convert binary fields.
    char field[12];
    bigEndian(std::int32_t { 8 }, field);
    bigEndian(value, field + 4);
    append(field, sizeof field);
}

void PgDatabase::CopyIn::bytes(std::string_view value)
{
    // The length is sent as a signed 32-bit number, so a field can hold at most 2147483647 bytes.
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
    // Emptied only after libpq has taken the bytes.
    m_pending.clear();
}

void PgDatabase::CopyIn::finish()
{
    // A field count of -1, in 16 bits, marks the end of the rows.
    const char trailer[2] = { '\xff', '\xff' };
    append(trailer, sizeof trailer);
    flush();
    // Cleared before the calls that can throw, so the destructor does not try to end the copy
    // again.
    m_open = false;
    if (PQputCopyEnd(m_db.handle(), nullptr) != 1)
        throw errorOf(m_db.handle(), nullptr, m_db.path());
    std::optional<DatabaseError> error;
    // A row the server refuses, for instance for a duplicate key, is reported here rather than by
    // the call that sent it. All results are taken before the first error is thrown, which frees
    // the connection for a ROLLBACK.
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

int PgDatabase::socket() const
{
    // The descriptor belongs to libpq: a caller may wait on it, but must not read or close it. It
    // is -1 when no connection is open.
    return PQsocket(m_conn);
}

StatementCursor& PgDatabase::cursorFor(const std::string& sql)
{
    const auto it = m_statements.find(sql);
    // Two Statements of the same SQL share this cursor, so one use must end before the next
    // begins; otherwise they would overwrite each other's bindings and rows.
    if (it != m_statements.end())
        return *it->second;
    int parameters = 0;
    std::string translated = translate(sql, parameters);
    // The name comes from the number of cursors kept: the first is q1, the next q2. Cursors stay
    // until the connection closes, so no name is used twice.
    auto cursor = std::make_unique<PgCursor>(
        *this, "q" + std::to_string(m_statements.size() + 1), sql, std::move(translated), parameters);
    // The map owns the cursor through a pointer, so the reference stays valid when the map grows.
    return *m_statements.emplace(sql, std::move(cursor)).first->second;
}
