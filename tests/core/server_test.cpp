#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "commands/customer_commands.h"
#include "commands/database_choice.h"
#include "commands/delete_project.h"
#include "commands/energy.h"
#include "commands/field_photos.h"
#include "commands/import_project.h"
#include "commands/leak_commands.h"
#include "commands/project_detail.h"
#include "commands/project_settings.h"
#include "commands/repair_commands.h"
#include "commands/service_company_commands.h"
#include "data/media_files.h"
#include "data/media_store.h"
#include "data/migrate.h"
#include "data/pg/pg_database.h"
#include "data/schema.h"
#include "data/server_setting.h"
#include "data/table.h"
#include "export_folder.h"
#include "l10n/app_localizations.h"
#include "run_quor.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "state/server_watch.h"
#include "temp_data_dir.h"
#include "test_files.h"
#include "utils/units.h"

// What only a server does: its types and transactions, its errors, the media it keeps for every
// workstation, and two workstations (two connections, or two processes) on one database. The rest
// of the core suite runs on the server as well (the "server." tests).

namespace {

const AppLocalizationsEn en;

#define SERVER_ONLY()                                                                                                  \
    if (!TestServer::active())                                                                                         \
    GTEST_SKIP() << "needs the test server"

// A second workstation: its own media folder and connection, on the same database.
struct Workstation {
    explicit Workstation(const QString& server)
        : data(folder.path(), server)
        , states(data)
    {
        states.loadAll();
    }
    QTemporaryDir folder;
    AppData data;
    AppStates states;
};

struct ImportRun {
    Outcome outcome;
    QStringList events;
};

ImportRun importFolder(AppStates& states, const QString& folder)
{
    ScriptedDialogs dialogs;
    dialogs.folderAnswers.push_back(folder);
    testing::internal::CaptureStdout();
    const Outcome outcome = runImportProject(states, dialogs, en);
    testing::internal::GetCapturedStdout();
    return { outcome, dialogs.events };
}

} // namespace

// Every value reads back as it was bound, whatever it holds; `?` in a quoted text is no
// parameter.
TEST(ServerData, ValuesRoundTripExactly)
{
    SERVER_ONLY();
    TempDataDir dir;
    auto leak = makeLeak("L'1; DROP TABLE leak; --", "P1");
    leak->distance = 0.1 + 0.2;
    leak->pressure = 1e-300;
    leak->sound_level = 12345678.901234567;
    leak->calculate_costs = -0.0;
    leak->note = "Zeile 1\nQuote \" und ' und ? und $1 – 泄漏 😀";
    leak->cost_per_unit.reset();
    leak->operating_hour_per_year = std::int64_t { 9007199254740993 };
    Table<Leak>(dir.db()).create(*leak);

    const auto stored = dir.stored<Leak>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->toJson(), leak->toJson());
    EXPECT_EQ(stored[0]->distance, 0.1 + 0.2);

    const auto row = dir.database().query("SELECT '?' AS q, ? AS p, data_type FROM information_schema.columns WHERE "
                                          "table_name = 'leak' AND column_name = 'distance'",
        { Json("x?") });
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["q"], "?");
    EXPECT_EQ(row[0]["p"], "x?");
    EXPECT_EQ(row[0]["data_type"], "double precision") << "a real in a column the file declares INTEGER";

    // A NUL character cannot be stored on a server: refused, never stored cut off.
    auto withNul = makeLeak("L2", "P1");
    withNul->note = std::string("before\0after", 12);
    try {
        Table<Leak>(dir.db()).create(*withNul);
        FAIL() << "stored";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
            "the database server cannot store a text that holds a NUL character (U+0000): \"before\\0after\"");
    }
    EXPECT_EQ(dir.stored<Leak>().size(), 1u);
}

// A read that takes its rows as they arrive leaves the connection free for the next statement,
// whether it was read to the end, left after its first row or failed on the way.
TEST(ServerData, StreamedReadsLeaveTheConnectionFree)
{
    SERVER_ONLY();
    TempDataDir dir;
    Database& db = dir.database();
    const auto next = [&] { return db.query("SELECT 41 + 1 AS n")[0]["n"]; };
    {
        Statement all = db.prepare("SELECT g FROM generate_series(1, 3000) AS g");
        all.streamRows();
        std::int64_t sum = 0;
        while (all.step())
            sum += all.columnInt64(0);
        EXPECT_EQ(sum, 3000 * 3001 / 2);
        EXPECT_FALSE(all.step());
    }
    EXPECT_EQ(next(), 42);
    {
        Statement first = db.prepare("SELECT g FROM generate_series(1, 100000) AS g");
        first.streamRows();
        ASSERT_TRUE(first.step());
        EXPECT_EQ(first.columnInt64(0), 1);
    }
    EXPECT_EQ(next(), 42);
    {
        Statement failing = db.prepare("SELECT 10 / (5000 - g) FROM generate_series(1, 10000) AS g");
        failing.streamRows();
        int rows = 0;
        EXPECT_THROW(
            {
                while (failing.step())
                    ++rows;
            },
            DatabaseError);
        EXPECT_GT(rows, 0);
    }
    EXPECT_EQ(next(), 42);
}

