#include "data/db_manager.h"

#include <algorithm>
#include <iostream>

#include <QDir>
#include <QFileInfo>

#include "data/storage_manager.h"

std::unique_ptr<Database> DBManager::_db;

const char* const DBManager::kCreateTables[5] = {
    "CREATE TABLE leak(id TEXT PRIMARY KEY, project_id TEXT, create_at TEXT, update_at TEXT, tag TEXT, "
    "location TEXT, grp TEXT, note TEXT, distance INTEGER, pressure REAL, sound_level INTEGER, "
    "leakage_grade INTEGER, calculate_loss REAL, calculate_costs REAL, voice1_url TEXT, voice2_url TEXT, "
    "image1_url TEXT, image2_url TEXT, distance_unit TEXT, currency_unit TEXT, flow_unit TEXT, "
    "pressure_unit TEXT, volume_unit TEXT, cost_per_unit REAL, operating_hour_per_year INTEGER)",
    "CREATE TABLE project(id TEXT PRIMARY KEY, create_at TEXT, update_at TEXT, name TEXT, note TEXT, "
    "distance_unit TEXT, currency_unit TEXT, flow_unit TEXT, pressure_unit TEXT, volume_unit TEXT, "
    "cost_per_unit REAL, operating_hour_per_year INTEGER)",
    "CREATE TABLE service_company(id TEXT PRIMARY KEY, create_at TEXT, update_at TEXT, name TEXT, "
    "address1 TEXT, address2 TEXT, zip TEXT, city TEXT, country TEXT, contact_email TEXT, "
    "contact_phone TEXT, contact_name TEXT, logo_url TEXT)",
    "CREATE TABLE customer(id TEXT PRIMARY KEY, create_at TEXT, update_at TEXT, name TEXT, address1 TEXT, "
    "address2 TEXT, zip TEXT, city TEXT, country TEXT, note TEXT)",
    "CREATE TABLE unit_system(id TEXT PRIMARY KEY, create_at TEXT, update_at TEXT, unit_system TEXT)",
};

namespace {

std::string tableOf(const char* createStatement)
{
    const std::string sql = createStatement;
    const std::size_t start = std::string("CREATE TABLE ").size();
    return sql.substr(start, sql.find('(') - start);
}

} // namespace

Database* DBManager::getDB()
{
    if (_db)
        return _db.get();
    try {
        StorageManager::instance(); // the folders are known before the first opening
        const QString appPath = StorageManager::appPath;
        const QString path = appPath + "/quor.db";
        QDir().mkpath(QFileInfo(path).absolutePath());
        std::unique_ptr<Database> db = Database::open(path.toStdString());
        db->exec("PRAGMA journal_mode=WAL");
        db->exec("PRAGMA synchronous=NORMAL");
        _db = std::move(db);

        // Every table that is missing is created, not only on the very first run: a file left
        // empty or half made by an interrupted first start would otherwise stay unusable.
        // Existing tables are never altered.
        const std::vector<std::string> existing = _db->tableNames();
        for (const char* create : kCreateTables) {
            if (std::find(existing.begin(), existing.end(), tableOf(create)) == existing.end())
                _db->exec(create);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return _db.get();
}

void DBManager::close()
{
    _db.reset();
}
