#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>

#include "run_quor.h"

#include <QCryptographicHash>
#include <QFile>
#include <sqlite3.h>

#include "commands/delete_project.h"
#include "commands/import_project.h"
#include "commands/project_settings.h"
#include "commands/repair_commands.h"
#include "data/schema.h"
#include "export_folder.h"
#include "l10n/app_localizations.h"
#include "models/project_energy.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "temp_data_dir.h"

namespace {

const AppLocalizationsEn en;
const AppLocalizationsDe de;
const AppLocalizationsZh zh;

// Runs SQL on a database file with SQLite alone, as another program (or an older QUOR) would.
void sqlite(const QString& file, const std::string& sql)
{
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not
    // the test that called it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    // SQLite allocates the error text, so it must be freed with sqlite3_free, which accepts null
    // when there was no error. The connection is closed before the program opens the same file.
    sqlite3_free(error);
    sqlite3_close(db);
}

// Takes the first column of each row. Text is returned without JSON quotes and other values as
// JSON writes them, so a count of 2 becomes "2".
std::vector<std::string> valuesOf(Database& db, const std::string& sql)
{
    std::vector<std::string> values;
    for (const Json& row : db.query(sql))
        values.push_back(row.begin()->is_string() ? row.begin()->get<std::string>() : row.begin()->dump());
    return values;
}

QByteArray hashOf(const QString& file)
{
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

// A data folder with project P1 and two leaks, loaded.
struct RepairSession {
    // The order of these members matters: states is built from dir.data(), so dir has to be
    // constructed first and destroyed after it.
    TempDataDir dir;
    AppStates states { dir.data() };
    ScriptedDialogs dialogs;

    RepairSession()
    {
        states.loadAll();
        states.projectState.createProject(makeProject("P1"));
        // The leaks are added without notifying, and listeners are told once after both are in.
        for (const char* id : { "L1", "L2" })
            states.leakState.createLeakNoNotify(makeLeak(id, "P1"));
        states.leakState.notify();
    }
    // The tests dereference the result at once, so the id must be one of the two leaks made in the
    // constructor.
    std::shared_ptr<Leak> leak(const char* id) { return states.leakState.findLeakByID(id); }
};

// Only the status is required; a field left out arrives as an empty text, as it would from an
// untouched input.
RepairForm form(const QString& status, const QString& assignee = {}, const QString& due = {}, const QString& note = {},
    const QString& cost = {})
{
    return { status, assignee, due, note, cost };
}

} // namespace

// A file made by the program before repairs existed: its five tables and rows stay byte for byte,
// the repair tables are added and the version set, in one go.
TEST(Schema, OlderFileIsMigratedWithItsTablesUntouched)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(dir.appFolder());
    std::string create;
    for (const std::string& statement : Schema::createTableStatements())
        create += statement + ";";
    sqlite(dir.dbFile(),
        create
            + "INSERT INTO project (id, name) VALUES ('P1', 'Plant'); INSERT INTO leak (id, project_id, tag) VALUES "
              "('L1', 'P1', 'T-1');");
    const std::string surveyTables = "SELECT sql FROM sqlite_master WHERE name IN ('leak', 'project', "
                                     "'service_company', 'customer', 'unit_system') ORDER BY name";
    // As the older program wrote them; sqlite_master keeps each CREATE text as it was run.
    std::vector<std::string> before = Schema::createTableStatements();
    // Sorts by table name to match the ORDER BY of the query. "CREATE TABLE " is 13 characters
    // long, so in "CREATE TABLE leak(" the bracket is at 17 and substr(13, 4) gives "leak".
    std::sort(before.begin(), before.end(), [](const std::string& a, const std::string& b) {
        return a.substr(13, a.find('(') - 13) < b.substr(13, b.find('(') - 13);
    });