// A command is all or nothing on a server: its first failure drops what it wrote, the lists show
// what is stored, and a second run completes. That holds for the workstation's own media folder
// failing part way (full, read-only) too: no other workstation sees a project whose leaks stop at
// the failure, one of them without its media. The local file keeps what went through instead
// (the import tests).
TEST(ServerData, FailedImportStoresNothingAndARerunCompletes)
{
    SERVER_ONLY();
    struct Case {
        const char* name;
        const char* said;
        std::function<void(TempDataDir&, const QString& media)> fail;
        std::function<void(TempDataDir&, const QString& media)> mend;
    } cases[] = {
        { "a refused write", "the disk is full",
            [](TempDataDir& dir, const QString&) {
                dir.refuseWrites("refuse_l3", "INSERT", "leak", "the disk is full", "NEW.id LIKE 'L3%'");
            },
            [](TempDataDir& dir, const QString&) { dir.allowWrites("refuse_l3", "leak"); } },
        // Something the copy cannot replace where the second leak's memo goes.
        { "the media folder", "L2_1.wav",
            [](TempDataDir&, const QString& media) { QDir().mkpath(media + "voices/L2_1.wav/in_the_way"); },
            [](TempDataDir&, const QString& media) { QDir(media + "voices/L2_1.wav").removeRecursively(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        AppStates states(dir.data());
        states.loadAll();
        ExportFolder source;
        for (const char* id : { "L1", "L2", "L3" })
            source.addLeak(id);
        source.write();
        const QString media = MediaFiles::projectMediaFolder(dir.data().storage(), "P1");
        c.fail(dir, media);

        const auto failed = importFolder(states, source.path());
        EXPECT_EQ(failed.outcome, Outcome::Failed);
        EXPECT_TRUE(failed.events.join("\n").contains(c.said)) << failed.events.join("\n").toStdString();
        EXPECT_TRUE(dir.stored<Project>().empty());
        EXPECT_TRUE(dir.stored<Leak>().empty());
        EXPECT_EQ(dir.database().query("SELECT count(*) AS n FROM quor_media")[0]["n"], 0);
        EXPECT_TRUE(states.projectState.projectList().empty()) << "memory as the server";
        EXPECT_TRUE(states.leakState.leakList().empty());
        EXPECT_FALSE(dir.database().inTransaction());

        c.mend(dir, media);
        EXPECT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
        EXPECT_EQ(dir.stored<Leak>().size(), 3u);
        EXPECT_EQ(dir.database().query("SELECT count(*) AS n FROM quor_media")[0]["n"], 12);
    }
}

// The media go up while they are copied here, the server storing its rows slowly enough that the
// copies run well ahead of the upload: a copy that fails late in a long survey, or the server
// refusing a medium while the upload is under way, still stores nothing there; a memo missing from
// the export stores the leaks up to it with exactly their media, as the local file does. The
// local folder holds whole copies only, and a second run completes.
TEST(ServerData, FailureWhileTheMediaGoUpKeepsTheirLeaksRule)
{
    SERVER_ONLY();
    constexpr int kLeaks = 40;
    struct Case {
        const char* name;
        const char* said;
        std::function<void(TempDataDir&, ExportFolder&, const QString& media)> fail;
        std::function<void(TempDataDir&, ExportFolder&, const QString& media)> mend;
        int leaksKept; // L1 to this one, with the media of all before it and the failing one's photos
    } cases[] = {
        { "the media folder", "L30_1.wav",
            [](TempDataDir&, ExportFolder&, const QString& media) {
                QDir().mkpath(media + "voices/L30_1.wav/in_the_way");
            },
            [](TempDataDir&, ExportFolder&, const QString& media) {
                QDir(media + "voices/L30_1.wav").removeRecursively();
            },
            0 },
        { "a medium the server refuses", "the disk is full",
            [](TempDataDir& dir, ExportFolder&, const QString&) {
                dir.refuseWrites(
                    "refuse_medium", "INSERT", "quor_media", "the disk is full", "NEW.path = 'images/L30_1.jpg'");
            },
            [](TempDataDir& dir, ExportFolder&, const QString&) { dir.allowWrites("refuse_medium", "quor_media"); },
            0 },
        // The leak's photos before the memo went through; its second memo and every later leak not.
        { "a memo missing from the export", "L30_1.wav",
            [](TempDataDir&, ExportFolder& source, const QString&) { source.removeMedia("voices/L30_1.wav"); },
            [](TempDataDir&, ExportFolder& source, const QString&) {
                source.writeMedia("voices/L30_1.wav", "voices/L30_1.wav");
            },
            30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        AppStates states(dir.data());
        states.loadAll();
        ExportFolder source;
        for (int i = 1; i <= kLeaks; ++i)
            source.addLeak("L" + std::to_string(i));
        source.write();
        dir.database().exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM "
                            "pg_sleep(0.002); RETURN NEW; END$$");
        dir.database().exec("CREATE TRIGGER slow BEFORE INSERT ON quor_media FOR EACH ROW EXECUTE FUNCTION slow()");
        const QString media = MediaFiles::projectMediaFolder(dir.data().storage(), "P1");
        c.fail(dir, source, media);
        // Every file of the local folder is a whole copy of the export's.
        const auto localCopiesWhole = [&] {
            QDirIterator it(media, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString relative = QDir(media).relativeFilePath(it.next());
                if (relative != MediaStore::kLocalHashesFile) {
                    EXPECT_EQ(contentOf(media + relative), contentOf(source.path() + "/" + relative))
                        << relative.toStdString();
                }
            }
        };
        const auto storedMedia = [&] {
            return dir.database().query("SELECT count(*) AS n FROM quor_media WHERE sha256 = sha256(data) AND "
                                        "convert_from(data, 'UTF8') = path")[0]["n"];
        };

        const auto failed = importFolder(states, source.path());
        EXPECT_EQ(failed.outcome, Outcome::Failed);
        EXPECT_TRUE(failed.events.join("\n").contains(c.said)) << failed.events.join("\n").toStdString();
        EXPECT_EQ(dir.stored<Leak>().size(), static_cast<std::size_t>(c.leaksKept));
        EXPECT_EQ(dir.stored<Project>().size(), c.leaksKept ? 1u : 0u);
        std::vector<std::string> expected;
        for (int i = 1; i < c.leaksKept; ++i) {
            for (const char* form : { "images/L%1_1.jpg", "images/L%1_2.jpg", "voices/L%1_1.wav", "voices/L%1_2.wav" })
                expected.push_back(QString(form).arg(i).toStdString());
        }
        if (c.leaksKept)
            expected.insert(expected.end(), { "images/L30_1.jpg", "images/L30_2.jpg" });
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> held;
        for (const Json& row : dir.database().query("SELECT path FROM quor_media ORDER BY path COLLATE \"C\""))
            held.push_back(row["path"].get<std::string>());
        EXPECT_EQ(held, expected);
        EXPECT_EQ(storedMedia(), static_cast<int>(expected.size()));
        EXPECT_EQ(states.leakState.leakList().size(), static_cast<std::size_t>(c.leaksKept)) << "memory as the server";
        EXPECT_FALSE(dir.database().inTransaction());
        localCopiesWhole();

        c.mend(dir, source, media);
        EXPECT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
        EXPECT_EQ(dir.stored<Leak>().size(), static_cast<std::size_t>(kLeaks));
        EXPECT_EQ(storedMedia(), 4 * kLeaks);
        localCopiesWhole();
        EXPECT_EQ(treeOf(media).filter(".quor-part"), QStringList {});
    }
}

// Connection failures name the server and never a password; a database of a newer program is left
// alone.
TEST(ServerData, ErrorsNameTheServerNeverThePassword)
{
    SERVER_ONLY();
    QTemporaryDir folder;
    const QuorRun r
        = quor({ "--data-dir", folder.path(), "--database", "postgresql://quor:s3cret@127.0.0.1:1/surveys", "list" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("cannot connect to the database server postgresql://quor@127.0.0.1:1/surveys: "))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("s3cret")) << r.err.toStdString();

    // A setting libpq cannot read is quoted whole in its complaint: where it holds a password,
    // only the fault is said, on standard error and in the database dialog alike.
    struct Case {
        const char* setting;
        const char* fault;
    } cases[] = {
        { "postgresql://quor:s3cr%zzet@127.0.0.1:1/surveys", "invalid percent-encoded token" },
        { "postgresql://quor:s3cret@[::1:1/surveys", "end of string reached when looking for matching \"]\"" },
        { "postgresql://quor@127.0.0.1:1/surveys?password=s3cret&bogus=1", "invalid URI query parameter" },
        { "host=127.0.0.1 port=1 password=s3cret dbname='surveys", "unterminated quoted string" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const QuorRun bad = quor({ "--data-dir", folder.path(), "--database", c.setting, "list" });
        EXPECT_EQ(bad.code, 1);
        EXPECT_TRUE(bad.err.contains(c.fault)) << bad.err.toStdString();
        EXPECT_FALSE(bad.err.contains("s3cr")) << bad.err.toStdString();
        const std::string problem = ServerSetting::problem(c.setting);
        EXPECT_NE(problem.find(c.fault), std::string::npos) << problem;
        EXPECT_EQ(problem.find("s3cr"), std::string::npos) << problem;
        AppData data(folder.path(), QString());
        ScriptedDialogs dialogs;
        EXPECT_EQ(chooseDatabase(data, dialogs, en, c.setting), Outcome::Failed);
        EXPECT_FALSE(dialogs.messages().join('\n').contains("s3cr")) << dialogs.messages().join('\n').toStdString();
        EXPECT_FALSE(testConnection(c.setting, en).text.contains("s3cr"));
    }

    TempDataDir dir;
    dir.database().exec("UPDATE quor_schema SET version = 99");
    dir.db().close();
    try {
        dir.db().database();
        ADD_FAILURE() << "a newer database was opened";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("database version 99"), std::string::npos) << e.what();
    }
}

// An import on one workstation brings its media to every other: a report there fetches them; a
// stored path that would leave the project's folder is skipped and logged, the rest arrive.
TEST(ServerData, MediaReachEveryWorkstation)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates states(dir.data());
    states.loadAll();
    ExportFolder source;
    source.addLeak("L1");
    source.write();
    source.writeBytes("images/L1_1.jpg", QByteArray(300000, '\x7f') + QByteArray("\0end", 4));
    ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);

    Workstation other(dir.server());
    const QString mirror = other.folder.path() + "/quor/storage/P1/";
    EXPECT_FALSE(QFile::exists(mirror + "images/L1_1.jpg"));
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(treeOf(mirror), treeOf(dir.appFolder() + "/storage/P1/"));
    EXPECT_EQ(contentOf(mirror + "images/L1_1.jpg"), contentOf(source.path() + "/images/L1_1.jpg"));

    // A file cut short is fetched again; one that is whole is left alone.
    writeContent(mirror + "voices/L1_1.wav", "cut");
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(contentOf(mirror + "voices/L1_1.wav"), "voices/L1_1.wav");

    dir.database().run("INSERT INTO quor_media VALUES ('P1', '../../escape', 1, '\\x41')", {});
    QFile::remove(mirror + "voices/L1_2.wav");
    testing::internal::CaptureStdout();
    mirrorProjectMedia(other.states, "P1");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(QFile::exists(other.folder.path() + "/quor/escape"));
    EXPECT_NE(log.find("whose path leaves its folder, not fetched: \"../../escape\""), std::string::npos) << log;
    EXPECT_EQ(contentOf(mirror + "voices/L1_2.wav"), "voices/L1_2.wav") << "the project's other media still arrive";
}

// A repair photo a phone sent through a workstation's field page reaches every other one: the
// repair row's list names the file in that workstation's mirror, and the project's mirror brings
// it, as it brings the survey's media.
TEST(ServerData, RepairPhotosReachEveryWorkstation)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates states(dir.data());
    states.loadAll();
    ExportFolder source;
    source.addLeak("L1");
    source.write();
    ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
    // The import names the leak by its project too.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&jpeg, "JPEG"));
    FieldDevice phone;
    phone.id = "D1";
    phone.name = "Crew phone";
    phone.role = "repair";
    testing::internal::CaptureStdout();
    const FieldAccess::Answer added = FieldPhotos::add(states, phone, "P1", "L1_P1", jpeg.data(), "up-1");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(added.status, 201) << added.body.dump();

    Workstation other(dir.server());
    const QString mirror = other.folder.path() + "/quor/storage/P1/";
    EXPECT_EQ(FieldPhotos::photosOf(other.states, "L1_P1"), std::vector<QString> { mirror + "repairs/L1_P1_r1.jpg" });
    EXPECT_TRUE(FieldPhotos::photosOf(other.states, "L9").empty()) << "no such leak";
    EXPECT_FALSE(QFile::exists(mirror + "repairs/L1_P1_r1.jpg"));
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(readFile(mirror + "repairs/L1_P1_r1.jpg"), jpeg.data());
}

// A photo or memo replaced by another of the same size (a memo recorded again at the same length)
// reaches the server and every workstation: files are compared by content. A mirror's file whose
// size, time and inode are those it was hashed with is not read again; a server table made before
// the hashes gains them.
TEST(ServerData, MediaAreComparedByContent)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates states(dir.data());
    states.loadAll();
    ExportFolder source;
    source.addLeak("L1");
    source.write();
    ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
    Workstation other(dir.server());
    const QString mirror = other.folder.path() + "/quor/storage/P1/";
    mirrorProjectMedia(other.states, "P1");
    ASSERT_EQ(contentOf(mirror + "voices/L1_1.wav"), "voices/L1_1.wav");

    // Recorded again: a newer leak, a memo of the same length.
    source.leak(0)["update_at"] = "1900000000";
    source.writeJson();
    source.writeMedia("voices/L1_1.wav", "VOICES/L1_1.WAV");
    ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
    const auto held = [&](const char* path) {
        const auto rows = dir.database().query(
            "SELECT convert_from(data, 'UTF8') AS text, encode(sha256, 'hex') AS h, encode(sha256(data), 'hex') AS d "
            "FROM quor_media WHERE project_id = 'P1' AND path = ?",
            { Json(path) });
        if (rows.size() != 1)
            return std::string("<no row>");
        if (rows[0]["h"] != rows[0]["d"])
            return rows[0].dump();
        return rows[0]["text"].get<std::string>();
    };
    EXPECT_EQ(held("voices/L1_1.wav"), "VOICES/L1_1.WAV");
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(contentOf(mirror + "voices/L1_1.wav"), "VOICES/L1_1.WAV");

    // A mirror's file changed at the same size is fetched again.
    writeContent(mirror + "images/L1_2.jpg", "IMAGES/L1_2.JPG");
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(contentOf(mirror + "images/L1_2.jpg"), "images/L1_2.jpg");

    // Hashed once its time is settled; later comparisons trust that while the file's size, time and
    // inode stay: bytes changed behind them are not seen, which shows the file was not read again.
    const QString photo = mirror + "images/L1_1.jpg";
    const auto age = [](const QString& file) {
        const timespec old[2] = { { 1700000000, 0 }, { 1700000000, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), old, 0), 0);
    };
    age(photo);
    mirrorProjectMedia(other.states, "P1");
    EXPECT_TRUE(QFile::exists(mirror + MediaStore::kLocalHashesFile));
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("X");
    }
    age(photo);
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(contentOf(photo), "Xmages/L1_1.jpg");
    writeContent(photo, "images/L1_1.jp_"); // a new time: read again
    mirrorProjectMedia(other.states, "P1");
    EXPECT_EQ(contentOf(photo), "images/L1_1.jpg");

    // A table made before the hashes.
    Database& db = dir.database();
    db.exec("ALTER TABLE quor_media DROP COLUMN sha256");
    db.setSchemaVersion(2);
    Schema::prepare(db);
    EXPECT_EQ(Schema::version(db), Schema::kVersion);
    EXPECT_EQ(db.query("SELECT count(*) AS n FROM quor_media WHERE sha256 = sha256(data)")[0]["n"], 4);
}

