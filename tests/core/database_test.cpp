#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "data/db_manager.h"
#include "data/leak_manager.h"
#include "data/project_manager.h"
#include "fixtures.h"
#include "temp_data_dir.h"
#include "test_files.h"

namespace {

// "name TYPE" for each column, in order, as SQLite reports them.
std::vector<std::string> columnsOf(Database& db, const std::string& table)
{
    std::vector<std::string> out;
    for (const Json& row : db.query("PRAGMA table_info(" + table + ")"))
        out.push_back(row["name"].get<std::string>() + " " + row["type"].get<std::string>());
    return out;
}

std::vector<std::string> sortedTables(Database& db)
{
    auto names = db.tableNames();
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kAllTables { "customer", "leak", "project", "service_company", "unit_system" };

} // namespace

TEST(Database, FirstOpeningCreatesFolderFileAndSchema)
{
    TempDataDir dir;
    ASSERT_FALSE(QFileInfo::exists(dir.appFolder()));
    Database* db = DBManager::getDB();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.dbFile()));
    EXPECT_EQ(sortedTables(*db), kAllTables);
    EXPECT_EQ(DBManager::getDB(), db) << "opened once";

    EXPECT_EQ(columnsOf(*db, "leak"),
        (std::vector<std::string> { "id TEXT", "project_id TEXT", "create_at TEXT", "update_at TEXT", "tag TEXT",
            "location TEXT", "grp TEXT", "note TEXT", "distance INTEGER", "pressure REAL", "sound_level INTEGER",
            "leakage_grade INTEGER", "calculate_loss REAL", "calculate_costs REAL", "voice1_url TEXT",
            "voice2_url TEXT", "image1_url TEXT", "image2_url TEXT", "distance_unit TEXT", "currency_unit TEXT",
            "flow_unit TEXT", "pressure_unit TEXT", "volume_unit TEXT", "cost_per_unit REAL",
            "operating_hour_per_year INTEGER" }));
    EXPECT_EQ(columnsOf(*db, "project"),
        (std::vector<std::string> { "id TEXT", "create_at TEXT", "update_at TEXT", "name TEXT", "note TEXT",
            "distance_unit TEXT", "currency_unit TEXT", "flow_unit TEXT", "pressure_unit TEXT", "volume_unit TEXT",
            "cost_per_unit REAL", "operating_hour_per_year INTEGER" }));
    EXPECT_EQ(columnsOf(*db, "customer").size(), 10u);
    EXPECT_EQ(columnsOf(*db, "service_company").size(), 13u);
    EXPECT_EQ(columnsOf(*db, "unit_system"),
        (std::vector<std::string> { "id TEXT", "create_at TEXT", "update_at TEXT", "unit_system TEXT" }));
    EXPECT_EQ(db->query("PRAGMA journal_mode")[0]["journal_mode"], "wal");
    EXPECT_EQ(db->query("PRAGMA synchronous")[0]["synchronous"], 1) << "NORMAL";
}

TEST(Database, LeakRoundTripKeepsNullsAndReals)
{
    TempDataDir dir;
    auto whole = makeLeak("L1", "P1");
    auto bare = makeLeak("L2", "P1");
    bare->distance = 2.5;
    bare->sound_level = 41.5;
    bare->distance_unit.reset();
    bare->currency_unit.reset();
    bare->flow_unit.reset();
    bare->pressure_unit.reset();
    bare->volume_unit.reset();
    bare->cost_per_unit.reset();
    bare->operating_hour_per_year.reset();
    LeakManager::createLeak(*whole);
    LeakManager::createLeak(*bare);

    Database& db = *DBManager::getDB();
    const auto stored = db.query("SELECT typeof(distance) AS d, typeof(cost_per_unit) AS c FROM leak ORDER BY id");
    EXPECT_EQ(stored[0]["d"], "integer") << "3.0 in an INTEGER column is kept as a whole number";
    EXPECT_EQ(stored[1]["d"], "real");
    EXPECT_EQ(stored[1]["c"], "null");

    const auto leaks = LeakManager::getAllLeak();
    ASSERT_TRUE(leaks);
    ASSERT_EQ(leaks->size(), 2u);
    EXPECT_EQ((*leaks)[0]->toJson(), whole->toJson());
    EXPECT_EQ((*leaks)[1]->toJson(), bare->toJson());
    EXPECT_EQ((*leaks)[0]->distance, 3.0);
    EXPECT_EQ((*leaks)[1]->distance, 2.5);
    EXPECT_FALSE((*leaks)[1]->operating_hour_per_year.has_value());
}

