#include "data/db_manager.h"

#include <QDir>
#include <QFileInfo>

#include "data/schema.h"
#include "data/storage_manager.h"
#include "utils/log.h"

DBManager::DBManager(const StorageManager& storage)
    : m_storage(storage)
{
}

DBManager::~DBManager() = default;

std::string DBManager::path() const
{
    return (m_storage.appPath() + "/quor.db").toStdString();
}

Database* DBManager::getDB()
{
    if (m_db)
        return m_db.get();
    const std::string file = path();
    try {
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
        std::unique_ptr<Database> db = Database::open(file);
        // A command that reads while another process writes waits for it instead of failing.
        db->exec("PRAGMA busy_timeout=5000");
        // The first statement that reads the file is where SQLite finds out that it is no
        // database; its error names the file. A file of a newer version is not opened at all:
        // nothing of it is changed (not even its journal mode) or misread.
        Schema::refuseNewer(*db);
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=NORMAL");
        m_db = std::move(db);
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
    if (Database* db = getDB())
        return *db;
    throw DatabaseError(m_openError.empty() ? "unable to open database file (" + path() + ")" : m_openError, 14);
}

void DBManager::close()
{
    m_db.reset();
}