namespace {

// A worker that outlives main, as the threads of Qt's global pool do: made before libcrypto is
// first used, so libcrypto's clean-up at exit runs before the thread ends.
class LateWorker {
public:
    ~LateWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Runs `job`, then keeps the thread until the process exits.
    void run(std::function<void()> job)
    {
        m_thread = std::thread([this, job = std::move(job)] {
            job();
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_released; });
        });
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
} lateWorker;

} // namespace

// A mirror fetched on a worker thread gives back what libcrypto kept for that thread once it is
// done: the sanitizer build's leak check finds it at exit otherwise.
TEST(ServerData, HashingOnAWorkerThreadKeepsNothingOfItsOwn)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates states(dir.data());
    states.loadAll();
    // Hashed by the server: the worker is the first of this process to use libcrypto, as a pool
    // thread of the window is when it mirrors a project.
    dir.database().run(
        "INSERT INTO quor_media VALUES ('P1', 'images/L1_1.jpg', 5, '\\x3132333435', sha256('\\x3132333435'))", {});
    QTemporaryDir mirror;
    // Of the same size, so that only its hash tells it from the stored one.
    ASSERT_TRUE(QDir(mirror.path()).mkpath("images"));
    writeContent(mirror.path() + "/images/L1_1.jpg", "54321");
    std::promise<int> fetched;
    lateWorker.run([&fetched, server = dir.server().toStdString(), folder = mirror.path() + "/"] {
        try {
            const std::unique_ptr<PgDatabase> db = PgDatabase::connect(server);
            fetched.set_value(MediaStore::fetchMissing(*db, "P1", folder));
        } catch (...) {
            fetched.set_exception(std::current_exception());
        }
    });
    EXPECT_EQ(fetched.get_future().get(), 1);
    EXPECT_EQ(contentOf(mirror.path() + "/images/L1_1.jpg"), "12345");
}

// An upload replaces the rows of the same paths, whatever characters they hold, and a file that
// cannot be read mid-way stores none of the upload's files.
TEST(ServerData, MediaUploadReplacesRowsOfTheSamePath)
{
    SERVER_ONLY();
    TempDataDir dir;
    Database& db = dir.database();
    QTemporaryDir folder;
    const std::vector<QString> names { "images/a\"b.jpg", "images/c\\d.jpg", "voices/e,f {g}.wav" };
    QDir(folder.path()).mkpath("images");
    QDir(folder.path()).mkpath("voices");
    const auto write = [&](const std::string& prefix) {
        for (const QString& name : names)
            writeContent(folder.path() + "/" + name, prefix + name.toStdString());
    };
    const auto stored = [&] {
        std::vector<std::string> rows;
        Statement stmt = db.prepare("SELECT path, size, data FROM quor_media WHERE project_id = 'P1' ORDER BY path");
        while (stmt.step()) {
            const Json value = stmt.columnValue(2);
            const auto& bytes = value.get_binary();
            rows.push_back(std::string(stmt.columnText(0)) + "=" + std::to_string(stmt.columnInt64(1)) + ":"
                + std::string(bytes.begin(), bytes.end()));
        }
        return rows;
    };
    write("one ");
    MediaStore::upload(db, "P1", folder.path() + "/", names);
    write("second ");
    MediaStore::upload(db, "P1", folder.path() + "/", names);
    EXPECT_EQ(stored(),
        (std::vector<std::string> { "images/a\"b.jpg=21:second images/a\"b.jpg",
            "images/c\\d.jpg=21:second images/c\\d.jpg", "voices/e,f {g}.wav=25:second voices/e,f {g}.wav" }));

    write("third ");
    // A folder where the second file should be: it exists, and cannot be read as a file.
    QFile::remove(folder.path() + "/" + names[1]);
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/" + names[1]));
    {
        ScopedTransaction transaction(db);
        EXPECT_THROW(MediaStore::upload(db, "P1", folder.path() + "/", names), std::runtime_error);
    }
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_TRUE(stored()[0].find(":second ") != std::string::npos) << "the copy was dropped with its transaction";
}

// The logo is the server's: one workstation uploads or deletes it, the others' copies follow, and
// the local file's own logo stays as it was for a return to the local file.
TEST(ServerData, LogoReachesEveryWorkstation)
{
    SERVER_ONLY();
    TempDataDir dir;
    const QString ownLogo = dir.appFolder() + "/logo";
    QDir().mkpath(dir.appFolder());
    writeContent(ownLogo, "the local file's logo");
    const auto picture = [&](const QString& name, QColor color) {
        const QString path = dir.appFolder() + "/" + name;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path));
        return Dialogs::ChosenFile { path, QFileInfo(path).size() };
    };
    const auto upload = [&](const Dialogs::ChosenFile& file) {
        ScriptedDialogs dialogs;
        dialogs.fileAnswers.push_back(file);
        return uploadLogo(dir.data(), dialogs, en).outcome;
    };

    Workstation other(dir.server());
    const QString mirror = other.data.storage().getLogoPath();
    EXPECT_FALSE(refreshLogo(other.data)) << "no logo anywhere yet";
    const Dialogs::ChosenFile red = picture("red.bmp", Qt::red);
    ASSERT_EQ(upload(red), Outcome::Done);
    EXPECT_TRUE(refreshLogo(other.data));
    EXPECT_EQ(contentOf(mirror), contentOf(red.path));
    EXPECT_FALSE(refreshLogo(other.data)) << "a copy that is whole is left alone";

    // Another picture of the same size is still another logo.
    const Dialogs::ChosenFile blue = picture("blue.bmp", Qt::blue);
    ASSERT_EQ(blue.size, red.size);
    ASSERT_EQ(upload(blue), Outcome::Done);
    mirrorProjectMedia(other.states, "P1"); // before a report
    EXPECT_EQ(contentOf(mirror), contentOf(blue.path));

    ScriptedDialogs confirm;
    confirm.buttonAnswers.push_back("Ok");
    ASSERT_EQ(deleteLogoFile(dir.data(), confirm, en), Outcome::Done);
    EXPECT_TRUE(refreshLogo(other.data));
    EXPECT_FALSE(QFile::exists(mirror));
    EXPECT_EQ(contentOf(ownLogo), "the local file's logo");
    EXPECT_NE(dir.storage().getLogoPath(), ownLogo);
}

// The window's choice of database is kept for the next start, of the window and the command line
// alike; what cannot be kept or reached is refused with a message and keeps the earlier choice.
TEST(ServerData, DatabaseChoiceCountsFromTheNextStart)
{
    SERVER_ONLY();
    QTemporaryDir folder;
    TestServer::Database server;
    const QString url = QString::fromStdString(server.conninfo());
    const AppLocalizationsDe de;
    struct Case {
        const char* label;
        QString server;
        Outcome outcome;
        QString message; // the start of the one message
        QString kept;
    } cases[] = {
        { "unchanged", "", Outcome::Cancelled, "", "" },
        { "a password", "host=/tmp password=secret dbname=quor", Outcome::Failed,
            "Die Verbindung enthält ein Passwort.", "" },
        { "a password in a URL", "postgresql://quor:secret@db.example/quor", Outcome::Failed,
            "Die Verbindung enthält ein Passwort.", "" },
        { "unreadable", "host=/tmp dbname='quor", Outcome::Failed, "Die Verbindung ist nicht lesbar: ", "" },
        { "no such server", "host=/nonexistent dbname=quor", Outcome::Failed, "Keine Verbindung zum Server: ", "" },
        { "the team's server", " " + url + " ", Outcome::Done, "QUOR verwendet postgresql://", url },
        { "the same again", url, Outcome::Cancelled, "", url },
        { "back to this computer", "", Outcome::Done,
            "QUOR verwendet Dieser Computer (eine lokale Datei) ab dem nächsten Start.", "" },
    };
    AppData data(folder.path(), QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedDialogs dialogs;
        EXPECT_EQ(chooseDatabase(data, dialogs, de, c.server), c.outcome);
        const QStringList messages = dialogs.messages();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith("message|Datenbank|" + c.message)) << messages[0].toStdString();
            EXPECT_FALSE(messages[0].contains("secret"));
        }
        EXPECT_EQ(data.storedServer(), c.kept);
        EXPECT_FALSE(data.db().onServer()) << "this run stays where it started";
        if (c.kept == url) {
            AppData next(folder.path(), QString());
            EXPECT_TRUE(next.db().onServer());
            EXPECT_FALSE(next.serverGiven());
            AppData given(folder.path(), "host=/elsewhere");
            EXPECT_EQ(given.db().server(), "host=/elsewhere") << "--database comes before the kept choice";
            EXPECT_TRUE(given.serverGiven());
            const QuorRun listed = quor({ "--data-dir", folder.path(), "list" });
            EXPECT_EQ(listed.code, 0) << listed.err.toStdString();
            EXPECT_FALSE(PgDatabase::connect(server.conninfo())->tableNames().empty())
                << "the command line made its tables there";
        }
    }
}

// Two workstations save the same leak: the second save is refused, names what the first changed
// and offers to reload; nothing is overwritten, and a save after the reload goes through.
TEST(ServerData, SaveOfALeakChangedElsewhereIsRefused)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates mine(dir.data());
    Table<Project>(dir.db()).create(*makeProject("P1"));
    Table<Leak>(dir.db()).create(*makeLeak("L1", "P1"));
    mine.loadAll();
    Workstation other(dir.server());

    ScriptedDialogs first;
    ASSERT_EQ(saveLeak(other.states.leakState, first, en, other.states.leakState.findLeakByID("L1"), "Hall 2", "G",
                  "fixed by Anna"),
        Outcome::Done);

    for (const char* answer : { "Cancel", "Reload" }) {
        SCOPED_TRACE(answer);
        ScriptedDialogs second;
        second.buttonAnswers = { answer };
        const auto leak = mine.leakState.findLeakByID("L1");
        const std::string noteBefore = leak->note;
        EXPECT_EQ(saveLeak(mine.leakState, second, en, leak, "Hall 3", "G", QString::fromStdString(noteBefore)),
            Outcome::Failed);
        ASSERT_EQ(second.events.size(), 1);
        EXPECT_TRUE(second.events[0].startsWith("message|Changed on another workstation|Leak T-L1 was changed on "
                                                "another workstation after you opened it (Location, Group, Note"))
            << second.events[0].toStdString();
        EXPECT_TRUE(second.events[0].endsWith("|Reload,Cancel")) << second.events[0].toStdString();
        EXPECT_EQ(dir.stored<Leak>()[0]->location, "Hall 2") << "nothing overwritten";
        EXPECT_EQ(
            mine.leakState.findLeakByID("L1")->note, answer == std::string("Reload") ? "fixed by Anna" : noteBefore);
    }

    ScriptedDialogs again;
    EXPECT_EQ(saveLeak(mine.leakState, again, en, mine.leakState.findLeakByID("L1"), "Hall 3", "G", "fixed by Anna"),
        Outcome::Done);
    EXPECT_EQ(dir.stored<Leak>()[0]->location, "Hall 3");
    EXPECT_EQ(dir.stored<Leak>()[0]->note, "fixed by Anna");
}

