#include <gtest/gtest.h>

#include "run_quor.h"

#include <functional>

#include <QCoreApplication>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdio>
#include <tuple>

#include <unistd.h>

#include "data/table.h"
#include "export_folder.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "models/leak_repair.h"

TEST(CommandLineVerbs, ImportThenDelete)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.addLeak("L2");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };

    QuorRun r = quor(dataDir + QStringList { "import", folder.path(), "--lang", "de" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Projekt Import: Fertig !")) << r.err.toStdString();
    EXPECT_EQ(contentOf(data.path() + "/quor/storage/P1/voices/L2_2.wav"), "voices/L2_2.wav");
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "P1\tPlant\t2\t2022-05-12\t2022-05-13\n");

    r = quor(dataDir + QStringList { "delete", "P1", "--lang", "en" });
    EXPECT_EQ(r.code, 1) << "not confirmed";
    EXPECT_TRUE(r.err.contains("Delete Project: Plant: Are you sure to delete ? ")) << r.err.toStdString();
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out.count('\n'), 1);

    r = quor(dataDir + QStringList { "delete", "P1", "--yes", "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "");
    EXPECT_FALSE(QFile::exists(data.path() + "/quor/storage/P1"));
}

TEST(CommandLineVerbs, ReportedFailuresExitWithOneAndBadUsageWithTwo)
{
    QTemporaryDir data;
    QTemporaryDir empty;
    const QStringList dataDir { "--data-dir", data.path() };

    QuorRun r = quor(dataDir + QStringList { "import", empty.path(), "--lang", "en" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Import Project: Project " + empty.path() + " does not exist")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("project_leaks.json not exists")) << "the logged line, on standard error";
    EXPECT_EQ(r.out, "");

    EXPECT_EQ(quor(dataDir + QStringList { "delete", "nope", "--yes" }).code, 1);
    // An unknown id is named in the language asked for, like every other message.
    const struct {
        QStringList args;
        QString said;
    } unknown[] = {
        { { "show", "nope", "--lang", "de" }, "quor: kein Projekt mit der ID \"nope\"" },
        { { "history", "L9", "--lang", "zh" }, "quor: 没有 ID 为 \"L9\" 的泄漏" },
        { { "repair", "L9", "--status", "open", "--lang", "en" }, "quor: no leak with id \"L9\"" },
    };
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.args.join(' ').toStdString());
        r = quor(dataDir + u.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.trimmed(), u.said);
    }

    // A deletion whose media folder is missing still deletes the records, but reports it.
    ExportFolder folder;
    folder.write();
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);
    QDir(data.path() + "/quor/storage/P1").removeRecursively();
    r = quor(dataDir + QStringList { "delete", "P1", "--yes", "--lang", "en" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Delete files error: exception: Deletion failed")) << r.err.toStdString();
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "");

    for (const QStringList& args : QList<QStringList> {
             { "import" },
             { "import", "a", "b" },
             { "import", folder.path(), "--lang", "fr" },
             { "import", folder.path(), "--yes" },
             { "delete", "P1", "--yes", "extra" },
             { "delete", "--yes" },
         }) {
        SCOPED_TRACE(args.join(' ').toStdString());
        r = quor(dataDir + args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains("import <export-folder>"));
    }
}

// show, set-project and unit-system run the project screen's own rules from the command line.
TEST(CommandLineVerbs, ShowSetProjectAndUnitSystem)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);

    QuorRun r = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Project Name: Plant\n"));
    EXPECT_TRUE(r.out.contains("Total estimate losses/year: 10.00 l/min\n"));
    EXPECT_TRUE(r.out.contains("\nL1_P1\tT-L1\tHall 1\tLine A\t3 cm\t6.5 bar\t42.0 dB\t2\t10.00 l/min\t131 EUR/year\t"))
        << r.out.toStdString();

    struct Case {
        const char* name;
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        { "cfm is not offered on a metric application", { "--flow-unit", "cfm" }, 2,
            "flow-unit \"cfm\" is not offered" },
        { "hours too large", { "--hours", "8784" }, 1,
            "Operating hours/year *: hours/year should less than 8784(24*366) " },
        { "decimal comma", { "--cost", "0,12" }, 1,
            "Update Project Error: exception: the cost \"0,12\" is not a number" },
        { "unknown project", {}, 1, "no project with id" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString(c.name) == "unknown project" ? "P9" : "P1";
        r = quor(dataDir + QStringList { "set-project", id, "--lang", "en" } + c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    EXPECT_TRUE(quor(dataDir + QStringList { "show", "P1" }).out.contains("l/min")) << "nothing stored by the failures";

    EXPECT_EQ(quor(dataDir + QStringList { "unit-system" }).out, "metric\n");
    EXPECT_EQ(quor(dataDir + QStringList { "unit-system", "imperial" }).code, 0);
    EXPECT_EQ(quor(dataDir + QStringList { "unit-system" }).out, "imperial\n");
    EXPECT_EQ(quor(dataDir + QStringList { "unit-system", "nautical" }).code, 2);

    // The price follows the new volume unit, so the yearly costs stay; --cost gives a new one.
    r = quor(dataDir + QStringList { "set-project", "P1", "--flow-unit", "cfm", "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    EXPECT_TRUE(r.out.contains("Cost/1000cf: 0.7079210990786549\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Total estimate costs/year: 131 EUR\n")) << r.out.toStdString();
    r = quor(dataDir + QStringList { "set-project", "P1", "--flow-unit", "cfm", "--cost", "0.7", "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Save Project: Done !"));
    r = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    EXPECT_TRUE(r.out.contains("Total estimate losses/year: 0.35 cfm\n")) << r.out.toStdString();
}

// show counts the leaks of each repair status and gives the open losses and costs and the
// savings as the project summary does: repaired and verified leaks are saved, every other status
// (a leak without a stored repair too) stays open. Only the project's own leaks count.
TEST(CommandLineVerbs, ShowGivesTheRepairFiguresOfTheSummary)
{
    TempDataDir dir;
    Table<Project>(dir.db()).create(*makeProject("P1"));
    Table<Project>(dir.db()).create(*makeProject("P2", "Other plant"));
    const struct {
        const char* id;
        const char* project;
        double loss;
        double cost;
        const char* status; // nullptr: no repair stored
    } leaks[] = {
        { "A", "P1", 10, 100, nullptr },
        { "B", "P1", 20, 200, "assigned" },
        { "C", "P1", 30, 300, "repaired" },
        { "D", "P1", 40, 400, "verified" },
        { "E", "P1", 5, 50, "deferred" },
        { "F", "P1", 2.25, 25.4, "open" },
        { "G", "P1", 1, 10, "verified" },
        { "X", "P2", 1000, 9000, "repaired" },
    };
    for (const auto& l : leaks) {
        auto leak = makeLeak(l.id, l.project);
        leak->calculate_loss = l.loss;
        leak->calculate_costs = l.cost;
        Table<Leak>(dir.db()).create(*leak);
        if (!l.status)
            continue;
        LeakRepair repair;
        repair.id = l.id;
        repair.project_id = l.project;
        repair.status = l.status;
        repair.update_at = "1652345678";
        Table<LeakRepair>(dir.db()).create(repair);
    }

    // Open: A, B, E and F, 37.25 l/min and 375.4 EUR; saved: C, D and G, 710 EUR.
    const struct {
        const char* language;
        QString lines;
    } cases[] = {
        { "en",
            "Open leaks: 2\nAssigned leaks: 1\nRepaired leaks: 1\nVerified leaks: 2\nDeferred leaks: 1\n"
            "Open losses/year: 37.25 l/min\nOpen costs/year: 375 EUR\nSavings realised/year: 710 EUR\n" },
        { "de",
            "Leckagen mit Status Offen: 2\nLeckagen mit Status Zugewiesen: 1\nLeckagen mit Status Repariert: 1\n"
            "Leckagen mit Status Bestätigt: 2\nLeckagen mit Status Zurückgestellt: 1\n"
            "Offene Verluste / Jahr: 37.25 l/min\nOffene Kosten / Jahr: 375 EUR\n"
            "Erzielte Einsparung / Jahr: 710 EUR\n" },
        { "zh",
            "状态为未处理的泄漏: 2\n状态为已分派的泄漏: 1\n状态为已修复的泄漏: 1\n状态为已验证的泄漏: 2\n"
            "状态为已推迟的泄漏: 1\n未修复泄漏量/年: 37.25 l/min\n未修复泄漏成本/年: 375 EUR\n"
            "已实现节省/年: 710 EUR\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const QuorRun r = quor({ "--data-dir", dir.documents(), "show", "P1", "--lang", c.language });
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // After the survey's totals and dates, before the energy figures.
        const qsizetype at = r.out.indexOf(c.lines);
        ASSERT_GE(at, 0) << r.out.toStdString();
        const QStringList before = r.out.left(at).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(before.size(), 13) << "the settings, totals and dates first: " << r.out.toStdString();
        const AppLocalizations& t = lookupAppLocalizations(AppLocale { c.language, QString() });
        EXPECT_TRUE(before.last().startsWith(t.projectEndTime() + ": ")) << before.last().toStdString();
        EXPECT_TRUE(r.out.mid(at + c.lines.size()).startsWith(t.energyPerYear() + ": ")) << r.out.toStdString();
    }
    const QuorRun r = quor({ "--data-dir", dir.documents(), "show", "P1", "--lang", "en" });
    EXPECT_TRUE(r.out.contains("Total Number of Leaks: 7\n")) << r.out.toStdString();
    EXPECT_EQ(r.out.count("\tverified\n"), 2) << r.out.toStdString();
}

// One program changes the data at a time: while another holds the claim, a changing command is
// refused and names the holder, reading goes on; a claim left by a killed process is taken over.
TEST(CommandLineVerbs, ChangingCommandsWaitForTheDataToBeFree)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);

    {
        AppData window(data.path()); // as a running window holds it
        ASSERT_TRUE(window.claim());
        const QString pid = QString::number(QCoreApplication::applicationPid());
        struct Case {
            QStringList args;
            int code;
        } cases[] = {
            { { "import", folder.path(), "--lang", "de" }, 1 },
            { { "delete", "P1", "--yes" }, 1 },
            { { "set-project", "P1", "--name", "X" }, 1 },
            { { "unit-system", "imperial" }, 1 },
            { { "list" }, 0 },
            { { "show", "P1" }, 0 },
            { { "unit-system" }, 0 },
        };
        for (const Case& c : cases) {
            const QuorRun r = quor(dataDir + c.args);
            EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
            if (c.code == 1) {
                EXPECT_TRUE(r.err.contains(" " + pid + ")")) << r.err.toStdString();
            }
        }
        EXPECT_TRUE(quor(dataDir + QStringList { "import", folder.path(), "--lang", "de" })
                        .err.startsWith("QUOR läuft bereits: Die Daten in " + data.path() + "/quor werden"));
        EXPECT_EQ(quor(dataDir + QStringList { "list" }).out.count('\n'), 1);
    }

    // A claim whose process is gone (as after kill -9).
    QFile stale(data.path() + "/quor/quor.lock");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999999\nquor\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    const QuorRun r = quor(dataDir + QStringList { "set-project", "P1", "--name", "Halle 2" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(quor(dataDir + QStringList { "list" }).out.contains("Halle 2"));
}

namespace {

// `quor` run with files limited to `kilobytes` (writes past it fail with EFBIG, as on a full
// disk), the limit applying to the media copies and the database alike.
QuorRun quorOnAFullDisk(int kilobytes, const QStringList& args)
{
    QProcess p;
    p.start("bash",
        QStringList {
            "-c", "trap '' XFSZ; ulimit -f " + QString::number(kilobytes) + "; exec \"$0\" \"$@\"", QUOR_BINARY }
            + args);
    p.waitForFinished(60000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

QString integrityOf(const QString& database)
{
    QProcess p;
    p.start("sqlite3", { database, "PRAGMA integrity_check" });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// A disk that fills up in the middle of an import: the import ends with its error, what it stored
// is intact, and the same import once there is space again completes every leak and file.
TEST(CommandLineVerbs, FullDiskDuringImportLosesNothingAndAReimportCompletes)
{
    struct Case {
        const char* name;
        int leaks;
        int limitKb;
        QString error;
    } cases[] = {
        { "a photo copy fails", 3, 200, "File too large" },
        { "the database cannot grow", 400, 160, "Import Project" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        ExportFolder folder;
        for (int i = 1; i <= c.leaks; ++i)
            folder.addLeak("L" + std::to_string(i));
        folder.write();
        const std::string bigPhoto(std::size_t { 300 } * 1024, 'p');
        if (c.leaks == 3)
            folder.writeMedia("images/L2_1.jpg", bigPhoto);
        const QStringList dataDir { "--data-dir", data.path() };
        const QString db = data.path() + "/quor/quor.db";

        const QuorRun full
            = quorOnAFullDisk(c.limitKb, dataDir + QStringList { "import", folder.path(), "--lang", "en" });
        EXPECT_EQ(full.code, 1) << full.err.toStdString();
        EXPECT_TRUE(full.err.contains(c.error)) << full.err.toStdString();
        EXPECT_FALSE(full.err.contains("Done")) << full.err.toStdString();
        EXPECT_EQ(integrityOf(db), "ok");
        EXPECT_FALSE(QFile::exists(data.path() + "/quor/storage/P1/images/L2_1.jpg.quor-part"));
        if (c.leaks == 3) {
            EXPECT_FALSE(QFile::exists(data.path() + "/quor/storage/P1/images/L2_1.jpg")) << "no file cut short";
        }

        const QuorRun again = quor(dataDir + QStringList { "import", folder.path(), "--lang", "en" });
        EXPECT_EQ(again.code, 0) << again.err.toStdString();
        EXPECT_TRUE(
            quor(dataDir + QStringList { "list" }).out.startsWith("P1\tPlant\t" + QString::number(c.leaks) + "\t"));
        EXPECT_EQ(integrityOf(db), "ok");
        const std::string last = "L" + std::to_string(c.leaks);
        EXPECT_EQ(contentOf(data.path() + "/quor/storage/P1/voices/" + QString::fromStdString(last) + "_2.wav"),
            "voices/" + last + "_2.wav");
        if (c.leaks == 3) {
            EXPECT_EQ(contentOf(data.path() + "/quor/storage/P1/images/L2_1.jpg"), bigPhoto);
        }
    }
}

// A data folder the import cannot write into: its error names the folder, what was stored before
// the failure (the project, as the import stores it first) stays intact, and the import goes
// through once the folder can be written.
TEST(CommandLineVerbs, DataFolderThatCannotBeWrittenFailsTheImportClearly)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "list" }).code, 0); // makes the database
    const QString storage = data.path() + "/quor/storage";
    const bool root = ::geteuid() == 0;
    if (root) {
        // Permissions do not stop root: a file where the folder belongs does.
        QFile blocker(storage);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
        QDir().mkpath(storage);
        QFile::setPermissions(storage, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    const QuorRun r = quor(dataDir + QStringList { "import", folder.path(), "--lang", "en" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Import Project error: exception :")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(storage)) << "names the folder: " << r.err.toStdString();
    EXPECT_EQ(integrityOf(data.path() + "/quor/quor.db"), "ok");
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "P1\tPlant\t0\t2022-05-12\t2022-05-13\n");

    if (root)
        QFile::remove(storage);
    else
        QFile::setPermissions(storage, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "P1\tPlant\t1\t2022-05-12\t2022-05-13\n");
}

// A quor.db that is no database, or a damaged one: every command says so naming the file, and
// the file is left as it was for the user to restore or hand in.
TEST(CommandLineVerbs, DatabaseThatIsNoneOrDamagedIsNamedAndLeftAlone)
{
    ExportFolder folder;
    folder.addLeak("L1");
    folder.addLeak("L2");
    folder.write();
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> spoil;
        QString reason;
    } cases[] = {
        { "no database", [](QByteArray& bytes) { bytes = "somebody's notes, not a database"; },
            "file is not a database" },
        { "damaged pages",
            [](QByteArray& bytes) {
                for (qsizetype i = 4096; i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(0xA5);
            },
            "database disk image is malformed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QStringList dataDir { "--data-dir", data.path() };
        ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);
        const QString db = data.path() + "/quor/quor.db";
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        c.spoil(bytes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();

        for (const QStringList& args : { QStringList { "list" }, QStringList { "show", "P1" },
                 QStringList { "import", folder.path() }, QStringList { "report", "P1" } }) {
            const QuorRun r = quor(dataDir + args);
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            const QString said = r.out + r.err;
            EXPECT_TRUE(said.contains(c.reason + " (" + db + ")"))
                << args.join(' ').toStdString() << ": " << said.toStdString();
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << "the file is left as it was";
    }
}

// The command line takes what the window's fields take and refuses the rest, named, instead of
// cutting it: nothing is stored by a refused option.
TEST(CommandLineVerbs, OptionsAreCheckedAgainstTheirFieldsNotCut)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);

    const QString name28(28, QChar(u'ä'));
    struct Case {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        { { "set-project", "P1", "--name", name28 + "x" }, 1, "Project Name *: is longer than 28 characters\n" },
        { { "set-project", "P1", "--note", QString(501, 'n') }, 1,
            "Note/Additional survey info: is longer than 500 characters\n" },
        { { "set-project", "P1", "--currency", "EURO" }, 1, "Currency *: is longer than 3 characters\n" },
        { { "set-project", "P1", "--hours", "12a" }, 1, "Operating hours/year *: Input needs to be digits only\n" },
        { { "set-project", "P1", "--cost", "0.123456789" }, 1, "Cost/1000m3 *: is longer than 10 characters\n" },
        { { "repair", "L1_P1", "--status", "assigned", "--assignee", QString(41, 'a') }, 1,
            "is longer than 40 characters\n" },
        { { "set-energy", "P1", "--energy-price", "0.123456789" }, 1, "is longer than 10 characters\n" },
        { { "set-project", "P1", "--name", name28, "--lang", "de" }, 0, "Projekt speichern: Fertig !" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').left(60).toStdString());
        const QuorRun r
            = quor(dataDir + c.args + (c.args.contains("--lang") ? QStringList {} : QStringList { "--lang", "en" }));
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    const QuorRun show = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    EXPECT_TRUE(show.out.contains("Project Name: " + name28 + "\n")) << "only the fitting name was stored";
    EXPECT_TRUE(show.out.contains("Currency: EUR\n"));
    EXPECT_TRUE(show.out.contains("\topen\n")) << "no repair stored";
}

// A path is taken as the bytes given: an export folder on a stick named in a legacy encoding
// imports, and a file goes into such a folder, printed as given. Other text that is not UTF-8
// is refused, naming the option, instead of being stored with its characters replaced.
TEST(CommandLineVerbs, PathsInALegacyEncodingAreTakenAsGiven)
{
    QTemporaryDir data;
    QTemporaryDir stick;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    // "Prüfung" in Latin-1: the ü is the single byte 0xFC.
    const QByteArray legacy = QFile::encodeName(stick.path())
        + "/Pr\xFC"
          "fung";
    ASSERT_EQ(::rename(QFile::encodeName(folder.path()).constData(), legacy.constData()), 0);
    const auto run = [&](const QString& script) {
        QProcess p;
        QProcessEnvironment env = quorEnvironment({ "--data-dir", data.path() });
        env.insert("QUOR", QUOR_BINARY);
        env.insert("DATA", data.path());
        env.insert("STICK", stick.path());
        p.setProcessEnvironment(env);
        p.start("/bin/sh", { "-c", script });
        p.waitForFinished(60000);
        return std::make_tuple(p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError()));
    };
    const QString legacyPath = "\"$STICK/$(printf 'Pr\\374fung')\"";
    auto [code, out, err] = run("exec \"$QUOR\" --data-dir \"$DATA\" import " + legacyPath + " --lang en");
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(err.contains("Import Project: Done !")) << err.toStdString();
    EXPECT_EQ(quor({ "--data-dir", data.path(), "list" }).out.count('\n'), 1);
    EXPECT_EQ(contentOf(data.path() + "/quor/storage/P1/images/L1_1.jpg"), "images/L1_1.jpg");
    std::tie(code, out, err) = run(
        "exec \"$QUOR\" --data-dir \"$DATA\" export P1 --format csv --out " + legacyPath.chopped(1) + "/leaks.csv\"");
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(out, legacy + "/leaks.csv\n") << "printed as given";
    struct stat st { };
    EXPECT_EQ(::stat((legacy + "/leaks.csv").constData(), &st), 0);

    std::tie(code, out, err)
        = run("exec \"$QUOR\" --data-dir \"$DATA\" set-project P1 --name \"$(printf 'M\\374ller')\"");
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains("quor: --name: the text is not valid UTF-8")) << err.toStdString();
    EXPECT_TRUE(quor({ "--data-dir", data.path(), "list" }).out.contains("\tPlant\t")) << "the name is as it was";
    // A new file's own name in another encoding could only be written with its characters
    // replaced: refused, and nothing is written.
    std::tie(code, out, err) = run("exec \"$QUOR\" --data-dir \"$DATA\" export P1 --format csv --out "
                                   "\"$STICK/$(printf 'M\\374ller.csv')\"");
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains("quor: --out: ")) << err.toStdString();
    EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files).size(), 0);
    run("rm -rf \"$STICK\"/*"); // a name Qt cannot spell is not removed with the temporary folder
}
