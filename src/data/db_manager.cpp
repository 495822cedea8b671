#include "data/db_manager.h"

#include <QDir>
#include <QFileInfo>

#include "data/schema.h"
#include "data/server_setting.h"
#include "data/storage_manager.h"
#include "utils/log.h"

DBManager::DBManager(const StorageManager& storage, std::string server)
    : m_storage(storage)
    , m_server(std::move(server))
    , m_media(mediaOfPlace())
{
}

DBManager::~DBManager() = default;

std::unique_ptr<Media> DBManager::mediaOfPlace()
{
    return onServer() ? serverMedia(*this, m_storage) : localMedia();
}

std::string DBManager::path() const
{
    return (m_storage.appPath() + "/quor.db").toStdString();
}

std::string DBManager::location() const
{
    if (!onServer())
        return path();
    if (m_db)
        return m_db->path();
    return ServerSetting::describe(m_server);
}

Database* DBManager::open()
{
    if (m_db) {
        if (!m_db->broken())
            return m_db.get();
        m_db.reset();
    }
    try {
        std::unique_ptr<Database> db;
        if (onServer()) {
            db = ServerSetting::connect(m_server);
            Schema::refuseNewer(*db);
        } else {
            const std::string file = path();
            QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
            db = openSqliteDatabase(file);
            // A command that reads while another process writes waits for it instead of failing.
            db->exec("PRAGMA busy_timeout=5000");
            // The first statement that reads the file is where SQLite finds out that it is no
            // database; its error names the file. A file of a newer version is not opened at
            // all: nothing of it is changed (not even its journal mode) or misread.
            Schema::refuseNewer(*db);
            db->exec("PRAGMA journal_mode=WAL");
            db->exec("PRAGMA synchronous=NORMAL");
            // Another journal is another count of the others' commits: it starts here.
            db->changedElsewhere();
        }
        m_db = std::move(db);
        ++m_openCount;
        m_openError.clear();

        Schema::prepare(*m_db);
    } catch (const std::exception& e) {
        if (!m_db)
            m_openError = e.what();
        Log::line(e.what());
    }
    return m_db.get();
}

Database& DBManager::database()
{
    if (Database* db = open())
        return *db;
    if (!m_openError.empty())
        throw DatabaseError(m_openError, 14);
    throw DatabaseError(onServer() ? "cannot connect to the database server " + location()
                                   : "unable to open database file (" + path() + ")",
        14);
}

void DBManager::close()
{
    m_db.reset();
}

void DBManager::setServer(const std::string& server)
{
    m_db.reset();
    m_openError.clear();
    m_server = server;
    m_media = mediaOfPlace();
}