// A save on its own is its own transaction: one whose commit the server refuses fails as the save,
// and the list keeps showing what the server holds rather than what the save tried to write.
TEST(ServerData, SaveWhoseCommitIsRefusedFails)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates mine(dir.data());
    Table<Project>(dir.db()).create(*makeProject("P1"));
    Table<Leak>(dir.db()).create(*makeLeak("L1", "P1"));
    mine.loadAll();
    // Checked when the transaction commits: the UPDATE goes through, its COMMIT does not.
    dir.database().exec("CREATE FUNCTION refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$ BEGIN RAISE EXCEPTION 'refused at commit'; END $$");
    dir.database().exec("CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER UPDATE ON leak DEFERRABLE INITIALLY "
                        "DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_at_commit()");

    const auto leak = mine.leakState.findLeakByID("L1");
    const std::string stored = leak->location;
    ScriptedDialogs dialogs;
    testing::internal::CaptureStdout();
    const Outcome outcome = saveLeak(mine.leakState, dialogs, en, leak, "Hall 9", "G", "N");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, Outcome::Failed);
    ASSERT_EQ(dialogs.events.size(), 1);
    EXPECT_TRUE(dialogs.events[0].contains("refused at commit")) << dialogs.events[0].toStdString();
    EXPECT_EQ(dir.stored<Leak>()[0]->location, stored);
    EXPECT_EQ(mine.leakState.findLeakByID("L1")->location, stored);
}

// The screen keeps what the user typed while the live update brings another workstation's save
// into the list. A save is checked against what each edited field held when the editing began,
// not against the refreshed row: a field both changed is refused, naming just that field, and
// Reload puts the other workstation's value into it; fields only one of them changed merge.
TEST(ServerData, EditOverAColleaguesChangeOfTheSameFieldIsRefused)
{
    SERVER_ONLY();
    struct Case {
        const char* name;
        std::function<void(ProjectDetailState::LeakForm&)> type; // over location "Hall 1", group "G"
        const char* answer;                                      // to the conflict dialog, if any
        Outcome outcome;
        const char* location; // stored afterwards
        const char* group;
        bool typedKept;
    } cases[] = {
        { "same field, cancel", [](auto& f) { f.location = "Hall 3"; }, "Cancel", Outcome::Failed, "Hall 2", "G",
            true },
        { "same field, reload", [](auto& f) { f.location = "Hall 3"; }, "Reload", Outcome::Failed, "Hall 2", "G",
            false },
        { "other field", [](auto& f) { f.group = "G7"; }, nullptr, Outcome::Done, "Hall 2", "G7", true },
        { "same value", [](auto& f) { f.location = "Hall 2"; }, nullptr, Outcome::Done, "Hall 2", "G", true },
        { "typed back", [](auto& f) { f.location = "Hall 1"; }, nullptr, Outcome::Done, "Hall 2", "G", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        AppStates mine(dir.data());
        Table<Project>(dir.db()).create(*makeProject("P1"));
        auto stored = makeLeak("L1", "P1");
        stored->location = "Hall 1";
        stored->grp = "G";
        Table<Leak>(dir.db()).create(*stored);
        mine.loadAll();
        ProjectDetailState detail = openProjectDetail(mine, "P1");
        // Typed as the leak panel records it: the stored text first, then the typed one.
        ProjectDetailState::LeakForm& form = detail.leakForms["L1"];
        form.began = { QString("Hall 1"), QString("G"), std::nullopt };
        c.type(form);
        for (std::size_t i = 0; i < 2; ++i) {
            if (!(i == 0 ? form.location : form.group))
                form.began[i].reset();
        }

        Workstation other(dir.server());
        ScriptedDialogs theirs;
        ASSERT_EQ(saveLeak(other.states.leakState, theirs, en, other.states.leakState.findLeakByID("L1"), "Hall 2", "G",
                      "fixed by Anna"),
            Outcome::Done);
        mine.leakState.refreshRows({ "L1" }); // the live update

        ScriptedDialogs dialogs;
        if (c.answer)
            dialogs.buttonAnswers = { c.answer };
        EXPECT_EQ(saveTypedLeak(mine.leakState, dialogs, en, detail, mine.leakState.findLeakByID("L1")), c.outcome);
        if (c.answer) {
            ASSERT_EQ(dialogs.events.size(), 1);
            EXPECT_EQ(dialogs.events[0],
                "message|Changed on another workstation|" + en.changedElsewhere().arg("Leak T-L1", en.location())
                    + "|Reload,Cancel");
        } else {
            EXPECT_EQ(dialogs.events, QStringList { "message|Save Leak|Done !|Ok" });
        }
        const auto row = dir.stored<Leak>().at(0);
        EXPECT_EQ(row->location, c.location);
        EXPECT_EQ(row->grp, c.group);
        EXPECT_EQ(row->note, "fixed by Anna") << "the colleague's note stays";
        EXPECT_EQ(mine.leakState.findLeakByID("L1")->location, c.location);
        EXPECT_EQ(detail.leakForms.count("L1") == 1, c.typedKept);
    }
}

// The customer and the service company are refused the same way, in the user's language, naming
// the fields by their labels; Reload shows the other workstation's record.
TEST(ServerData, SavesOfOtherRecordsChangedElsewhereAreRefused)
{
    SERVER_ONLY();
    TempDataDir dir;
    AppStates mine(dir.data());
    Table<Project>(dir.db()).create(*makeProject("P1"));
    mine.loadAll();
    ensureProjectRecords(mine, "P1");
    ScriptedDialogs setUp;
    CompanyForm company = companyFormOf(*shownServiceCompany(mine.serviceCompanyState));
    company[fieldIndex(CompanyField::Name)] = "Druckluft GmbH";
    company[fieldIndex(CompanyField::Address1)] = "Hauptstraße 1";
    ASSERT_EQ(saveServiceCompany(mine.serviceCompanyState, setUp, en, company).outcome, Outcome::Done);
    CustomerForm customer = customerFormOf(*mine.customerState.findCustomerByID("P1"));
    customer[fieldIndex(CustomerField::Name)] = "Werk Nord";
    customer[fieldIndex(CustomerField::Address1)] = "Am Hafen 3";
    ASSERT_EQ(saveCustomer(mine.customerState, setUp, en, *mine.customerState.findCustomerByID("P1"), customer).outcome,
        Outcome::Done);

    Workstation other(dir.server());
    CompanyForm theirCompany = company;
    theirCompany[fieldIndex(CompanyField::City)] = "Bremen";
    CustomerForm theirCustomer = customer;
    theirCustomer[fieldIndex(CustomerField::Zip)] = "28195";
    theirCustomer[fieldIndex(CustomerField::Note)] = "Tor 4";
    ASSERT_EQ(saveServiceCompany(other.states.serviceCompanyState, setUp, en, theirCompany).outcome, Outcome::Done);
    ASSERT_EQ(saveCustomer(other.states.customerState, setUp, en, *other.states.customerState.findCustomerByID("P1"),
                  theirCustomer)
                  .outcome,
        Outcome::Done);

    const AppLocalizationsZh zh;
    company[fieldIndex(CompanyField::Zip)] = "20095";
    customer[fieldIndex(CustomerField::City)] = "Hamburg";
    ScriptedDialogs refused;
    refused.buttonAnswers = { "重新加载", zh.cancel() };
    EXPECT_EQ(saveServiceCompany(mine.serviceCompanyState, refused, zh, company).outcome, Outcome::Failed);
    EXPECT_EQ(
        saveCustomer(mine.customerState, refused, zh, *mine.customerState.findCustomerByID("P1"), customer).outcome,
        Outcome::Failed);
    EXPECT_EQ(refused.events,
        (QStringList { "message|已在其他工作站上更改|" + zh.changedElsewhere().arg(zh.serviceCompany(), zh.city())
                + "|重新加载,取消",
            "message|已在其他工作站上更改|"
                + zh.changedElsewhere().arg(zh.customerInfo(),
                    customerFieldLabel(CustomerField::Zip, zh) + "、" + customerFieldLabel(CustomerField::Note, zh))
                + "|重新加载,取消" }));
    EXPECT_EQ(mine.serviceCompanyState.findServiceCompanyByID("0")->city, "Bremen") << "reloaded";
    EXPECT_EQ(mine.customerState.findCustomerByID("P1")->city, "") << "kept as read: the typed city stays on screen";
    EXPECT_EQ(dir.stored<Customer>()[0]->zip, "28195") << "nothing overwritten";
    EXPECT_EQ(dir.stored<ServiceCompany>()[0]->zip, "");
}

namespace {

// A window on the server that follows it, with the project P1 and its leak L1, and another
// workstation on the same database.
struct WatchedWindow {
    WatchedWindow()
        : window(dir.data())
        , watch(window)
    {
        Table<Project>(dir.db()).create(*makeProject("P1"));
        Table<Leak>(dir.db()).create(*makeLeak("L1", "P1"));
        window.loadAll();
        watch.start();
        other = std::make_unique<Workstation>(dir.server());
    }
    TempDataDir dir;
    AppStates window;
    ServerWatch watch;
    std::unique_ptr<Workstation> other;
};

} // namespace

// A window hears of what another workstation saved, imported or deleted, and its lists follow;
// it does not hear of its own writes, nor of what was rolled back.
TEST(ServerData, OtherWorkstationsChangesReachTheLists)
{
    SERVER_ONLY();
    WatchedWindow w;
    AppStates& window = w.window;
    ServerWatch& watch = w.watch;
    Workstation& other = *w.other;
    // Waits for what the server sends, reading it as the window's event loop would.
    const auto heard = [&] {
        int got = 0;
        for (int i = 0; i < 100 && got == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            got = watch.poll();
        }
        return got;
    };

    ScriptedDialogs dialogs;
    ASSERT_EQ(
        saveLeak(other.states.leakState, dialogs, en, other.states.leakState.findLeakByID("L1"), "Hall 9", "G", "N"),
        Outcome::Done);
    EXPECT_EQ(heard(), 1);
    EXPECT_EQ(window.leakState.findLeakByID("L1")->location, "Hall 9");

    ExportFolder source("P2");
    source.addLeak("M1");
    source.write();
    ASSERT_EQ(importFolder(other.states, source.path()).outcome, Outcome::Done);
    EXPECT_GE(heard(), 2) << "the project and its leak";
    EXPECT_TRUE(window.projectState.findProjectByID("P2"));
    EXPECT_EQ(window.leakState.leakCountOf("P2"), 1);

    other.states.leakState.deleteLeak(other.states.leakState.findLeakByID("L1"));
    EXPECT_EQ(heard(), 1);
    EXPECT_FALSE(window.leakState.findLeakByID("L1"));
    EXPECT_EQ(window.leakState.leakCountOf("P1"), 0);

    // Its own saves and a batch that was rolled back send nothing it acts on.
    ASSERT_EQ(saveLeak(window.leakState, dialogs, en, window.leakState.findLeakByID("M1_P2"), "Own", "G", "N"),
        Outcome::Done);
    {
        ScopedTransaction batch(other.data.db().database());
        Table<Leak>(other.data.db()).create(*makeLeak("Z1", "P2"));
        batch.rollback();
    }
    EXPECT_EQ(heard(), 0);
}

// Every write of a typed table reaches the change feed of another connection on the same data
// once it is committed, naming its rows (the whole table for rows chosen by what they hold, or for
// more rows than a notice names); a write that was rolled back or found no row sends nothing, and
// the writer does not hear itself.
TEST(ServerData, TypedTableWritesReachAnotherConnectionsFeed)
{
    SERVER_ONLY();
    TempDataDir dir;
    Table<Leak> leaks(dir.db());
    Table<LeakRepair> repairs(dir.db());
    leaks.create(*makeLeak("L1", "P1"));
    LeakRepair repair;
    repair.id = "L1";
    repair.project_id = "P1";
    repairs.create(repair);
    const auto other = PgDatabase::connect(dir.server().toStdString());
    ChangeFeed& feed = *other->changeFeed();
    feed.listen();
    ChangeFeed& own = *dir.database().changeFeed();
    own.listen();
    const auto shown = [](const std::vector<TableChange>& changes) {
        std::vector<std::string> out;
        for (const TableChange& change : changes) {
            std::string text = change.table + ":";
            for (const std::string& id : change.ids)
                text += " " + id;
            out.push_back(change.whole ? change.table + ": *" : text);
        }
        return out;
    };
    // The feed's next changes, waited for at most 2 s.
    const auto next = [&] {
        std::vector<TableChange> got;
        for (int i = 0; i < 100 && got.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            got = feed.take();
        }
        return shown(got);
    };
    // What nothing is told of must not reach the feed before a write that is, nor go with the
    // commit of the next transaction.
    const auto marker = [&] {
        ScopedTransaction batch(dir.database());
        leaks.update(*makeLeak("L1", "P1"));
        batch.commit();
    };

    struct Case {
        const char* name;
        std::function<void()> write;
        std::vector<std::string> heard;
    } cases[] = {
        { "create", [&] { leaks.create(*makeLeak("L2", "P1")); }, { "leak: L2" } },
        { "update", [&] { leaks.update(*makeLeak("L2", "P1")); }, { "leak: L2" } },
        { "remove", [&] { leaks.remove(*makeLeak("L2", "P1")); }, { "leak: L2" } },
        { "remove where", [&] { repairs.removeWhere("project_id", "P1"); }, { "leak_repair: *" } },
        { "update of no row", [&] { leaks.update(*makeLeak("L9", "P1")); }, {} },
        { "remove of no row", [&] { leaks.remove(*makeLeak("L9", "P1")); }, {} },
        { "remove where of no row", [&] { repairs.removeWhere("project_id", "P9"); }, {} },
    };
    for (const bool inTransaction : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inTransaction ? " in a transaction" : " on its own"));
            if (inTransaction) {
                ScopedTransaction batch(dir.database());
                c.write();
                EXPECT_EQ(feed.take().size(), 0u) << "told before the commit";
                batch.commit();
            } else {
                c.write();
            }
            if (c.heard.empty()) {
                marker();
                EXPECT_EQ(next(), std::vector<std::string> { "leak: L1" });
            } else {
                EXPECT_EQ(next(), c.heard);
            }
        }
        // Put back for the second round.
        repairs.create(repair);
        EXPECT_EQ(next(), std::vector<std::string> { "leak_repair: L1" });
    }

    // One notice per table for a whole batch; a batch larger than a notice names tells of the table.
    {
        ScopedTransaction batch(dir.database());
        leaks.create(*makeLeak("L3", "P1"));
        leaks.update(*makeLeak("L1", "P1"));
        leaks.update(*makeLeak("L3", "P1"));
        batch.commit();
    }
    EXPECT_EQ(next(), std::vector<std::string> { "leak: L3 L1" });
    {
        ScopedTransaction batch(dir.database());
        for (std::size_t i = 0; i <= pg::WrittenRows::kMostIds; ++i)
            leaks.create(*makeLeak("B" + std::to_string(i), "P1"));
        batch.commit();
    }
    EXPECT_EQ(next(), std::vector<std::string> { "leak: *" });

    // Rolled back, by the verb or by the server after a failed statement: nothing is told.
    {
        ScopedTransaction batch(dir.database());
        leaks.create(*makeLeak("R1", "P1"));
        repairs.removeWhere("project_id", "P1");
        batch.rollback();
    }
    {
        ScopedTransaction batch(dir.database());
        leaks.create(*makeLeak("R2", "P1"));
        EXPECT_THROW(leaks.create(*makeLeak("L1", "P1")), DatabaseError);
        EXPECT_THROW(batch.commit(), DatabaseError);
    }
    marker();
    EXPECT_EQ(next(), std::vector<std::string> { "leak: L1" });
    EXPECT_TRUE(own.take().empty()) << "the writer heard itself";
}