TEST(Database, DuplicateIdFailsWithSqliteTextAndChangesNothing)
{
    TempDataDir dir;
    LeakManager::createLeak(*makeLeak("L1", "P1"));
    auto again = makeLeak("L1", "P2");
    try {
        LeakManager::createLeak(*again);
        FAIL() << "duplicate accepted";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: leak.id");
    }
    const auto leaks = LeakManager::getAllLeak();
    ASSERT_EQ(leaks->size(), 1u);
    EXPECT_EQ((*leaks)[0]->project_id, "P1");
}

TEST(Database, UpdateAndDeleteOfUnknownIdAreNoError)
{
    TempDataDir dir;
    ProjectManager::createProject(*makeProject("P1", "Kept"));
    auto ghost = makeProject("nope", "Ghost");
    EXPECT_NO_THROW(ProjectManager::updateProject(*ghost));
    EXPECT_NO_THROW(ProjectManager::deleteProject(*ghost));

    auto renamed = makeProject("P1", "Renamed");
    ProjectManager::updateProject(*renamed);
    const auto projects = ProjectManager::getAllProject();
    ASSERT_EQ(projects->size(), 1u);
    EXPECT_EQ((*projects)[0]->name, "Renamed");
    ProjectManager::deleteProject(*renamed);
    EXPECT_TRUE(ProjectManager::getAllProject()->empty());
}

TEST(Database, ValuesAreBoundNotSpliced)
{
    TempDataDir dir;
    auto project = makeProject("x'); DROP TABLE leak; --", "O'Brien \"quoted\"");
    ProjectManager::createProject(*project);
    const auto projects = ProjectManager::getAllProject();
    ASSERT_EQ(projects->size(), 1u);
    EXPECT_EQ((*projects)[0]->id, project->id);
    EXPECT_EQ((*projects)[0]->name, project->name);
    EXPECT_EQ(sortedTables(*DBManager::getDB()), kAllTables);
}

TEST(Database, MissingTablesAreCreatedExistingOnesKept)
{
    {
        TempDataDir dir;
        writeFile(dir.dbFile(), QByteArray()); // an empty file, as an interrupted first start leaves it
        ASSERT_NE(DBManager::getDB(), nullptr);
        EXPECT_EQ(sortedTables(*DBManager::getDB()), kAllTables);
        EXPECT_TRUE(LeakManager::getAllLeak()->empty());
    }
    {
        TempDataDir dir;
        // A project table of another shape with a row in it: it is neither altered nor emptied.
        QDir().mkpath(dir.appFolder());
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dir.dbFile().toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                      "CREATE TABLE project(id TEXT PRIMARY KEY, name TEXT);"
                      "INSERT INTO project VALUES('old', 'Old data');",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(raw);

        Database* db = DBManager::getDB();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(sortedTables(*db), kAllTables);
        EXPECT_EQ(columnsOf(*db, "project"), (std::vector<std::string> { "id TEXT", "name TEXT" }));
        EXPECT_EQ(db->query("SELECT name FROM project")[0]["name"], "Old data");
        // The odd table cannot be read as projects: the load fails instead of guessing.
        EXPECT_THROW(ProjectManager::getAllProject(), TypeError);
    }
}

TEST(Database, UnopenableFileGivesNoConnectionAndIsLeftAlone)
{
    TempDataDir dir;
    const QByteArray junk("this is not a database, but somebody's file");
    writeFile(dir.dbFile(), junk);
    EXPECT_EQ(DBManager::getDB(), nullptr);
    EXPECT_FALSE(LeakManager::getAllLeak().has_value());
    EXPECT_NO_THROW(LeakManager::createLeak(*makeLeak("L1", "P1"))) << "writes without database do nothing";
    QFile f(dir.dbFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

TEST(Database, TransactionKeepsWritesBeforeAFailure)
{
    TempDataDir dir;
    {
        ScopedTransaction batch;
        EXPECT_TRUE(DBManager::getDB()->inTransaction());
        {
            ScopedTransaction inner; // joins the outer one
        }
        EXPECT_TRUE(DBManager::getDB()->inTransaction());
        LeakManager::createLeak(*makeLeak("L1", "P1"));
        LeakManager::createLeak(*makeLeak("L2", "P1"));
        EXPECT_THROW(LeakManager::createLeak(*makeLeak("L1", "P1")), DatabaseError);
        LeakManager::createLeak(*makeLeak("L3", "P1"));
    }
    EXPECT_FALSE(DBManager::getDB()->inTransaction());
    DBManager::close();
    const auto leaks = LeakManager::getAllLeak(); // read back through a new connection
    ASSERT_TRUE(leaks);
    EXPECT_EQ(leaks->size(), 3u);
}
