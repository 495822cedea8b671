#include "data/pg/pg_database.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "data/pg/connection_string.h"
#include "data/pg/errors.h"
#include "data/pg/statements.h"
#include "data/server_setting.h"

using pg::errorOf;
using pg::firstLine;

namespace {

// Ignores the server's notices ("relation already exists, skipping"): they are not errors, and
// libpq would print them on standard error.
void quiet(void*, const PGresult*)
{
}

} // namespace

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
            + (read ? pg::describeConnection(conn) : pg::describeSetting(conninfo)) + ": "
            + pg::withoutSetting(firstLine(PQerrorMessage(conn)), conninfo);
        PQfinish(conn);
        throw DatabaseError(message, -1);
    }
    PQsetNoticeReceiver(conn, quiet, nullptr);
    std::unique_ptr<PgDatabase> db(new PgDatabase(conn, pg::describeConnection(conn)));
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
    m_statements.clear();
    PQfinish(m_conn);
}

void PgDatabase::exec(const std::string& sql)
{
    PQclear(execResult(sql));
}

PGresult* PgDatabase::execResult(const std::string& sql)
{
    PGresult* result = PQexec(m_conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        DatabaseError error = errorOf(m_conn, result, path());
        PQclear(result);
        throw error;
    }
    return result;
}

void PgDatabase::begin()
{
    m_notes.clear();
    exec("BEGIN");
}

void PgDatabase::commit()
{
    // Queued in the transaction: delivered with its commit, dropped with its rollback (also when
    // the commit itself fails).
    if (!m_notes.empty() && PQtransactionStatus(m_conn) == PQTRANS_INTRANS)
        tellOthers(m_notes.payloads());
    m_notes.clear();
    PGresult* result = execResult("COMMIT");
    // A COMMIT of a transaction the server dropped answers ROLLBACK, without an error.
    const bool dropped = std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0;
    PQclear(result);
    if (dropped)
        throw DatabaseError("the database server dropped the changes of this command after an error", -1);
}

void PgDatabase::rollback()
{
    m_notes.clear();
    exec("ROLLBACK");
}

bool PgDatabase::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_ACTIVE;
}

bool PgDatabase::transactionFailed() const
{
    return PQtransactionStatus(m_conn) == PQTRANS_INERROR;
}

bool PgDatabase::broken() const
{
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
    exec("CREATE TABLE IF NOT EXISTS quor_schema(version INTEGER NOT NULL)");
    exec("DELETE FROM quor_schema");
    exec("INSERT INTO quor_schema VALUES (" + std::to_string(version) + ")");
}

// Two workstations starting on an empty or older database at once make or migrate it once: the
// lock is held to the end of the transaction.
void PgDatabase::beginExclusive()
{
    begin();
    exec("SELECT pg_advisory_xact_lock(7461003)");
}

void PgDatabase::lockProject(const std::string& projectId, bool shared)
{
    // The first key keeps these locks apart from the migration's and from other programs'.
    run(std::string("SELECT pg_advisory_xact_lock") + (shared ? "_shared" : "") + "(7461004, hashtext(?))",
        { projectId });
}

const char* PgDatabase::columnDeclaration(ColumnType, FieldKind held) const
{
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

StatementCursor& PgDatabase::cursorFor(const std::string& sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    int parameters = 0;
    std::string translated = pg::translatePlaceholders(sql, parameters);
    auto cursor
        = pg::makeCursor(*this, "q" + std::to_string(m_statements.size() + 1), std::move(translated), parameters);
    return *m_statements.emplace(sql, std::move(cursor)).first->second;
}

std::unique_ptr<Database> ServerSetting::connect(const std::string& setting)
{
    return PgDatabase::connect(setting);
}