    // The first opening by the program performs the migration, so the older file has to be
    // complete before this line.
    Database& db = dir.database();
    EXPECT_EQ(Schema::version(db), Schema::kVersion);
    EXPECT_EQ(valuesOf(db, surveyTables), before) << "the CREATE texts of the survey tables are unchanged";
    EXPECT_EQ(valuesOf(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('leak_repair', 'leak_repair_history')"),
        std::vector<std::string> { "2" });
    EXPECT_EQ(valuesOf(db, "SELECT tag FROM leak"), std::vector<std::string> { "T-1" });

    AppStates states(dir.data());
    states.repairState.loadRepairs();
    EXPECT_EQ(states.repairState.statusOf("L1"), RepairStatus::Open) << "a leak without a repair row is open";
}

// A file of a newer version is refused with a message naming it and both versions, and left as it
// was, byte for byte; the other tables are not read from it either.
TEST(Schema, NewerFileIsRefusedAndLeftAsItIs)
{
    SKIP_ON_SERVER();
    TempDataDir dir;
    QDir().mkpath(dir.appFolder());
    sqlite(dir.dbFile(), "CREATE TABLE project(id TEXT PRIMARY KEY, name TEXT); PRAGMA user_version = 7;");
    const QByteArray before = hashOf(dir.dbFile());

    try {
        dir.db().database();
        FAIL() << "opened";
    } catch (const DatabaseError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(dir.dbFile().toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("newer version of QUOR (database version 7; this version reads up to "
                      + std::to_string(Schema::kVersion) + ")"),
            std::string::npos)
            << message;
    }
    AppStates states(dir.data());
    EXPECT_FALSE(states.loadAll());
    dir.db().close();
    EXPECT_EQ(hashOf(dir.dbFile()), before);
    EXPECT_FALSE(QFile::exists(dir.dbFile() + "-wal"));

    const QuorRun r = quor({ "--data-dir", dir.documents(), "list" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("newer version of QUOR")) << r.err.toStdString();
    EXPECT_EQ(hashOf(dir.dbFile()), before);
}

// Our own fields take the system's way of writing a figure and a date as well as the point and
// YYYY-MM-DD; what is stored is the same either way.
TEST(Repair, FiguresAndDatesInTheSystemsForm)
{
    struct Case {
        const char* locale;
        QString text;
        std::optional<double> number;
        QString date; // as stored; empty: refused
    } cases[] = {
        { "de_DE", "45,50", 45.5, "" },
        { "de_DE", "45.50", 45.5, "" },
        { "de_DE", "1.234,50", std::nullopt, "" },
        { "de_DE", "15.01.2026", std::nullopt, "2026-01-15" },
        { "de_DE", "15.01.26", std::nullopt, "2026-01-15" },
        { "de_DE", "2026-01-15", std::nullopt, "2026-01-15" },
        { "de_DE", "30.02.2026", std::nullopt, "" },
        { "en_US", "45,50", std::nullopt, "" },
        { "en_US", "1/15/2026", std::nullopt, "2026-01-15" },
        { "C", "0.18", 0.18, "" },
        { "C", "0,18", std::nullopt, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text.toStdString());
        const QLocale locale(c.locale);
        EXPECT_EQ(readLocalNumber(c.text, locale), c.number);
        const auto date = readDueDate(c.text, locale);
        EXPECT_EQ(date ? date->toString(Qt::ISODate) : QString(), c.date);
    }

    // The command line under a German system: the cost and the energy price with a comma, the due
    // date in the German form; stored as figures and YYYY-MM-DD.
    TempDataDir dir;
    {
        AppStates states(dir.data());
        states.loadAll();
        states.projectState.createProject(makeProject("P1"));
        states.leakState.createLeakNoNotify(makeLeak("L1", "P1"));
    }
    QProcess p;
    QProcessEnvironment env = quorEnvironment({ "--data-dir", dir.documents() });
    env.insert("LC_ALL", "de_DE.UTF-8");
    p.setProcessEnvironment(env);
    p.start(QUOR_BINARY,
        { "--data-dir", dir.documents(), "repair", "L1", "--status", "assigned", "--cost", "45,50", "--due",
            "15.01.2026" });
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    p.start(QUOR_BINARY, { "--data-dir", dir.documents(), "set-energy", "P1", "--energy-price", "0,18" });
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto repair = dir.stored<LeakRepair>().at(0);
    EXPECT_EQ(repair->repair_cost, 45.5);
    EXPECT_EQ(repair->due_date, "2026-01-15");
    EXPECT_EQ(dir.stored<ProjectEnergy>().at(0)->energy_price, 0.18);
}

// The checks of the repair row and of `quor repair` name the value at fault, in every language;
// a repair that passes is stored with a history row, one that fails stores nothing.
TEST(Repair, ChecksNameTheValueAndAPassingSaveWritesItsHistory)
{
    struct Case {
        const char* name;
        const AppLocalizations& l10n;
        RepairForm form;
        RepairField field;
        QString message;
    } cases[] = {
        { "unknown status", en, form("fixed"), RepairField::Status,
            "Unknown status \"fixed\": use open, assigned, repaired, verified or deferred" },
        { "status in capitals", en, form("Open"), RepairField::Status,
            "Unknown status \"Open\": use open, assigned, repaired, verified or deferred" },
        { "day the calendar lacks", de, form("assigned", "", "2026-02-30"), RepairField::DueDate,
            "Fälligkeitsdatum \"2026-02-30\" ist kein Datum" },
        { "date in another form", en, form("assigned", "", "15.12.2026"), RepairField::DueDate,
            "Due date \"15.12.2026\" is not a date in the form YYYY-MM-DD" },
        { "negative cost", zh, form("repaired", "", "", "", "-5"), RepairField::Cost,
            "维修成本 \"-5\" 不是大于或等于零的数字" },
        { "point and comma", en, form("repaired", "", "", "", "1.234,50"), RepairField::Cost,
            "Repair cost \"1.234,50\" is not a number of zero or more" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepairSession s;
        const SaveRepairResult result = saveRepair(s.states, s.dialogs, c.l10n, *s.leak("L1"), c.form);
        EXPECT_FALSE(result.checksPassed);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.checkMessages[static_cast<std::size_t>(c.field)], c.message);
        EXPECT_TRUE(s.dialogs.events.isEmpty());
        EXPECT_TRUE(s.dir.stored<LeakRepair>().empty());
        EXPECT_TRUE(s.dir.stored<RepairEvent>().empty());
    }

    RepairSession s;
    qputenv("USER", "jana");
    const SaveRepairResult assigned = saveRepair(
        s.states, s.dialogs, en, *s.leak("L1"), form("assigned", " Jana Berg ", "2027-01-31", "", "120.5"));
    ASSERT_EQ(assigned.outcome, Outcome::Done);
    EXPECT_EQ(s.dialogs.events, QStringList { "message|Save repair|Done !|Ok" });
    saveRepair(s.states, s.dialogs, en, *s.leak("L1"), form("repaired", "Jana Berg", "2027-01-31", "new seal", ""));
    const auto stored = s.dir.stored<LeakRepair>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->id, "L1");
    EXPECT_EQ(stored[0]->project_id, "P1");
    EXPECT_EQ(stored[0]->status, "repaired");
    EXPECT_EQ(stored[0]->assignee, "Jana Berg");
    EXPECT_EQ(stored[0]->repair_cost, std::nullopt) << "an emptied cost is no cost";
    EXPECT_EQ(s.states.repairState.statusOf("L1"), RepairStatus::Repaired);
    EXPECT_EQ(s.states.repairState.statusOf("L2"), RepairStatus::Open);
    const auto history = s.states.repairState.historyOf("L1");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].status, "assigned");
    EXPECT_EQ(history[1].status, "repaired");
    EXPECT_EQ(history[1].note, "new seal");
    // On a team's server the history also says which workstation.
    const std::string workstation = s.dir.onServer() ? "@" + QSysInfo::machineHostName().toStdString() : "";
    EXPECT_EQ(history[1].changed_by, "jana" + workstation);

    // Started where none of the login variables is set (a display manager, a service, a job
    // runner): the account's own name.
    for (const char* variable : { "USER", "USERNAME", "LOGNAME" })
        qunsetenv(variable);
    saveRepair(s.states, s.dialogs, en, *s.leak("L1"), form("verified"));
    const passwd* account = getpwuid(geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(s.states.repairState.historyOf("L1").back().changed_by, account->pw_name + workstation);
    qputenv("USER", "jana");
}

