#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/pg/notices.h"

struct pg_conn;
struct pg_result;

// A connection to a PostgreSQL server, through libpq. Every value is sent as a bound parameter of
// a statement prepared on the server; rows come back whole and are read as text, which the server
// writes exactly (doubles in their shortest form that reads back as the same number).
//
// Its parts, each in a file of this folder: the connection and its transactions (connection.cpp),
// the statements and their parameters (statements), the errors (errors), the text of a
// connection setting (connection_string), the change notices (notices) and COPY (copy.cpp).
class PgDatabase final : public Database {
public:
    // What a connection uses unless its setting says otherwise: TCP keepalives and a time-out
    // for data the server does not acknowledge, and a limit on each statement.
    static constexpr std::pair<const char*, const char*> kConnectionDefaults[] = {
        { "keepalives", "1" },
        { "keepalives_idle", "30" },
        { "keepalives_interval", "10" },
        { "keepalives_count", "3" },
        { "tcp_user_timeout", "60000" },
    };
    static constexpr const char* kStatementTimeout = "10min";

    // Connects with a libpq connection string or URI ("postgresql://host/quor", "service=quor",
    // "host=/run/postgresql dbname=quor"). A password belongs in libpq's password file or service
    // file; one given in the text is used but never shown. Throws DatabaseError naming the server.
    static std::unique_ptr<PgDatabase> connect(const std::string& conninfo);
    ~PgDatabase() override;

    Engine engine() const override { return Engine::PostgreSQL; }
    bool checksConflicts() const override { return true; }
    bool locksProjects() const override { return true; }
    bool sharedByWorkstations() const override { return true; }
    bool keepsMedia() const override { return true; }
    // A BIGSERIAL column without an index: sorting a large table is slower than the rows arrive
    // in their order or nearly so.
    bool keepsRowidOrder() const override { return false; }
    void exec(const std::string& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void noteWrite(const std::string& table, const std::string& id) override;
    ChangeFeed* changeFeed() override { return &m_feed; }
    bool inTransaction() const override;
    bool transactionFailed() const override;
    std::vector<std::string> tableNames() override;
    std::int64_t totalChanges() const override { return m_totalChanges; }
    std::int64_t changes() const override { return m_changes; }
    int schemaVersion() override;
    void setSchemaVersion(int version) override;
    void beginExclusive() override;
    void lockProject(const std::string& projectId, bool shared) override;
    const char* columnDeclaration(ColumnType declared, FieldKind held) const override;
    std::string rowidDeclaration() const override { return ", rowid BIGSERIAL"; }

    bool broken() const override;

    // Rows added with COPY … FROM STDIN in its binary form, the server's fastest way in, for large
    // values that would otherwise be a statement each (photos, memos). The rows are sent as they
    // are given; an unfinished copy fails on the server, and with it the transaction.
    class CopyIn {
    public:
        CopyIn(PgDatabase& db, const std::string& table, const std::vector<std::string>& columns);
        ~CopyIn();
        CopyIn(const CopyIn&) = delete;
        CopyIn& operator=(const CopyIn&) = delete;

        // A row of `fields` values, each given next in the table's column order.
        void row(int fields);
        void text(std::string_view value);
        void int64(std::int64_t value);
        void bytes(std::string_view value);
        // Ends the copy: the rows are stored, or DatabaseError says why not.
        void finish();

    private:
        void append(const void* data, std::size_t size);
        void flush();

        PgDatabase& m_db;
        std::string m_pending;
        bool m_open = false;
    };

    // Counting for the cursors.
    void counted(std::int64_t rows)
    {
        m_changes = rows;
        m_totalChanges += rows;
    }
    pg_conn* handle() const { return m_conn; }

protected:
    StatementCursor& cursorFor(const std::string& sql) override;

private:
    PgDatabase(pg_conn* conn, std::string location);

    pg_conn* m_conn;
    std::unordered_map<std::string, std::unique_ptr<StatementCursor>> m_statements;
    std::int64_t m_changes = 0;
    std::int64_t m_totalChanges = 0;
    // What the open transaction wrote, told to the others with its commit.
    pg::WrittenRows m_notes;
    pg::Notices m_feed { *this };

    // Runs `sql`; the result is the caller's to free.
    pg_result* execResult(const std::string& sql);
    void tellOthers(const std::vector<std::string>& payloads);
};
