#include "data/db_manager.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "data/storage_manager.h"
#include "data/table.h"
#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/service_company.h"
#include "models/unit_system.h"
#include "utils/log.h"

DBManager::DBManager(const StorageManager& storage)
    : m_storage(storage)
{
}

DBManager::~DBManager() = default;

const std::vector<std::string>& DBManager::createTableStatements()
{
    static const std::vector<std::string> statements {
        Table<Leak>::createStatement(),
        Table<Project>::createStatement(),
        Table<ServiceCompany>::createStatement(),
        Table<Customer>::createStatement(),
        Table<UnitSystem>::createStatement(),
    };
    return statements;
}

namespace {

std::string tableOf(const std::string& createStatement)
{
    const std::size_t start = std::string("CREATE TABLE ").size();
    return createStatement.substr(start, createStatement.find('(') - start);
}

} // namespace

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
        // database; its error names the file.
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=NORMAL");
        m_db = std::move(db);
        m_openError.clear();

        // Every table that is missing is created, not only on the very first run: a file left
        // empty or half made by an interrupted first start would otherwise stay unusable.
        // Existing tables are never altered.
        const std::vector<std::string> existing = m_db->tableNames();
        for (const std::string& create : createTableStatements()) {
            if (std::find(existing.begin(), existing.end(), tableOf(create)) == existing.end())
                m_db->exec(create);
        }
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