// A write that fails stores neither the repair nor its history row and says why; memory shows
// what the file holds.
TEST(Repair, FailingWriteStoresNothingAndSaysWhy)
{
    RepairSession s;
    ASSERT_EQ(saveRepair(s.states, s.dialogs, en, *s.leak("L1"), form("assigned")).outcome, Outcome::Done);
    s.dir.refuseWrites("refuse_full", "UPDATE", "leak_repair");
    s.dialogs.events.clear();
    const SaveRepairResult result = saveRepair(s.states, s.dialogs, en, *s.leak("L1"), form("repaired"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(s.dialogs.events, QStringList { "message|Save repair error|exception: database or disk is full|Ok" });
    EXPECT_EQ(s.states.repairState.statusOf("L1"), RepairStatus::Assigned);
    EXPECT_EQ(s.dir.stored<LeakRepair>().at(0)->status, "assigned");
    EXPECT_EQ(s.dir.stored<RepairEvent>().size(), 1u) << "the history row of the failed change was rolled back";

    const auto error = markVerified(s.states, { s.leak("L1"), s.leak("L2") }, *makeProject("P9", "Re-survey"),
        lookupAppLocalizations({ "en", "" }));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "database or disk is full");
    EXPECT_EQ(s.states.repairState.statusOf("L2"), RepairStatus::Open) << "all or none";
    EXPECT_EQ(s.dir.stored<LeakRepair>().size(), 1u);
}

// Deleting a project deletes its repairs and their history; a re-import of the survey keeps them.
TEST(Repair, GoWithTheirProjectAndStayThroughAReimport)
{
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    TempDataDir dir;
    AppStates states(dir.data());
    states.loadAll();
    ScriptedDialogs dialogs;
    // Scripted answers stand in for the folder picker; one is queued before each import.
    dialogs.folderAnswers.push_back(folder.path());
    ASSERT_EQ(runImportProject(states, dialogs, en), Outcome::Done);
    // An imported leak is stored under its own id joined with the project's, so L1 of P1 becomes
    // L1_P1. The repair hangs on this id, which is why it finds its leak again after a second
    // import.
    auto leak = states.leakState.findLeakByID("L1_P1");
    ASSERT_EQ(saveRepair(states, dialogs, en, *leak, form("deferred")).outcome, Outcome::Done);

    // With a different update time, the second import brings a leak that no longer equals the
    // stored one.
    folder.leak(0)["update_at"] = "1752432078";
    folder.writeJson();
    dialogs.folderAnswers.push_back(folder.path());
    ASSERT_EQ(runImportProject(states, dialogs, en), Outcome::Done);
    EXPECT_EQ(states.repairState.statusOf("L1_P1"), RepairStatus::Deferred);

    // Answers the question asked before the project is deleted.
    dialogs.buttonAnswers = { "yes" };
    ASSERT_EQ(runDeleteProject(states, dialogs, en, states.projectState.findProjectByID("P1")), Outcome::Done);
    EXPECT_TRUE(dir.stored<LeakRepair>().empty());
    EXPECT_TRUE(dir.stored<RepairEvent>().empty());
    // Memory must forget the repair too: with the entry gone, the status falls back from deferred
    // to open.
    EXPECT_EQ(states.repairState.statusOf("L1_P1"), RepairStatus::Open);
}

// `quor repair` sets a leak's repair; a value that is not valid is named and nothing is stored;
// `quor show` ends each leak's line with its status.
TEST(Repair, CommandLine)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.addLeak("L2");
    folder.write();
    // All runs share this folder, so what one run stores is there for the next.
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);

    struct Case {
        QStringList args;
        // 0 when the repair is stored, 1 when a value or the leak id is refused, 2 when the
        // command itself is incomplete, as without --status.
        int code;
        QString err;
    } cases[] = {
        { { "L1_P1", "--status", "assigned", "--assignee", "Jana", "--due", "2027-01-31", "--cost", "80" }, 0, "" },
        { { "L2_P1", "--status", "fixed" }, 1, "Repair status: Unknown status \"fixed\"" },
        { { "L2_P1", "--status", "repaired", "--due", "2027-13-01" }, 1, "Due date: Due date \"2027-13-01\" is not" },
        { { "L2_P1", "--status", "repaired", "--cost", "-1" }, 1, "Repair cost: Repair cost \"-1\" is not" },
        { { "L9", "--status", "repaired" }, 1, "no leak with id \"L9\"" },
        { { "L2_P1", "--assignee", "Jana" }, 2, "repair needs --status" },
        { { "L1_P1", "--status", "repaired", "--note", "seal replaced" }, 0, "" },
    };
    // The order counts: L1_P1 is first assigned and last repaired, so show must report the later
    // status, while each attempt on L2_P1 is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The expected messages are English, so the language is set rather than left to the
        // machine's locale.
        const QuorRun r = quor(dataDir + QStringList { "repair" } + c.args + QStringList { "--lang", "en" });
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // Nothing goes to standard output, even on success; messages belong on standard error.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    const QuorRun show = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    // Skipping empty parts drops the piece after the final line break, so the last two entries are
    // the lines of the two leaks.
    const QStringList lines = show.out.split('\n', Qt::SkipEmptyParts);
    // Stops the test here if there are fewer than two lines, since the next check reads the last
    // but one.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("L1_P1\t")) << show.out.toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("\trepaired"));
    EXPECT_TRUE(lines.last().endsWith("\topen")) << "L2 kept nothing of its refused changes";
}
