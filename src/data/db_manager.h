#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/media.h"

class StorageManager;

// The program's one database connection, opened on first use: the local file
// "<application folder>/quor.db", or a PostgreSQL server when one is named (--database,
// QUOR_DATABASE or the settings dialog).
class DBManager {
public:
    // `server`: a libpq connection string or URI; empty for the local file.
    explicit DBManager(const StorageManager& storage, std::string server = {});
    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // The open connection, opened on first use; throws DatabaseError with the reason, naming the
    // file or server, when the database cannot be opened (the reason is also printed; the next
    // call tries again). A connection to a server that was lost is opened again here, between
    // commands. Every read and write goes through here, so a write that cannot reach the database
    // fails just like a read.
    Database& database();

    // Whether a connection is open now (without trying to open one).
    bool isOpen() const { return m_db != nullptr; }
    // The open connection without trying to open one, and how many connections were opened so
    // far: a connection opened anew may have the address of the one it replaced.
    Database* current() const { return m_db.get(); }
    int openCount() const { return m_openCount; }
    // Closes the connection; the next call opens it again.
    void close();
    // Closes the connection and uses this server (empty: the local file) from the next call on.
    void setServer(const std::string& server);

    // Whether the data is on a server: the one place that asks. The connection it opens answers
    // for its engine's capabilities (Database), and the media are chosen with it.
    bool onServer() const { return !m_server.empty(); }
    // Where the photos, memos and logo are kept, for the place of the data.
    Media& media() { return *m_media; }
    // The connection string of the server, empty for the local file. It may hold a password:
    // show location() instead.
    const std::string& server() const { return m_server; }
    // The path of the database file (also when the data is on a server: a local file to move in).
    std::string path() const;
    // Where the data lives, to show: the file's path, or the server without any password.
    std::string location() const;

private:
    // The connection, opened when there is none or the server's was lost; nullptr when it cannot
    // be opened, the reason kept in m_openError.
    Database* open();
    std::unique_ptr<Media> mediaOfPlace();

    const StorageManager& m_storage;
    std::string m_server;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Media> m_media;
    std::string m_openError;
    int m_openCount = 0;
};
