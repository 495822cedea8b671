#pragma once

#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include "data/app_data.h"
#include "data/table.h"
#include "qt_print.h"
#include "test_server.h"

// For a test about the local file itself (its bytes, SQLite's own texts, types and transaction
// rules): skipped where the data is on the test server, whose own are tested beside it.
#define SKIP_ON_SERVER()                                                                                               \
    if (TestServer::active())                                                                                          \
    GTEST_SKIP() << "about the local file"

// A fresh documents folder for one test, with the application's folders and database on it, so
// no test sees another's data. When the tests run against the test server, the database is a new
// one on the server and the folder keeps the media as every workstation does.
class TempDataDir {
public:
    TempDataDir()
        : m_server(TestServer::active() ? std::make_unique<TestServer::Database>() : nullptr)
        , m_data(m_dir.path(), m_server ? QString::fromStdString(m_server->conninfo()) : QString())
    {
        if (m_server)
            TestServer::databasesByFolder()[m_dir.path()] = m_server->conninfo();
    }
    ~TempDataDir()
    {
        if (m_server) {
            m_data.db().close();
            TestServer::databasesByFolder().erase(m_dir.path());
        }
    }
    // The connection string of this folder's database on the test server.
    QString server() const { return m_server ? QString::fromStdString(m_server->conninfo()) : QString(); }
    // Whether the data is on the test server rather than in dbFile().
    bool onServer() const { return m_server != nullptr; }
    QString documents() const { return m_dir.path(); }
    QString appFolder() const { return m_dir.path() + "/quor"; }
    QString dbFile() const { return appFolder() + "/quor.db"; }

    AppData& data() { return m_data; }
    StorageManager& storage() { return m_data.storage(); }
    DBManager& db() { return m_data.db(); }
    // The open connection (opened when it is not yet); the test fails where it cannot be opened.
    Database& database() { return m_data.db().database(); }

    // Makes the database refuse `op` (INSERT, UPDATE or DELETE) on `table` with `message`, as a
    // full disk would; `when`, if given, is a condition on the NEW or OLD row. Named `name` for
    // allowWrites().
    void refuseWrites(const std::string& name, const std::string& op, const std::string& table,
        const std::string& message = "database or disk is full", const std::string& when = "")
    {
        if (!onServer()) {
            database().exec("CREATE TRIGGER " + name + " BEFORE " + op + " ON " + table
                + (when.empty() ? "" : " WHEN " + when) + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END");
            return;
        }
        database().exec("CREATE FUNCTION " + name + "_refuses() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE "
            + "EXCEPTION '" + message + "'; END$$");
        database().exec("CREATE TRIGGER " + name + " BEFORE " + op + " ON " + table + " FOR EACH ROW"
            + (when.empty() ? "" : " WHEN (" + when + ")") + " EXECUTE FUNCTION " + name + "_refuses()");
    }
    // The engine's message for a table that is missing.
    std::string noSuchTable(const std::string& table) const
    {
        return onServer() ? "relation \"" + table + "\" does not exist" : "no such table: " + table;
    }
    // What the documents folder holds when the database is all that was written.
    QStringList untouchedTree() const { return onServer() ? QStringList {} : QStringList { "quor" }; }

    void allowWrites(const std::string& name, const std::string& table)
    {
        database().exec("DROP TRIGGER " + name + (onServer() ? " ON " + table : ""));
    }

    // What a table holds now, read from the file rather than from any state holder's memory.
    template <class Record> std::vector<std::shared_ptr<Record>> stored()
    {
        return Table<Record>(m_data.db()).getAll();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestServer::Database> m_server;
    AppData m_data;
};