// A survey another workstation imports lists its leaks in the window in the order of the file,
// the order the importing workstation, a restart and the local file show, whatever their ids.
TEST(ServerData, LeaksImportedElsewhereKeepTheirOrder)
{
    SERVER_ONLY();
    WatchedWindow w;
    ExportFolder source("P2");
    const std::vector<std::string> inFile { "Z9", "L1", "A5", "L2", "7" };
    for (const std::string& id : inFile)
        source.addLeak(id);
    source.write();
    ASSERT_EQ(importFolder(w.other->states, source.path()).outcome, Outcome::Done);
    for (int i = 0; i < 100 && w.window.leakState.leakCountOf("P2") < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w.watch.poll();
    }
    std::vector<std::string> expected;
    for (const std::string& id : inFile)
        expected.push_back(id + "_P2");
    const auto ids = [](const std::vector<std::shared_ptr<Leak>>& leaks) {
        std::vector<std::string> out;
        for (const auto& leak : leaks)
            out.push_back(leak->id);
        return out;
    };
    EXPECT_EQ(ids(w.window.leakState.leaksOfProject("P2")), expected);
    EXPECT_EQ(ids(w.other->states.leakState.leaksOfProject("P2")), expected);
    Workstation restarted(w.dir.server());
    EXPECT_EQ(ids(restarted.states.leakState.leaksOfProject("P2")), expected);
}

// The window's connection is cut (a server restart, the network): the watch says so, tries again
// until the server answers, listens again and reads the lists anew, so a change made meanwhile
// shows and later ones are heard again.
TEST(ServerData, WatchComesBackAfterTheConnectionIsLost)
{
    SERVER_ONLY();
    WatchedWindow w;
    AppStates& window = w.window;
    Workstation& other = *w.other;
    int linkChanges = 0;
    QObject::connect(&window.serverLink, &Notifier::changed, [&] { ++linkChanges; });
    // Runs the window's event loop until `done` holds (at most 20 s).
    const auto until = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };

    const Json pid = window.data.db().database().query("SELECT pg_backend_pid() AS pid")[0]["pid"];
    testing::internal::CaptureStdout();
    other.data.db().database().query("SELECT pg_terminate_backend(?::int)", { pid });
    EXPECT_TRUE(until([&] { return window.serverLink.reconnecting(); })) << "the loss was not noticed";
    ScriptedDialogs dialogs;
    ASSERT_EQ(
        saveLeak(other.states.leakState, dialogs, en, other.states.leakState.findLeakByID("L1"), "Hall 9", "G", "N"),
        Outcome::Done);
    EXPECT_TRUE(until([&] { return !window.serverLink.reconnecting(); })) << "never came back";
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linkChanges, 2);
    EXPECT_NE(log.find("the connection to the database server was lost"), std::string::npos) << log;
    EXPECT_EQ(window.leakState.findLeakByID("L1")->location, "Hall 9") << "what was written meanwhile is read";

    ASSERT_EQ(
        saveLeak(other.states.leakState, dialogs, en, other.states.leakState.findLeakByID("L1"), "Hall 10", "G", "N"),
        Outcome::Done);
    EXPECT_TRUE(until([&] { return window.leakState.findLeakByID("L1")->location == "Hall 10"; }))
        << "later changes are heard again";
}

