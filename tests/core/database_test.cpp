#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "data/db_manager.h"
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

// Sorted so that the result can be compared with kAllTables by ==, whatever order tableNames()
// uses. A table added to that list has to go in at its alphabetical place.
std::vector<std::string> sortedTables(Database& db)
{
    auto names = db.tableNames();
    std::sort(names.begin(), names.end());
    return names;
}

// The five survey tables, the application's own two for repairs and one for the energy figures.
const std::vector<std::string> kAllTables { "app_setting", "customer", "field_change", "field_device", "field_pairing",
    "field_photo", "leak", "leak_repair", "leak_repair_history", "project", "project_energy", "service_company",
    "unit_system" };

} // namespace

TEST(Database, FirstOpeningCreatesFolderFileAndSchema)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    // Making a TempDataDir creates no application folder. The first request for the database does,
    // together with the file and its tables.
    ASSERT_FALSE(QFileInfo::exists(dir.appFolder()));
    Database* db = &dir.db().database();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.dbFile()));
    EXPECT_EQ(sortedTables(*db), kAllTables);
    EXPECT_EQ(&dir.db().database(), db) << "opened once";

    // Name, type and position of each column are compared, so a reordered column fails here as
    // well as a missing one.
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
    // SQLite keeps WAL mode in the file, but the synchronous level belongs to the connection and
    // has to be set again on each opening.
    EXPECT_EQ(db->query("PRAGMA journal_mode")[0]["journal_mode"], "wal");
    EXPECT_EQ(db->query("PRAGMA synchronous")[0]["synchronous"], 1) << "NORMAL";
}

TEST(Database, LeakRoundTripKeepsNullsAndReals)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    auto whole = makeLeak("L1", "P1");
    auto bare = makeLeak("L2", "P1");
    // Fractions for two columns declared INTEGER. SQLite stores a whole value such as 3.0 there as
    // an integer but keeps 2.5 and 41.5 as reals, since converting them would lose the fraction.
    bare->distance = 2.5;
    bare->sound_level = 41.5;
    // Optionals without a value have to be stored as NULL and come back empty, not as 0 or an
    // empty string: a price that is unknown is not a price of 0.
    bare->distance_unit.reset();
    bare->currency_unit.reset();
    bare->flow_unit.reset();
    bare->pressure_unit.reset();
    bare->volume_unit.reset();
    bare->cost_per_unit.reset();
    bare->operating_hour_per_year.reset();
    Table<Leak> table(dir.db());
    table.create(*whole);
    table.create(*bare);

    Database& db = dir.database();
    // typeof() tells how a value lies in the file, which can't be seen from the C++ side, where
    // both distances are floating-point numbers. ORDER BY puts L1 at index 0.
    const auto stored = db.query("SELECT typeof(distance) AS d, typeof(cost_per_unit) AS c FROM leak ORDER BY id");
    EXPECT_EQ(stored[0]["d"], "integer") << "3.0 in an INTEGER column is kept as a whole number";
    EXPECT_EQ(stored[1]["d"], "real");
    EXPECT_EQ(stored[1]["c"], "null");

    const auto leaks = table.getAll();
    ASSERT_EQ(leaks.size(), 2u);
    // The JSON forms compare the records as a whole, with their unset values. The checks on
    // distance then pin the number: the integer 3 in the file is read back as 3.0.
    EXPECT_EQ(leaks[0]->toJson(), whole->toJson());
    EXPECT_EQ(leaks[1]->toJson(), bare->toJson());
    EXPECT_EQ(leaks[0]->distance, 3.0);
    EXPECT_EQ(leaks[1]->distance, 2.5);
    EXPECT_FALSE(leaks[1]->operating_hour_per_year.has_value());
}

TEST(Database, DuplicateIdFailsWithSqliteTextAndChangesNothing)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    Table<Leak> table(dir.db());
    table.create(*makeLeak("L1", "P1"));
    // The same id under another project, so the last check can tell a kept row from an overwritten
    // one.
    auto again = makeLeak("L1", "P2");
    try {
        table.create(*again);
        // Reached only if create() returns normally; FAIL() then leaves the test at once.
        FAIL() << "duplicate accepted";
    } catch (const DatabaseError& e) {
        // SQLite's text reaches the caller unchanged and names the table and column at fault.
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: leak.id");
    }
    const auto leaks = table.getAll();
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0]->project_id, "P1");
}

// An UPDATE or DELETE whose id matches no row changes nothing, and SQL counts that as success.
// update() doesn't insert the record either: after the ghost and the rename there is still one
// project.
TEST(Database, UpdateAndDeleteOfUnknownIdAreNoError)
{
    TempDataDir dir;
    Table<Project> table(dir.db());
    table.create(*makeProject("P1", "Kept"));
    auto ghost = makeProject("nope", "Ghost");
    EXPECT_NO_THROW(table.update(*ghost));
    EXPECT_NO_THROW(table.remove(*ghost));

    auto renamed = makeProject("P1", "Renamed");
    table.update(*renamed);
    const auto projects = table.getAll();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]->name, "Renamed");
    table.remove(*renamed);
    EXPECT_TRUE(table.getAll().empty());
}

