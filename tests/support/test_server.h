#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include <QString>
#include <QtGlobal>
#include <unistd.h>

// The throwaway PostgreSQL server a test run may have (scripts/test_server.sh, started by ctest):
// when QUOR_TEST_SERVER_FILE names its connection file, every test's data lives in a database of
// its own on that server instead of a local file.
namespace TestServer {

// The connection string of the server's maintenance database; empty when the tests run on files.
inline const std::string& adminConninfo()
{
    static const std::string conninfo = [] {
        const QString file = qEnvironmentVariable("QUOR_TEST_SERVER_FILE");
        if (file.isEmpty())
            return std::string();
        std::ifstream in(file.toStdString());
        std::string line;
        if (!std::getline(in, line) || line.empty())
            throw std::runtime_error("no test server: " + file.toStdString() + " is missing or empty");
        return line;
    }();
    return conninfo;
}

inline bool active()
{
    return !adminConninfo().empty();
}

// Runs one statement on the maintenance database.
inline void admin(const std::string& sql)
{
    PGconn* conn = PQconnectdb(adminConninfo().c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    const std::string error = ok ? "" : PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok)
        throw std::runtime_error("test server: " + sql + ": " + error);
}

// A new empty database on the server, dropped again when the object goes.
class Database {
public:
    Database()
    {
        static std::atomic<int> counter { 0 };
        m_name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin("CREATE DATABASE " + m_name);
    }
    ~Database()
    {
        try {
            admin("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        } catch (...) {
        }
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const { return m_name; }
    std::string conninfo() const { return adminConninfo() + " dbname=" + m_name; }

private:
    std::string m_name;
};

// Which server database belongs to a documents folder, so that a `quor --data-dir <folder>` run
// by a test reaches the same data as the test itself.
inline std::map<QString, std::string>& databasesByFolder()
{
    static std::map<QString, std::string> map;
    return map;
}

} // namespace TestServer