// A local database moves to an empty server database whole: records in their order, repairs and
// media; a second move into the same database is refused and changes nothing.
TEST(ServerData, MigrateToCopiesEverythingIntoAnEmptyDatabase)
{
    SERVER_ONLY();
    QTemporaryDir local;
    {
        AppData data(local.path(), QString());
        AppStates states(data);
        states.loadAll();
        ExportFolder source;
        for (const char* id : { "L2", "L1", "L3" })
            source.addLeak(id);
        source.write();
        ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
        ASSERT_EQ(data.db().database().engine(), Database::Engine::SQLite);
        writeContent(data.storage().getLogoPath(), "logo");
        // The field page's rows: a paired phone and one pairing link, a change and a repair photo
        // it sent (the row only; its file would be one more medium), the team's public address.
        FieldDevice phone;
        phone.id = "D1";
        phone.name = "Crew phone";
        phone.role = "repair";
        phone.csrf_hash = "C1";
        phone.created_at = "1752432078";
        Table<FieldDevice>(data.db()).create(phone);
        FieldPairing pairing;
        pairing.id = "K1";
        pairing.name = "Tablet";
        pairing.role = "view";
        pairing.created_at = "1752432078";
        Table<FieldPairing>(data.db()).create(pairing);
        FieldChange change;
        change.id = "X1";
        change.device_id = "D1";
        change.leak_id = "L1_P1";
        change.changed_at = "1752432078";
        Table<FieldChange>(data.db()).create(change);
        FieldPhoto photo;
        photo.id = "up-1";
        photo.project_id = "P1";
        photo.leak_id = "L1_P1";
        photo.slot = 1;
        photo.path = "repairs/L1_P1_r1.jpg";
        photo.created_at = "1752432078";
        photo.device_id = "D1";
        Table<FieldPhoto>(data.db()).create(photo);
        Table<AppSetting>(data.db()).create(AppSetting { AppSetting::kFieldPublicUrl, "https://quor.example:8443" });
    }
    TestServer::Database target;
    const QString url = QString::fromStdString(target.conninfo());
    const QuorRun moved = quor({ "--data-dir", local.path(), "migrate-to", url });
    EXPECT_EQ(moved.code, 0) << moved.err.toStdString();
    EXPECT_TRUE(moved.out.startsWith("Moved to postgresql://")) << moved.out.toStdString();
    EXPECT_TRUE(moved.out.contains(": 1 projects, 3 leaks, 0 customers, 0 repairs, 13 media files"))
        << moved.out.toStdString();

    AppData file(local.path(), QString());
    Workstation server(url);
    const auto fileLeaks = Table<Leak>(file.db()).getAll();
    const auto serverLeaks = server.states.leakState.leakList();
    ASSERT_EQ(serverLeaks.size(), fileLeaks.size());
    for (std::size_t i = 0; i < fileLeaks.size(); ++i)
        EXPECT_EQ(serverLeaks[i]->toJson(), fileLeaks[i]->toJson()) << "in the same order, with the same values";
    // Every table's rows, the field page's among them, as the file has them.
    for (const char* table : { "project", "leak", "leak_repair", "field_device", "field_pairing", "field_change",
             "field_photo", "app_setting" }) {
        const std::string count = std::string("SELECT count(*) AS n FROM ") + table;
        EXPECT_EQ(server.data.db().database().query(count).at(0)["n"], file.db().database().query(count).at(0)["n"])
            << table;
    }
    for (const char* table : { "field_device", "field_pairing", "field_change", "field_photo", "app_setting" })
        EXPECT_EQ(server.data.db().database().query(std::string("SELECT count(*) AS n FROM ") + table).at(0)["n"], 1)
            << table;
    EXPECT_EQ(Table<FieldPhoto>(server.data.db()).getById("up-1")->toJson(),
        Table<FieldPhoto>(file.db()).getById("up-1")->toJson());
    EXPECT_EQ(Table<FieldDevice>(server.data.db()).getById("D1")->toJson(),
        Table<FieldDevice>(file.db()).getById("D1")->toJson())
        << "the phone's token works against the server";
    EXPECT_EQ(
        Table<AppSetting>(server.data.db()).getById(AppSetting::kFieldPublicUrl)->value, "https://quor.example:8443");
    mirrorProjectMedia(server.states, "P1");
    EXPECT_EQ(treeOf(server.folder.path() + "/quor/storage/P1"), treeOf(local.path() + "/quor/storage/P1"));
    EXPECT_EQ(contentOf(server.data.storage().getLogoPath()), "logo");

    const QuorRun again = quor({ "--data-dir", local.path(), "migrate-to", url });
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("already holds data (table project); moving in needs an empty one"))
        << again.err.toStdString();
    EXPECT_EQ(Table<Leak>(server.data.db()).getAll().size(), 3u);
}

// A workstation with projects of its own that chooses a server holding nothing is offered to move
// them there ("Not now" the default, which only chooses); once moved, or where the server holds
// data already, nothing is offered. A move that fails stores nothing and keeps the earlier choice.
TEST(ServerData, ChoosingAnEmptyServerOffersToMoveTheProjectsIn)
{
    SERVER_ONLY();
    const AppLocalizationsEn t;
    const auto withSurvey = [](const QString& folder, const char* projectId) {
        AppData data(folder, QString());
        AppStates states(data);
        states.loadAll();
        ExportFolder source(projectId);
        for (const char* id : { "L1", "L2", "L3" })
            source.addLeak(id);
        source.write();
        ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
    };
    TestServer::Database server;
    const QString url = QString::fromStdString(server.conninfo());
    const QString question = "message|Database|" + t.moveProjectsQuestion().arg(1) + "|Move projects,Not now";
    const QString nextStart = "message|Database|QUOR uses postgresql://";

    // Not now: chosen, nothing moved.
    QTemporaryDir first;
    withSurvey(first.path(), "P1");
    {
        AppData data(first.path(), QString());
        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { "Not now" };
        EXPECT_EQ(chooseDatabase(data, dialogs, t, url), Outcome::Done);
        ASSERT_EQ(dialogs.events.size(), 2) << dialogs.events.join("\n").toStdString();
        EXPECT_EQ(dialogs.events[0], question);
        EXPECT_EQ(dialogs.defaultButtons.value(0), "Not now");
        EXPECT_TRUE(dialogs.events[1].startsWith(nextStart)) << dialogs.events[1].toStdString();
        EXPECT_EQ(data.storedServer(), url);
        EXPECT_TRUE(holdsNoData(url.toStdString()));
        data.storeServer(QString());
    }

    // A project whose id would lead out of its media folder fails the move after its rows went in:
    // none of them is kept (they were committed once).
    QTemporaryDir broken;
    withSurvey(broken.path(), "P9");
    {
        AppData data(broken.path(), QString());
        data.db().database().run("UPDATE project SET id = '../P9'", {});
        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { "Move projects" };
        EXPECT_EQ(chooseDatabase(data, dialogs, t, url), Outcome::Failed);
        ASSERT_EQ(dialogs.events.size(), 4) << dialogs.events.join("\n").toStdString();
        EXPECT_EQ(dialogs.events[1], "progress|" + t.movingProjects());
        EXPECT_EQ(dialogs.events[2], "progress end");
        EXPECT_TRUE(dialogs.events[3].startsWith("message|Database|Moving the projects failed and nothing was stored"))
            << dialogs.events[3].toStdString();
        EXPECT_EQ(data.storedServer(), "");
        EXPECT_TRUE(holdsNoData(url.toStdString()));
    }

    // Moved: the server holds the survey with its media, the choice is made.
    {
        AppData data(first.path(), QString());
        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { "Move projects" };
        EXPECT_EQ(chooseDatabase(data, dialogs, t, url), Outcome::Done);
        ASSERT_EQ(dialogs.events.size(), 5) << dialogs.events.join("\n").toStdString();
        EXPECT_EQ(dialogs.events[0], question);
        EXPECT_EQ(dialogs.events.mid(1, 2), (QStringList { "progress|" + t.movingProjects(), "progress end" }));
        EXPECT_EQ(
            dialogs.events[3], "message|Database|1 projects with 3 leaks and 12 media files are on the server now.|Ok");
        EXPECT_TRUE(dialogs.events[4].startsWith(nextStart)) << dialogs.events[4].toStdString();
        EXPECT_EQ(data.storedServer(), url);
    }
    Workstation other(url);
    EXPECT_EQ(other.states.leakState.leaksOfProject("P1").size(), 3u);
    EXPECT_FALSE(holdsNoData(url.toStdString()));

    // Another workstation with a survey of its own: the server holds data, nothing is offered.
    QTemporaryDir second;
    withSurvey(second.path(), "P2");
    AppData data(second.path(), QString());
    ScriptedDialogs dialogs;
    EXPECT_EQ(chooseDatabase(data, dialogs, t, url), Outcome::Done);
    ASSERT_EQ(dialogs.events.size(), 1) << dialogs.events.join("\n").toStdString();
    EXPECT_TRUE(dialogs.events[0].startsWith(nextStart));
}