TEST(Database, ValuesAreBoundNotSpliced)
{
    TempDataDir dir;
    // Pasted into the statement, the quote after x would end the string and the rest would be read
    // as SQL. Bound, both values are plain data: they come back character for character and the
    // leak table still exists.
    auto project = makeProject("x'); DROP TABLE leak; --", "O'Brien \"quoted\"");
    Table<Project> table(dir.db());
    table.create(*project);
    const auto projects = table.getAll();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]->id, project->id);
    EXPECT_EQ(projects[0]->name, project->name);
    EXPECT_EQ(sortedTables(dir.database()), kAllTables);
}

TEST(Database, MissingTablesAreCreatedExistingOnesKept)
{
    SKIP_ON_SERVER();
    {
        TempDataDir dir;
        // SQLite accepts a file of zero bytes as a valid, empty database, so opening succeeds and
        // finds all tables missing.
        writeFile(dir.dbFile(), QByteArray()); // an empty file, as an interrupted first start leaves it
        ASSERT_NO_THROW(dir.db().database());
        EXPECT_EQ(sortedTables(dir.database()), kAllTables);
        EXPECT_TRUE(dir.stored<Leak>().empty());
    }
    {
        TempDataDir dir;
        // A project table of another shape with a row in it: it is neither altered nor emptied.
        QDir().mkpath(dir.appFolder());
        // Goes to the SQLite API directly, because asking the manager for a connection would
        // create the full project table first. The folder has to exist by now, as SQLite creates
        // files but no folders.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dir.dbFile().toUtf8().constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                      "CREATE TABLE project(id TEXT PRIMARY KEY, name TEXT);"
                      "INSERT INTO project VALUES('old', 'Old data');",
                      nullptr, nullptr, nullptr),
            SQLITE_OK);
        // Closed before the manager opens the file, so that no other handle or lock is left on it.
        sqlite3_close(raw);

        Database* db = &dir.db().database();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(sortedTables(*db), kAllTables);
        // A table counts as present by its name alone. project exists with two columns and is
        // passed over, while the other twelve tables are created around it.
        EXPECT_EQ(columnsOf(*db, "project"), (std::vector<std::string> { "id TEXT", "name TEXT" }));
        EXPECT_EQ(db->query("SELECT name FROM project")[0]["name"], "Old data");
        // The odd table cannot be read as projects: the load fails instead of guessing.
        EXPECT_THROW(dir.stored<Project>(), TypeError);
    }
}

// Reads and writes alike fail with SQLite's reason and the file's path; the file stays as it was.
TEST(Database, UnopenableFileGivesNoConnectionAndIsLeftAlone)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    const QByteArray junk("this is not a database, but somebody's file");
    writeFile(dir.dbFile(), junk);
    // SQLite opens a file without reading it and notices a wrong header on the first access, so
    // the error comes with the first statement on the new connection. The manager must not keep
    // that connection, which isOpen() confirms.
    EXPECT_THROW(dir.db().database(), DatabaseError);
    EXPECT_FALSE(dir.db().isOpen());
    const std::string reason = "file is not a database (" + dir.dbFile().toStdString() + ")";
    // Building the Table raises no error even now. It needs the connection when an operation runs,
    // so the failure has to show in each of the four calls.
    Table<Leak> table(dir.db());
    // std::function gives the four lambdas, each of a type of its own, one common type to be
    // stored under.
    for (const auto& operation : std::vector<std::function<void()>> {
             [&] { table.getAll(); },
             [&] { table.create(*makeLeak("L1", "P1")); },
             [&] { table.update(*makeLeak("L1", "P1")); },
             [&] { table.remove(*makeLeak("L1", "P1")); },
         }) {
        try {
            operation();
            // ADD_FAILURE() records the failure and goes on, so the remaining operations are still
            // tried; FAIL() would end the test at the first.
            ADD_FAILURE() << "no error without a database";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.what(), reason);
        }
    }
    QFile f(dir.dbFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

// The window and `quor serve` keep the data in memory, each on a connection of its own to the file.
TEST(Database, TellsWhenAnotherConnectionCommittedNotItsOwnWrites)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    Database& served = dir.database();
    // Opened past the manager, which would hand out the connection already in use. It plays the
    // part of the second program.
    const std::unique_ptr<Database> window = openSqliteDatabase(dir.dbFile().toStdString());
    // A call reports what others committed since the previous call and so uses the news up, which
    // makes the order of calls in this test matter. Nothing has been written yet, so the answer is
    // no.
    EXPECT_FALSE(served.changedElsewhere());
    window->exec("INSERT INTO app_setting(id, value) VALUES ('a', '1')");
    EXPECT_TRUE(served.changedElsewhere());
    EXPECT_FALSE(served.changedElsewhere()) << "told once";
    served.exec("INSERT INTO app_setting(id, value) VALUES ('b', '2')");
    EXPECT_FALSE(served.changedElsewhere()) << "its own write";
    // A transaction still open on the other connection is no change yet.
    window->exec("BEGIN");
    window->exec("UPDATE app_setting SET value = '3' WHERE id = 'a'");
    EXPECT_FALSE(served.changedElsewhere());
    window->exec("COMMIT");
    // The change counts from the COMMIT, not from the UPDATE: the same question asked while the
    // transaction was open got no for an answer.
    EXPECT_TRUE(served.changedElsewhere());
}