// The README's least-privilege role: a workstation that may only read and write rows imports,
// saves and deletes; it cannot change the tables.
TEST(ServerData, WorkstationsNeedNoMoreThanRowRights)
{
    SERVER_ONLY();
    std::string role;
    {
        TempDataDir dir;
        dir.database(); // the tables, made by their owner
        role = "user_" + dir.server().section("dbname=", -1).toStdString();
        TestServer::admin("CREATE ROLE " + role + " LOGIN");
        for (const std::string& grant :
            { std::string("REVOKE ALL ON SCHEMA public FROM PUBLIC"), "GRANT USAGE ON SCHEMA public TO " + role,
                "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role,
                "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role })
            dir.database().exec(grant);

        dir.database().exec("REVOKE INSERT, UPDATE, DELETE ON quor_schema FROM " + role);

        Workstation user(dir.server() + " user=" + QString::fromStdString(role));
        ExportFolder source;
        source.addLeak("L1");
        source.write();
        ASSERT_EQ(importFolder(user.states, source.path()).outcome, Outcome::Done);
        ScriptedDialogs dialogs;
        EXPECT_EQ(
            saveLeak(user.states.leakState, dialogs, en, user.states.leakState.findLeakByID("L1_P1"), "Hall", "G", "N"),
            Outcome::Done);
        EXPECT_THROW(user.data.db().database().exec("CREATE TABLE intruder(id TEXT)"), DatabaseError);
        EXPECT_THROW(user.data.db().database().exec("UPDATE quor_schema SET version = 99"), DatabaseError)
            << "the schema's version is the owner's";
        EXPECT_EQ(dir.stored<Leak>().size(), 1u);
    }
    TestServer::admin("DROP ROLE " + role);
}

// Two processes import different projects into one database at once; both arrive whole.
TEST(ServerProcesses, ImportsOfDifferentProjectsAtOnce)
{
    SERVER_ONLY();
    TempDataDir dir;
    dir.database(); // the schema, made once before both start
    std::vector<std::unique_ptr<ExportFolder>> sources;
    for (const char* project : { "PA", "PB" }) {
        sources.push_back(std::make_unique<ExportFolder>(project));
        for (int i = 0; i < 40; ++i)
            sources.back()->addLeak(std::string(project) + "-" + std::to_string(i));
        sources.back()->write();
    }
    QTemporaryDir other;
    QProcess a;
    QProcess b;
    a.setProcessEnvironment(quorEnvironment({ "--data-dir", dir.documents() }));
    b.setProcessEnvironment(quorEnvironment({ "--data-dir", dir.documents() }));
    a.start(QUOR_BINARY, { "--data-dir", dir.documents(), "import", sources[0]->path() });
    b.start(QUOR_BINARY, { "--data-dir", other.path(), "--database", dir.server(), "import", sources[1]->path() });
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    EXPECT_EQ(dir.stored<Project>().size(), 2u);
    EXPECT_EQ(dir.stored<Leak>().size(), 80u);
    EXPECT_EQ(dir.database().query("SELECT count(*) AS n FROM quor_media")[0]["n"], 320);
}

// The connection is lost in the middle of an import: the command says so, nothing of it is
// stored, and a second run completes.
TEST(ServerProcesses, ConnectionLostMidImportStoresNothingAndARerunCompletes)
{
    SERVER_ONLY();
    TempDataDir dir;
    dir.database();
    ExportFolder source("PX");
    for (int i = 0; i < 400; ++i)
        source.addLeak("X" + std::to_string(i));
    source.write();
    // Slow enough to be caught in the middle: every leak waits a little on the server.
    dir.database().exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM pg_sleep(0.01); "
                        "RETURN NEW; END$$");
    dir.database().exec("CREATE TRIGGER slow BEFORE INSERT ON leak FOR EACH ROW EXECUTE FUNCTION slow()");

    QProcess import;
    import.setProcessEnvironment(quorEnvironment({ "--data-dir", dir.documents() }));
    import.start(QUOR_BINARY, { "--data-dir", dir.documents(), "import", source.path() });
    ASSERT_TRUE(import.waitForStarted());
    // Cut the import's connection once it is writing leaks.
    bool cut = false;
    for (int i = 0; i < 600 && !cut; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto rows = dir.database().query("SELECT pg_terminate_backend(pid) AS cut FROM pg_stat_activity WHERE "
                                               "datname = current_database() AND pid <> pg_backend_pid() AND query "
                                               "LIKE 'INSERT INTO leak%'");
        cut = !rows.empty();
    }
    ASSERT_TRUE(cut) << "the import was never seen writing";
    ASSERT_TRUE(import.waitForFinished(60000));
    const QString err = QString::fromUtf8(import.readAllStandardError());
    EXPECT_EQ(import.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("lost the connection to the database server postgresql://")) << err.toStdString();
    EXPECT_TRUE(dir.stored<Project>().empty());
    EXPECT_TRUE(dir.stored<Leak>().empty());

    dir.database().exec("DROP TRIGGER slow ON leak");
    const QuorRun again = quor({ "--data-dir", dir.documents(), "import", source.path() });
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(dir.stored<Leak>().size(), 400u);
}

namespace {

// Waits until another connection waits for a project held here (at most 30 s).
bool anotherWaits(Database& db)
{
    for (int i = 0; i < 1500; ++i) {
        if (db.query("SELECT count(*) AS n FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")[0]["n"] != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A command of `quor` on the test server's data, started and left running.
std::unique_ptr<QProcess> startQuor(TempDataDir& dir, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    const QStringList all = QStringList { "--data-dir", dir.documents() } + args;
    p->setProcessEnvironment(quorEnvironment(all));
    p->start(QUOR_BINARY, all);
    p->waitForStarted();
    return p;
}

// P1 with the leaks L1 to L3, imported.
void importThreeLeaks(TempDataDir& dir)
{
    AppStates states(dir.data());
    states.loadAll();
    ExportFolder source;
    for (const char* id : { "L1", "L2", "L3" })
        source.addLeak(id);
    source.write();
    ASSERT_EQ(importFolder(states, source.path()).outcome, Outcome::Done);
}

} // namespace

// Another workstation's import of a project is still running (here: this test's transaction
// holds the project and has added two leaks and a repair): a deletion of the project waits for
// it and then takes everything with it, the leaks it never read included; a settings save waits
// and converts those leaks too; an import waits for a settings save and brings its leaks onto
// the saved settings.
TEST(ServerProcesses, CommandsOnOneProjectWaitForEachOther)
{
    SERVER_ONLY();
    struct Case {
        const char* name;
        QStringList command;
    } cases[] = {
        { "delete", { "delete", "P1", "--yes" } },
        { "set-project", { "set-project", "P1", "--cost", "50" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        importThreeLeaks(dir);
        Database& db = dir.database();
        db.begin();
        db.lockProject("P1", false);
        for (const char* id : { "L4_P1", "L5_P1" })
            Table<Leak>(dir.db()).create(*makeLeak(id, "P1"));
        LeakRepair repair;
        repair.id = "L4_P1";
        repair.project_id = "P1";
        repair.status = "assigned";
        repair.update_at = "1752432078";
        Table<LeakRepair>(dir.db()).create(repair);
        const auto command = startQuor(dir, c.command);
        ASSERT_TRUE(anotherWaits(db)) << "the command did not wait for the project";
        db.commit();
        ASSERT_TRUE(command->waitForFinished(60000));
        EXPECT_EQ(command->exitCode(), 0) << command->readAllStandardError().toStdString();
        const auto leaks = dir.stored<Leak>();
        if (QString(c.name) == "delete") {
            EXPECT_TRUE(leaks.empty()) << leaks.size() << " leaks left without their project";
            EXPECT_TRUE(dir.stored<LeakRepair>().empty()) << "the repair went with its leak";
            EXPECT_TRUE(dir.stored<Project>().empty());
        } else {
            ASSERT_EQ(leaks.size(), 5u);
            for (const auto& leak : leaks) {
                EXPECT_EQ(leak->cost_per_unit, 50.0) << leak->id;
                EXPECT_DOUBLE_EQ(leak->calculate_costs, Utils::calculateCost("l/min", 10, 8760, 50)) << leak->id;
            }
        }
    }

    // The other way round: the settings are saved (held here) while an import waits.
    TempDataDir dir;
    importThreeLeaks(dir);
    Database& db = dir.database();
    db.begin();
    db.lockProject("P1", false);
    auto project = Table<Project>(dir.db()).getById("P1");
    project->cost_per_unit = 60;
    project->update_at = "1900000000";
    Table<Project>(dir.db()).update(*project);
    ExportFolder later;
    later.addLeak("L7");
    later.write();
    const auto import = startQuor(dir, { "import", later.path() });
    ASSERT_TRUE(anotherWaits(db)) << "the import did not wait for the project";
    db.commit();
    ASSERT_TRUE(import->waitForFinished(60000));
    EXPECT_EQ(import->exitCode(), 0) << import->readAllStandardError().toStdString();
    const auto added = Table<Leak>(dir.db()).getById("L7_P1");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->cost_per_unit, 60.0) << "on the project's settings as saved";
    EXPECT_DOUBLE_EQ(added->calculate_costs, Utils::calculateCost("l/min", 10, 8760, 60));
}

// Once connected, a server that stops answering does not hold a command for ever: TCP keepalives
// and a time-out for unacknowledged data give up a vanished server, a statement limit one that
// does not finish, with a message that says how to allow longer. The setting's own values win.
TEST(ServerData, TimeLimitsHoldUnlessTheSettingGivesItsOwn)
{
    SERVER_ONLY();
    const TestServer::Database data;
    const auto used = [](PgDatabase& db, const std::string& keyword) {
        std::string value;
        PQconninfoOption* options = PQconninfo(db.handle());
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (keyword == o->keyword && o->val)
                value = o->val;
        }
        PQconninfoFree(options);
        return value;
    };
    struct Case {
        const char* name;
        std::string extra;
        std::string idle;
        std::string userTimeout;
        std::string statementTimeout;
    } cases[] = {
        { "defaults", "", "30", "60000", "10min" },
        { "the setting's own", " keepalives_idle=5 tcp_user_timeout=1000 options='-c statement_timeout=1s'", "5",
            "1000", "1s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto db = PgDatabase::connect(data.conninfo() + c.extra);
        EXPECT_EQ(used(*db, "keepalives"), "1");
        EXPECT_EQ(used(*db, "keepalives_idle"), c.idle);
        EXPECT_EQ(used(*db, "keepalives_count"), "3");
        EXPECT_EQ(used(*db, "tcp_user_timeout"), c.userTimeout);
        EXPECT_EQ(db->query("SHOW statement_timeout")[0]["statement_timeout"], c.statementTimeout);
    }

    const auto db = PgDatabase::connect(data.conninfo() + " options='-c statement_timeout=200ms'");
    try {
        db->query("SELECT pg_sleep(5)");
        FAIL() << "not cancelled";
    } catch (const DatabaseError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("did not finish a statement within its time limit"), std::string::npos) << message;
        EXPECT_NE(message.find("options='-c statement_timeout=30min'"), std::string::npos) << message;
    }
    EXPECT_EQ(db->query("SELECT 1 AS one")[0]["one"], 1) << "the connection serves on";
}

// Four workstations starting at once on an empty database make its tables once: none of them
// fails on a table another made meanwhile.
TEST(ServerData, WorkstationsStartingAtOnceMakeTheTablesOnce)
{
    SERVER_ONLY();
    const TestServer::Database empty;
    std::vector<std::string> errors(4);
    std::vector<std::thread> starts;
    for (std::size_t i = 0; i < errors.size(); ++i)
        starts.emplace_back([&, i] {
            try {
                const auto db = PgDatabase::connect(empty.conninfo());
                Schema::prepare(*db);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (std::thread& t : starts)
        t.join();
    EXPECT_EQ(errors, std::vector<std::string>(4));
    const auto db = PgDatabase::connect(empty.conninfo());
    EXPECT_EQ(Schema::version(*db), Schema::kVersion);
}

// Two workstations import surveys whose leaks have alike long ids at the same moment: the second
// to write waits for the first's commit and then finds the ids taken. It tries once more on the
// lists as committed, where its leaks get ids of their own; both surveys are whole.
TEST(ServerProcesses, ImportsOfAlikeLeakIdsAtOnceBothComplete)
{
    SERVER_ONLY();
    TempDataDir dir;
    importThreeLeaks(dir);
    const std::string longId = "COMPRESSOR-HALL-7";
    // The other workstation's import, not committed yet.
    Database& db = dir.database();
    db.begin();
    Table<Project>(dir.db()).create(*makeProject("PA"));
    Table<Leak>(dir.db()).create(*makeLeak(longId, "PA"));
    ExportFolder source("PB");
    source.addLeak(longId);
    source.write();
    const auto import = startQuor(dir, { "import", source.path() });
    bool waits = false;
    for (int i = 0; i < 1500 && !waits; ++i) {
        waits = db.query("SELECT count(*) AS n FROM pg_locks WHERE locktype = 'transactionid' AND NOT granted")[0]["n"]
            != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(waits) << "the import did not wait for the other's leak";
    db.commit();
    ASSERT_TRUE(import->waitForFinished(60000));
    EXPECT_EQ(import->exitCode(), 0) << import->readAllStandardError().toStdString();
    std::map<std::string, std::string> owners;
    for (const auto& leak : dir.stored<Leak>())
        owners[leak->id] = leak->project_id;
    EXPECT_EQ(owners[longId], "PA");
    EXPECT_EQ(owners[longId + "_PB"], "PB");
    EXPECT_EQ(owners.size(), 5u);
}

// A repair of a leak that another workstation deleted is refused with its message; nothing of it
// is stored.
TEST(ServerData, RepairOfALeakDeletedElsewhereIsRefused)
{
    SERVER_ONLY();
    TempDataDir dir;
    importThreeLeaks(dir);
    AppStates states(dir.data());
    states.loadAll();
    const auto leak = states.leakState.findLeakByID("L1_P1");
    ASSERT_TRUE(leak);

    Workstation other(dir.server());
    ScriptedDialogs yes;
    yes.buttonAnswers = { "yes" };
    ASSERT_EQ(deleteProject(other.states, yes, en, other.states.projectState.findProjectByID("P1")), Outcome::Done);

    ScriptedDialogs dialogs;
    RepairForm form = repairFormOf(nullptr);
    form[fieldIndex(RepairField::Status)] = "assigned";
    testing::internal::CaptureStdout();
    const SaveRepairResult result = saveRepair(states, dialogs, en, *leak, form);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(dialogs.messages(),
        QStringList { "message|Save repair error|exception: the leak \"L1_P1\" is no longer "
                      "stored: another workstation deleted it|Ok" });
    EXPECT_TRUE(dir.stored<LeakRepair>().empty());
    EXPECT_TRUE(dir.stored<RepairEvent>().empty());
}

// The project settings: a field another workstation changed too is refused, naming it; a field
// only the other changed keeps its value, one only this screen changed is stored.
TEST(ServerData, SettingsEditOverAColleaguesChangeIsRefused)
{
    SERVER_ONLY();
    struct Case {
        const char* name;
        SettingsField typed;
        const char* text;
        Outcome outcome;
        const char* storedName;
        const char* storedNote;
    } cases[] = {
        { "same field", SettingsField::Name, "Werk Süd", Outcome::Failed, "Werk Nord", "" },
        { "other field", SettingsField::Note, "Halle 4 offen", Outcome::Done, "Werk Nord", "Halle 4 offen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        AppStates mine(dir.data());
        Table<Project>(dir.db()).create(*makeProject("P1"));
        mine.loadAll();
        ProjectDetailState detail = openProjectDetail(mine, "P1");
        const auto project = mine.projectState.findProjectByID("P1");
        SettingsForm form = settingsFormOf(*project);
        FormStarts<kSettingsFieldCount> began;
        began[fieldIndex(c.typed)] = form[fieldIndex(c.typed)];
        form[fieldIndex(c.typed)] = c.text;

        Workstation other(dir.server());
        ProjectDetailState theirDetail = openProjectDetail(other.states, "P1");
        SettingsForm theirs = settingsFormOf(*other.states.projectState.findProjectByID("P1"));
        theirs[fieldIndex(SettingsField::Name)] = "Werk Nord";
        theirs[fieldIndex(SettingsField::Hours)] = "4000";
        ScriptedDialogs quiet;
        ASSERT_EQ(saveProjectSettings(
                      other.states, quiet, en, theirDetail, other.states.projectState.findProjectByID("P1"), {}, theirs)
                      .outcome,
            Outcome::Done);
        mine.projectState.refreshRows({ "P1" }); // the live update

        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { "Reload" };
        testing::internal::CaptureStdout();
        const auto result = saveProjectSettings(mine, dialogs, en, detail, project, {}, form, &began);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reloaded, c.outcome == Outcome::Failed);
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(dialogs.events,
                QStringList { "message|Changed on another workstation|"
                    + en.changedElsewhere().arg("Project Plant", en.projectName()) + "|Reload,Cancel" });
        }
        const auto row = dir.stored<Project>().at(0);
        EXPECT_EQ(row->name, c.storedName);
        EXPECT_EQ(row->note, c.storedNote);
        EXPECT_EQ(row->operating_hour_per_year, 4000) << "the colleague's hours stay";
    }
}

// The energy figures: a figure another workstation changed too is refused, naming it, with
// Reload; one only the other changed keeps its value.
TEST(ServerData, EnergyEditOverAColleaguesChangeIsRefused)
{
    SERVER_ONLY();
    struct Case {
        const char* name;
        EnergyField typed;
        Outcome outcome;
        double factor; // stored afterwards
        std::optional<double> price;
    } cases[] = {
        { "same figure", EnergyField::EmissionFactor, Outcome::Failed, 0.55, std::nullopt },
        { "other figure", EnergyField::Price, Outcome::Done, 0.55, 0.3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        importThreeLeaks(dir);
        AppStates mine(dir.data());
        mine.loadAll();
        ScriptedDialogs quiet;
        EnergyForm form = energyFormOf(mine.energyState.energyOf("P1"), true);
        ASSERT_EQ(saveEnergy(mine, quiet, en, "P1", form, true, true).outcome, Outcome::Done);
        FormStarts<kEnergyFieldCount> began;
        began[fieldIndex(c.typed)] = form[fieldIndex(c.typed)];
        form[fieldIndex(c.typed)] = c.typed == EnergyField::Price ? "0.3" : "0.2";

        Workstation other(dir.server());
        EnergyForm theirs = energyFormOf(other.states.energyState.energyOf("P1"), true);
        theirs[fieldIndex(EnergyField::EmissionFactor)] = "0.55";
        ASSERT_EQ(saveEnergy(other.states, quiet, en, "P1", theirs, true, true).outcome, Outcome::Done);
        mine.energyState.refreshRows({ "P1" }); // the live update

        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { "Reload" };
        testing::internal::CaptureStdout();
        const auto result = saveEnergy(mine, dialogs, en, "P1", form, true, true, &began);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.reloaded, c.outcome == Outcome::Failed);
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(dialogs.events,
                QStringList { "message|Changed on another workstation|"
                    + en.changedElsewhere().arg(en.energyHeading(), en.emissionFactor()) + "|Reload,Cancel" });
        }
        const auto row = dir.stored<ProjectEnergy>().at(0);
        EXPECT_EQ(row->emission_factor, c.factor);
        EXPECT_EQ(row->energy_price, c.price);
        EXPECT_EQ(mine.energyState.energyOf("P1").emission_factor, c.factor);
    }
}

// The repair row too: a field another workstation changed meanwhile is refused, naming it, with
// Reload; a field only one of them changed merges, and the history row tells the stored status.
TEST(ServerData, RepairEditOverAColleaguesChangeIsRefused)
{
    SERVER_ONLY();
    struct Case {
        const char* name;
        RepairField typed;
        const char* text;
        Outcome outcome;
        const char* note; // stored afterwards
        const char* assignee;
    } cases[] = {
        { "same field", RepairField::Note, "valve swapped", Outcome::Failed, "seal ordered", "" },
        { "other field", RepairField::Assignee, "Jens", Outcome::Done, "seal ordered", "Jens" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        importThreeLeaks(dir);
        AppStates mine(dir.data());
        mine.loadAll();
        const auto leak = mine.leakState.findLeakByID("L1_P1");
        ScriptedDialogs quiet;
        RepairForm form = repairFormOf(nullptr);
        form[fieldIndex(RepairField::Status)] = "assigned";
        testing::internal::CaptureStdout();
        ASSERT_EQ(saveRepair(mine, quiet, en, *leak, form).outcome, Outcome::Done);
        ProjectDetailState detail = openProjectDetail(mine, "P1");
        auto& edit = detail.repairEdits["L1_P1"];
        edit.began[fieldIndex(c.typed)] = "";
        edit.typed[fieldIndex(c.typed)] = c.text;

        Workstation other(dir.server());
        RepairForm theirs = repairFormOf(other.states.repairState.findRepairByLeakID("L1_P1").get());
        theirs[fieldIndex(RepairField::Status)] = "repaired";
        theirs[fieldIndex(RepairField::Note)] = "seal ordered";
        ASSERT_EQ(saveRepair(other.states, quiet, en, *other.states.leakState.findLeakByID("L1_P1"), theirs).outcome,
            Outcome::Done);
        mine.repairState.refreshRows({ "L1_P1" }); // the live update

        ScriptedDialogs dialogs;
        dialogs.buttonAnswers = { "Reload" };
        EXPECT_EQ(saveRepairRow(mine, dialogs, en, detail, *leak).outcome, c.outcome);
        testing::internal::GetCapturedStdout();
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(dialogs.events,
                QStringList { "message|Changed on another workstation|"
                    + en.changedElsewhere().arg("Leak T-L1", en.repairNote()) + "|Reload,Cancel" });
        }
        EXPECT_FALSE(detail.repairEdits.count("L1_P1")) << "saved or reloaded: the row shows the stored repair";
        const auto row = dir.stored<LeakRepair>().at(0);
        EXPECT_EQ(row->status, "repaired") << "the colleague's status stays";
        EXPECT_EQ(row->note, c.note);
        EXPECT_EQ(row->assignee, c.assignee);
        EXPECT_EQ(mine.repairState.findRepairByLeakID("L1_P1")->assignee, c.assignee);
        const auto history = dir.stored<RepairEvent>();
        EXPECT_EQ(history.back()->status, "repaired");
    }
}

// A server that takes the connection but never answers: a command tries it once, says so once
// and ends after one time-out, not after one per table.
TEST(ServerProcesses, SilentServerIsTriedOncePerCommand)
{
    SERVER_ONLY();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const QString server = QString("host=127.0.0.1 port=%1 dbname=quor").arg(ntohs(address.sin_port));
    QTemporaryDir folder;
    ExportFolder source;
    source.addLeak("L1");
    source.write();
    for (const QStringList& command : { QStringList { "import", source.path() },
             QStringList { "delete", "P1", "--yes" }, QStringList { "show", "P1" } }) {
        SCOPED_TRACE(command.first().toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGCONNECT_TIMEOUT", "2");
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(QUOR_BINARY, QStringList { "--data-dir", folder.path(), "--database", server } + command);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_LT(clock.elapsed(), 7000) << "one time-out of 2 s, not one per table";
        EXPECT_TRUE(err.contains("timeout expired")) << err.toStdString();
    }
    ::close(listener);
}