TEST(Database, TransactionKeepsWritesBeforeAFailure)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    Table<Leak> table(dir.db());
    {
        // The outer guard opens the transaction that the writes in this block share, and its
        // commit() decides over them.
        ScopedTransaction batch(dir.database());
        EXPECT_TRUE(dir.database().inTransaction());
        {
            ScopedTransaction inner(dir.database()); // joins the outer one
        }
        // The inner guard has ended without a commit. Had it rolled back, no transaction would be
        // open here and the writes that follow would be kept one by one.
        EXPECT_TRUE(dir.database().inTransaction());
        table.create(*makeLeak("L1", "P1"));
        table.create(*makeLeak("L2", "P1"));
        // A violated constraint makes SQLite undo that one INSERT and leaves the transaction open,
        // so L1 and L2 stay and L3 can follow. The exception has to be caught inside the block:
        // passing out of it would destroy the guard before commit().
        EXPECT_THROW(table.create(*makeLeak("L1", "P1")), DatabaseError);
        table.create(*makeLeak("L3", "P1"));
        batch.commit();
    }
    EXPECT_FALSE(dir.database().inTransaction());
    // Closing first makes the read independent of the old connection: L1, L2 and L3 are found only
    // if they reached the file.
    dir.db().close();
    const auto leaks = table.getAll(); // read back through a new connection
    EXPECT_EQ(leaks.size(), 3u);
}

// Only commit() keeps a batch: a guard left by an early return or an exception takes its writes
// back, and a guard that joined an outer one leaves the decision to it, whatever it was told.
TEST(Database, TransactionLeftWithoutCommitIsRolledBack)
{
    TempDataDir dir;
    Table<Leak> table(dir.db());
    // Written outside any guard, so it is kept at once and must outlive the rollbacks that follow.
    table.create(*makeLeak("L0", "P1"));
    enum class End { Commit, Return, Throw };
    // Writes first and then leaves in one of three ways, so there is something to take back. With
    // Throw the exception unwinds through the guard's destructor, with Return the destructor runs
    // at the normal end without a commit.
    const auto batch = [&](const std::string& id, End end) {
        ScopedTransaction guard(dir.database());
        table.create(*makeLeak(id, "P1"));
        if (end == End::Throw)
            throw std::runtime_error("stopped halfway");
        if (end == End::Commit)
            guard.commit();
    };
    batch("L1", End::Commit);
    batch("L2", End::Return);
    EXPECT_THROW(batch("L3", End::Throw), std::runtime_error);
    EXPECT_FALSE(dir.database().inTransaction());

    // The two guards disagree in both rounds. With true the inner one leaves without a commit but
    // the outer commits, which keeps L4a and L4b. With false the inner one commits and the outer
    // doesn't, which drops L5a and L5b.
    for (const bool outerCommits : { true, false }) {
        SCOPED_TRACE(outerCommits);
        const std::string id = outerCommits ? "L4" : "L5";
        // Lives to the end of the loop body, so the transaction of one round is over before the
        // next begins.
        ScopedTransaction outer(dir.database());
        {
            ScopedTransaction inner(dir.database());
            table.create(*makeLeak(id + "a", "P1"));
            if (!outerCommits)
                inner.commit();
        }
        EXPECT_TRUE(dir.database().inTransaction()) << "the joined guard ended nothing";
        table.create(*makeLeak(id + "b", "P1"));
        if (outerCommits)
            outer.commit();
    }
    EXPECT_FALSE(dir.database().inTransaction());

    std::vector<std::string> ids;
    for (const auto& leak : table.getAll())
        ids.push_back(leak->id);
    // L0 needed no guard, L1 had its own commit, and L4a and L4b had the outer one. L2 and L3 are
    // gone whether their guard was left quietly or by an exception.
    EXPECT_EQ(ids, (std::vector<std::string> { "L0", "L1", "L4a", "L4b" }));
}
