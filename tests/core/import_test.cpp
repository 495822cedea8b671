#include <gtest/gtest.h>

#include "run_quor.h"

#include "commands/import_project.h"
#include "commands/project_settings.h"
#include "export_folder.h"
#include "l10n/app_localizations.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "temp_data_dir.h"
#include "utils/units.h"

namespace {

const AppLocalizationsEn en;
const AppLocalizationsDe de;

const QString kDone = "message|Import Project|Done !|Ok";

// A fresh data folder with loaded state holders, and an import that records what it showed.
class ImportSession {
public:
    ImportSession()
    {
        states.loadAll();
        QObject::connect(&states.leakState, &Notifier::changed, [this] { ++leakNotifications; });
        QObject::connect(&states.projectState, &Notifier::changed, [this] { ++projectNotifications; });
    }

    struct Run {
        bool done;
        QStringList events;
        std::string out; // standard output
        Outcome outcome;
    };

    Run import(const std::optional<QString>& folder, const AppLocalizations& l10n = en)
    {
        ScriptedDialogs dialogs;
        dialogs.folderAnswers.push_back(folder);
        testing::internal::CaptureStdout();
        const Outcome outcome = runImportProject(states, dialogs, l10n);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(dialogs.openProgress(), 0);
        EXPECT_FALSE(dir.database().inTransaction()) << "the batch is committed when the command ends";
        return { outcome == Outcome::Done, dialogs.events, out, outcome };
    }

    QString media(const QString& relative) const { return dir.appFolder() + "/storage/P1/" + relative; }

    TempDataDir dir;
    AppStates states { dir.data() };
    int leakNotifications = 0;
    int projectNotifications = 0;
};

// The dialogs of an import that ends with `message`.
QStringList framed(const QString& message)
{
    return { "progress|Import Project ...", "folder", message, "progress end" };
}

QString failure(const QString& error)
{
    return "message|Import Project error|exception :" + error + "|Ok";
}

std::int64_t databaseChanges(TempDataDir& dir)
{
    return dir.database().totalChanges();
}

class Import : public ::testing::Test, public ImportSession { };

} // namespace

TEST_F(Import, StoresProjectAndLeaksWithTheProjectsUnitsAndCopiesTheirMedia)
{
    ExportFolder folder;
    Json& first = folder.addLeak("L1");
    first["distance"] = 12.5;
    Json& twice = folder.addLeak("ABCDEFGHIJ");       // 10 characters: made unique with the project id
    twice["image2_url"] = "images//ABCDEFGHIJ_1.jpg"; // the first photo again, spelt differently
    folder.addLeak("ABCDEFGHIJK");                    // 11 characters: kept
    folder.addLeak("泄漏泄漏泄漏泄漏泄漏");           // 10 characters in 30 bytes
    Json& foreign = folder.addLeak("F1");
    foreign["project_id"] = "OTHER"; // listed under its own project, media under the file's project
    folder.write();

    const auto run = import(folder.path());

    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_EQ(storedLeakIds(dir),
        (std::vector<std::string> { "L1_P1", "ABCDEFGHIJ_P1", "ABCDEFGHIJK", "泄漏泄漏泄漏泄漏泄漏_P1", "F1_OTHER" }));
    EXPECT_EQ(dir.stored<Project>().size(), 1u);
    EXPECT_EQ(states.leakState.leakCountOf("P1"), 4);
    EXPECT_EQ(states.leakState.leakCountOf("OTHER"), 1);
    EXPECT_EQ(leakNotifications, 1);
    EXPECT_EQ(projectNotifications, 1);

    const auto stored = states.leakState.findLeakByID("L1_P1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->distance, 12.5) << "a leak that states no unit is in the project's";
    EXPECT_EQ(stored->distance_unit, "cm");
    EXPECT_EQ(stored->pressure_unit, "bar");
    EXPECT_EQ(stored->flow_unit, "l/min");
    EXPECT_EQ(stored->volume_unit, "1000m3");
    EXPECT_EQ(stored->currency_unit, "EUR");
    EXPECT_EQ(stored->cost_per_unit, 25.0);
    EXPECT_EQ(stored->operating_hour_per_year, 8760);
    EXPECT_EQ(stored->image1_url, "images/L1_1.jpg") << "urls are kept as in the export";

    for (const char* url : { "images/L1_1.jpg", "images/L1_2.jpg", "voices/L1_1.wav", "voices/L1_2.wav",
             "images/F1_1.jpg", "voices/ABCDEFGHIJK_2.wav" })
        EXPECT_EQ(contentOf(media(url)), url);
    EXPECT_EQ(contentOf(media("images/ABCDEFGHIJ_1.jpg")), "images//ABCDEFGHIJ_1.jpg");
}

// A leak that states a unit of its own was measured in it: the value is converted into the
// project's unit by the settings' own factors; a unit that cannot be converted refuses the file
// before anything is stored.
TEST_F(Import, LeakInAUnitOfItsOwnIsConvertedIntoTheProjects)
{
    struct Case {
        const char* name;
        const char* key;
        const char* unit;
        const char* valueKey;
        double value;
        double stored;
    } cases[] = {
        { "distance in feet", "distance_unit", "ft", "distance", 3, 3 * 30.48 },
        { "pressure in psi", "pressure_unit", "psi", "pressure", 100, Utils::convertPressure(100, "psi", "bar") },
        { "pressure in MPa", "pressure_unit", "MPa", "pressure", 0.7, 7 },
        { "loss in cfm", "flow_unit", "cfm", "calculate_loss", 2, 2 * 28.32 },
        { "loss in m3/h", "flow_unit", "m3/h", "calculate_loss", 6, 6 * 16.67 },
        { "the project's own unit", "distance_unit", "cm", "distance", 3, 3 },
        { "an empty unit states none", "distance_unit", "", "distance", 3, 3 },
    };
    ExportFolder folder;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Json& leak = folder.addLeak("U" + std::to_string(i));
        leak[cases[i].key] = cases[i].unit;
        leak[cases[i].valueKey] = cases[i].value;
    }
    folder.addLeak("N"); // states no unit: stored as it is
    folder.write();
    ASSERT_TRUE(import(folder.path()).done);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto leak = states.leakState.findLeakByID("U" + std::to_string(i) + "_P1");
        ASSERT_TRUE(leak);
        const Json stored = leak->toJson();
        EXPECT_DOUBLE_EQ(stored[cases[i].valueKey].get<double>(), cases[i].stored);
        EXPECT_EQ(stored[cases[i].key], Json(folder.project()[cases[i].key]).get<std::string>());
    }
    const auto plain = states.leakState.findLeakByID("N_P1");
    EXPECT_EQ(plain->distance, 3);
    EXPECT_EQ(plain->calculate_loss, 10);
    EXPECT_EQ(plain->calculate_costs, 131.4) << "the detector's cost is kept";

    ImportSession other;
    ExportFolder odd("P2");
    odd.addLeak("L1");
    odd.addLeak("L2")["distance_unit"] = "mm";
    odd.write();
    const auto run = other.import(odd.path());
    EXPECT_FALSE(run.done);
    EXPECT_EQ(run.events,
        framed(failure("leaks[1].distance_unit of leak \"L2\": \"mm\" cannot be converted into the "
                       "project's \"cm\"")));
    EXPECT_TRUE(other.dir.stored<Leak>().empty());
    EXPECT_TRUE(other.dir.stored<Project>().empty());
}

TEST_F(Import, EmptyLeakListStoresTheProjectAndMakesItsMediaFolder)
{
    ExportFolder folder;
    folder.write();

    const auto run = import(folder.path());

    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_TRUE(states.projectState.findProjectByID("P1"));
    EXPECT_EQ(treeOf(dir.documents()), (QStringList { "quor", "quor/storage", "quor/storage/P1" }));
    EXPECT_EQ(leakNotifications, 1) << "the project was written";
}

TEST_F(Import, LeakWithOnlyAFirstPhotoMakesNoVoicesFolder)
{
    ExportFolder folder;
    Json& leak = folder.addLeak("L1");
    leak["image2_url"] = "";
    leak["voice1_url"] = "";
    leak["voice2_url"] = "";
    folder.write();

    EXPECT_TRUE(import(folder.path()).done);

    EXPECT_EQ(treeOf(dir.appFolder() + "/storage"), (QStringList { "P1", "P1/images", "P1/images/L1_1.jpg" }));
}

TEST_F(Import, ReimportWritesOnlyWhatIsNewer)
{
    ExportFolder folder;
    for (const char* id : { "L1", "L2", "L3" })
        folder.addLeak(id);
    folder.write();
    ASSERT_TRUE(import(folder.path()).done);
    const auto project = states.projectState.findProjectByID("P1");
    // Marks on the copies show which files a later run copies again (of the size of the files, as
    // a file of another size is copied again as not whole).
    for (const char* url : { "images/L1_1.jpg", "images/L2_1.jpg", "images/L3_1.jpg" })
        writeContent(media(url), "kept, same size");
    leakNotifications = projectNotifications = 0;

    // The same folder again: no write, no copy, no notification.
    const std::int64_t changesBefore = databaseChanges(dir);
    auto run = import(folder.path());
    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_EQ(databaseChanges(dir), changesBefore);
    EXPECT_EQ(states.projectState.findProjectByID("P1"), project);
    EXPECT_EQ(leakNotifications, 0);
    EXPECT_EQ(projectNotifications, 0);
    EXPECT_EQ(contentOf(media("images/L1_1.jpg")), "kept, same size");

    // A newer project with leaks as new as the stored ones: only the project is replaced.
    folder.project()["update_at"] = "1752432078";
    folder.project()["name"] = "Renamed";
    folder.leak(0)["tag"] = "changed without a newer stamp";
    folder.writeJson();
    run = import(folder.path());
    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_EQ(states.projectState.findProjectByID("P1")->name, "Renamed");
    EXPECT_EQ(dir.stored<Project>().at(0)->name, "Renamed");
    EXPECT_EQ(states.leakState.findLeakByID("L1_P1")->tag, "T-L1");
    EXPECT_EQ(contentOf(media("images/L1_1.jpg")), "kept, same size");
    EXPECT_EQ(leakNotifications, 1);

    // A newer second leak replaces the stored one and its new photo replaces the old copy; the
    // media of every later leak are copied again too, those before it are not.
    folder.leak(1)["update_at"] = "1752432078";
    folder.leak(1)["tag"] = "newer";
    folder.writeJson();
    folder.writeMedia("images/L2_1.jpg", "new photo");
    run = import(folder.path());
    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_EQ(states.leakState.findLeakByID("L2_P1")->tag, "newer");
    EXPECT_EQ(dir.stored<Leak>().at(1)->tag, "newer");
    EXPECT_EQ(contentOf(media("images/L1_1.jpg")), "kept, same size");
    EXPECT_EQ(contentOf(media("images/L2_1.jpg")), "new photo");
    EXPECT_EQ(contentOf(media("images/L3_1.jpg")), "images/L3_1.jpg");
    EXPECT_FALSE(QFile::exists(media("images/L2_1.jpg.quor-part")));
    EXPECT_EQ(states.leakState.leakCountOf("P1"), 3);
    EXPECT_EQ(leakNotifications, 2);
}

TEST_F(Import, StoredProjectWithATimeStampThatIsNoNumberStopsBeforeAnyWrite)
{
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    auto edited = makeProject("P1", "Edited");
    edited->update_at = "yesterday";
    states.projectState.createProject(edited);

    const auto run = import(folder.path());

    EXPECT_FALSE(run.done);
    const std::string error = "Invalid time stamp \"yesterday\" (update_at of the stored project \"P1\"): expected "
                              "whole seconds since 1970";
    EXPECT_EQ(run.events, framed(failure(QString::fromStdString(error))));
    EXPECT_EQ(run.out, "Import exception; " + error + "\n");
    EXPECT_TRUE(storedLeakIds(dir).empty());
    EXPECT_FALSE(QFile::exists(dir.appFolder() + "/storage"));
}

// After "Save" moved the project to other units, every leak of the project is in the project's
// units after an import too, whichever side's project is newer.
TEST_F(Import, LeaksFollowTheProjectsUnitsWhenTheUserChangedThem)
{
    ExportFolder folder; // l/min, EUR 25 per 1000 m3, 8760 h
    for (const char* id : { "L1", "L2" })
        folder.addLeak(id)["calculate_loss"] = 15.0;
    folder.write();
    ASSERT_TRUE(import(folder.path()).done);

    // The settings save: project and leaks in m3/h and CHF 30 per 1000 m3.
    auto changed = std::make_shared<Project>(*states.projectState.findProjectByID("P1"));
    changed->flow_unit = "m3/h";
    changed->currency_unit = "CHF";
    changed->cost_per_unit = 30;
    changed->update_at = "1700000000";
    states.projectState.updateProject(changed);
    for (const auto& leak : states.leakState.leaksOfProject("P1")) {
        auto converted = std::make_shared<Leak>(*leak);
        convertLeak(*converted, *changed);
        states.leakState.updateLeak(converted);
    }
    const double inM3h = Utils::convertFlow(15, "l/min", "m3/h");
    ASSERT_EQ(states.leakState.findLeakByID("L2_P1")->calculate_loss, inM3h);

    // An export of the same survey with a newer L1 and without L2, its project older than the
    // stored one: L1 arrives in l/min and is stored in m3/h with its cost in CHF.
    folder.file["leaks"].erase(1);
    folder.leak(0)["update_at"] = "1752432078";
    folder.leak(0)["tag"] = "newer";
    folder.writeJson();
    ASSERT_TRUE(import(folder.path()).done);
    auto l1 = states.leakState.findLeakByID("L1_P1");
    EXPECT_EQ(l1->tag, "newer");
    EXPECT_EQ(l1->calculate_loss, inM3h) << "15 l/min, not 15 m3/h";
    EXPECT_EQ(l1->flow_unit, "m3/h");
    EXPECT_EQ(l1->cost_per_unit, 30.0);
    EXPECT_EQ(l1->calculate_costs, Utils::calculateCost("m3/h", inM3h, 8760, 30));
    EXPECT_EQ(dir.stored<Leak>().at(0)->calculate_loss, inM3h);
    EXPECT_EQ(states.projectState.findProjectByID("P1")->flow_unit, "m3/h");

    // A newer export project in l/min and EUR replaces the stored one: L2, not in the file, is
    // converted back onto it, and L1 (as new as the stored one) as well.
    folder.project()["update_at"] = "1752432078";
    folder.writeJson();
    leakNotifications = 0;
    ASSERT_TRUE(import(folder.path()).done);
    EXPECT_EQ(states.projectState.findProjectByID("P1")->flow_unit, "l/min");
    const double back = Utils::convertFlow(inM3h, "m3/h", "l/min");
    for (const char* id : { "L1_P1", "L2_P1" }) {
        const auto leak = states.leakState.findLeakByID(id);
        EXPECT_EQ(leak->calculate_loss, back) << id;
        EXPECT_EQ(leak->flow_unit, "l/min") << id;
        EXPECT_EQ(leak->cost_per_unit, 25.0) << id;
        EXPECT_EQ(leak->calculate_costs, Utils::calculateCost("l/min", back, 8760, 25)) << id;
    }
    EXPECT_EQ(states.leakState.findLeakByID("L2_P1")->update_at, "1652345678")
        << "a converted leak keeps its stamp, so a newer export of it still replaces it";
    EXPECT_EQ(dir.stored<Leak>().at(1)->calculate_loss, back);
    EXPECT_EQ(leakNotifications, 1);

    // Everything matches now: nothing is written.
    const std::int64_t changesBefore = databaseChanges(dir);
    ASSERT_TRUE(import(folder.path()).done);
    EXPECT_EQ(databaseChanges(dir), changesBefore);
}

// Two detectors that number their leaks alike with long ids: each survey keeps its own leaks,
// in either order of import, and a re-import finds them again.
TEST(ImportLongIds, ASecondProjectWithTheSameLeakIdsKeepsBothSurveysWhole)
{
    for (const bool aFirst : { true, false }) {
        SCOPED_TRACE(aFirst ? "A first" : "B first");
        ImportSession s;
        ExportFolder a("A");
        ExportFolder b("B");
        for (ExportFolder* f : { &a, &b }) {
            const std::string project = f->project()["id"].get<std::string>();
            for (const char* id : { "LEAK-000001", "LEAK-000002" })
                f->addLeak(id)["tag"] = project + " " + id;
            f->write();
        }
        ExportFolder* order[] = { aFirst ? &a : &b, aFirst ? &b : &a };
        for (ExportFolder* f : order)
            ASSERT_TRUE(s.import(f->path()).done);
        // Newer leaks in the second export arrive on a re-import of both.
        order[1]->leak(0)["update_at"] = "1752432078";
        order[1]->leak(0)["note"] = "re-imported";
        order[1]->writeJson();
        for (ExportFolder* f : order)
            ASSERT_TRUE(s.import(f->path()).done);

        const std::string first = aFirst ? "A" : "B";
        const std::string second = aFirst ? "B" : "A";
        EXPECT_EQ(storedLeakIds(s.dir),
            (std::vector<std::string> {
                "LEAK-000001", "LEAK-000002", "LEAK-000001_" + second, "LEAK-000002_" + second }));
        for (const std::string& project : { first, second }) {
            EXPECT_EQ(s.states.leakState.leakCountOf(project), 2) << project;
            for (const auto& leak : s.states.leakState.leaksOfProject(project))
                EXPECT_EQ(leak->tag.substr(0, 1), project) << leak->id;
        }
        EXPECT_EQ(s.states.leakState.findLeakByID("LEAK-000001_" + second)->note, "re-imported");
        EXPECT_EQ(s.states.leakState.findLeakByID("LEAK-000001")->note, "");
    }
}

// Files that must leave no trace: nothing stored, no folder made, nobody notified.
TEST(ImportRejects, FilesThatStoreNothingAndWriteNothing)
{
    struct Case {
        const char* name;
        std::function<void(ExportFolder&)> prepare;
        std::string error;
    };
    const auto projectId = [](const std::string& id) {
        return [id](ExportFolder& f) {
            f.project()["id"] = id;
            f.leak(0)["project_id"] = id;
        };
    };
    const auto secondLeakUrl
        = [](const char* key, const std::string& url) { return [key, url](ExportFolder& f) { f.leak(1)[key] = url; }; };
    const Case cases[] = {
        { "grade 2.0", [](ExportFolder& f) { f.leak(1)["leakage_grade"] = 2.0; },
            "leaks[1]: leakage_grade: expected an integer, found 2.0" },
        { "no project", [](ExportFolder& f) { f.file.erase("project"); }, "project: expected an object, found null" },
        { "not UTF-8",
            [](ExportFolder& f) {
                f.rawJson = QByteArray::fromStdString(f.file.dump());
                f.rawJson->replace("Plant", "Pl\xe4nt"); // Latin-1
            },
            "The file is not UTF-8 text" },
        { "id ..", projectId(".."), "project id \"..\" cannot be used as a folder name" },
        { "id ../..", projectId("../.."), "project id \"../..\" cannot be used as a folder name" },
        { "id a/b", projectId("a/b"), "project id \"a/b\" cannot be used as a folder name" },
        { "id .", projectId("."), "project id \".\" cannot be used as a folder name" },
        { "empty id", projectId(""), "project id \"\" cannot be used as a folder name" },
        { "id with backslash", projectId("a\\b"), "project id \"a\\\\b\" cannot be used as a folder name" },
        { "id with drive", projectId("C:"), "project id \"C:\" cannot be used as a folder name" },
        { "id with line break", projectId("a\nb"), "project id \"a\\nb\" cannot be used as a folder name" },
        { "url up two", secondLeakUrl("image1_url", "../../x.jpg"),
            "leaks[1].image1_url \"../../x.jpg\" is not a path inside the export folder" },
        { "absolute url", secondLeakUrl("voice2_url", "/etc/passwd"),
            "leaks[1].voice2_url \"/etc/passwd\" is not a path inside the export folder" },
        { "url up from images", secondLeakUrl("image2_url", "images/../../x"),
            "leaks[1].image2_url \"images/../../x\" is not a path inside the export folder" },
        { "url with backslash", secondLeakUrl("image1_url", "..\\x.jpg"),
            "leaks[1].image1_url \"..\\\\x.jpg\" is not a path inside the export folder" },
        { "url with drive", secondLeakUrl("image1_url", "C:/x.jpg"),
            "leaks[1].image1_url \"C:/x.jpg\" is not a path inside the export folder" },
        { "url with control character", secondLeakUrl("voice1_url", "voices/a\x01.wav"),
            "leaks[1].voice1_url \"voices/a\\u0001.wav\" is not a path inside the export folder" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSession session;
        ExportFolder folder;
        folder.addLeak("L1");
        folder.addLeak("L2");
        folder.write();
        c.prepare(folder);
        folder.writeJson();

        const auto run = session.import(folder.path());

        EXPECT_FALSE(run.done);
        EXPECT_EQ(run.events, framed(failure(QString::fromStdString(c.error))));
        EXPECT_EQ(run.out, "Import exception; " + c.error + "\n");
        EXPECT_TRUE(session.dir.stored<Leak>().empty());
        EXPECT_TRUE(session.dir.stored<Project>().empty());
        EXPECT_TRUE(session.states.projectState.projectList().empty());
        EXPECT_EQ(session.leakNotifications + session.projectNotifications, 0);
        EXPECT_EQ(treeOf(session.dir.documents()), session.dir.untouchedTree()) << "nothing written but the database";
    }
}

// A copy that fails stops the import at its leak: the leaks before it stay with their media, the
// failing leak stays stored, the leaks after it are not imported, and nobody is notified.
TEST(ImportStops, AtTheLeakWhoseCopyFails)
{
    struct Case {
        const char* name;
        std::function<void(ExportFolder&)> prepare;
        QString failingUrl;
        // A server keeps nothing of a failed import, but for a file missing from the export,
        // which no re-run could fill.
        bool keptOnServer;
    };
    const Case cases[] = {
        { "photo missing in the export", [](ExportFolder& f) { f.removeMedia("images/L2_2.jpg"); }, "images/L2_2.jpg",
            true },
        { "photo in another sub-folder",
            [](ExportFolder& f) {
                f.leak(1)["image1_url"] = "pics/a.jpg";
                f.writeMedia("pics/a.jpg", "photo");
            },
            "pics/a.jpg", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportSession session;
        ExportFolder folder;
        for (const char* id : { "L1", "L2", "L3" })
            folder.addLeak(id);
        folder.write();
        c.prepare(folder);
        folder.writeJson();

        const auto run = session.import(folder.path());

        const QString error = "Cannot copy file to '" + session.media(c.failingUrl) + "', path = '" + folder.path()
            + "/" + c.failingUrl + "' (OS Error: No such file or directory, errno = 2)";
        EXPECT_FALSE(run.done);
        EXPECT_EQ(run.events, framed(failure(error)));
        EXPECT_EQ(run.out, "import exception " + error.toStdString() + "\n");
        const bool kept = !session.dir.onServer() || c.keptOnServer;
        // Lists read again after the server dropped the import are told once.
        EXPECT_EQ(session.leakNotifications, kept ? 0 : 1);
        EXPECT_EQ(contentOf(session.media("voices/L1_2.wav")), "voices/L1_2.wav");
        EXPECT_FALSE(QFile::exists(session.media("images/L3_1.jpg")));
        EXPECT_EQ(session.states.leakState.leakList().size(), kept ? 2u : 0u);

        // What went through is in the file, not only in memory.
        session.dir.db().close();
        const std::vector<std::string> storedIds
            = kept ? std::vector<std::string> { "L1_P1", "L2_P1" } : std::vector<std::string> {};
        EXPECT_EQ(storedLeakIds(session.dir), storedIds);
    }
}

// A photo that was missing from the export arrives when the folder is imported again after the
// photo was added, although its leak is not newer; while it is still missing, a second run
// imports the leaks after it.
TEST_F(Import, MediaMissingFromAnEarlierRunArriveLater)
{
    ExportFolder folder;
    for (const char* id : { "L1", "L2", "L3" })
        folder.addLeak(id);
    folder.write();
    folder.removeMedia("images/L2_1.jpg");
    EXPECT_FALSE(import(folder.path()).done);
    EXPECT_EQ(storedLeakIds(dir), (std::vector<std::string> { "L1_P1", "L2_P1" }));

    auto run = import(folder.path());
    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_EQ(storedLeakIds(dir), (std::vector<std::string> { "L1_P1", "L2_P1", "L3_P1" }));
    EXPECT_EQ(contentOf(media("voices/L2_1.wav")), "voices/L2_1.wav");
    EXPECT_FALSE(QFile::exists(media("images/L2_1.jpg")));

    // The export's file "images/L1_1.jpg" holds its own 15-character name.
    writeContent(media("images/L1_1.jpg"), "kept, same size");
    writeContent(media("voices/L3_2.wav"), "voices/L3"); // cut short by a full disk or a kill
    folder.writeMedia("images/L2_1.jpg", "late photo");
    const std::int64_t changesBefore = databaseChanges(dir);
    leakNotifications = 0;
    run = import(folder.path());
    EXPECT_EQ(run.events, framed(kDone));
    EXPECT_EQ(contentOf(media("images/L2_1.jpg")), "late photo");
    EXPECT_EQ(contentOf(media("images/L1_1.jpg")), "kept, same size") << "whole files are not copied again";
    EXPECT_EQ(contentOf(media("voices/L3_2.wav")), "voices/L3_2.wav") << "a file cut short is replaced";
    // No record changes; a server stores the photo that arrived (the cut memo it holds whole).
    EXPECT_EQ(databaseChanges(dir), changesBefore + (dir.onServer() ? 1 : 0));
    EXPECT_EQ(leakNotifications, 0);
}

TEST_F(Import, EndsEarlyWithoutAFolderOrItsFile)
{
    QTemporaryDir empty;
    struct Case {
        const char* name;
        std::optional<QString> folder;
        const AppLocalizations& l10n;
        QStringList events;
        std::string out;
    };
    const Case cases[] = {
        { "cancelled choice", std::nullopt, en, framed("message|Select import folder|Cancel !|Ok"),
            "cancel select Dir\n" },
        { "cancelled choice in German", std::nullopt, de,
            { "progress|Projekt Import ...", "folder", "message|Wähle Ordner|Abbrechen !|Ok", "progress end" },
            "cancel select Dir\n" },
        { "no project_leaks.json", empty.path(), en,
            framed("message|Import Project|Project " + empty.path() + " does not exist|Ok"),
            "File " + empty.path().toStdString() + "/project_leaks.json not exists\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = import(c.folder, c.l10n);
        EXPECT_FALSE(run.done);
        EXPECT_EQ(run.events, c.events);
        EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(treeOf(dir.documents()), dir.untouchedTree());
}

TEST_F(Import, ShowsProgressPerLeak)
{
    ExportFolder folder;
    folder.addLeak("L1");
    folder.addLeak("L2");
    folder.write();
    ScriptedDialogs dialogs;
    dialogs.recordSteps = true;
    dialogs.folderAnswers.push_back(folder.path());
    testing::internal::CaptureStdout();
    runImportProject(states, dialogs, en);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialogs.events,
        (QStringList { "progress|Import Project ...", "folder", "step|1/2|Leak 1 of 2", "step|2/2|Leak 2 of 2", kDone,
            "progress end" }));
}

// When SQLite drops the whole batch (as it does after an I/O error), the lists must not keep
// records that are not stored: they are read again and the import ends with its failure dialog.
TEST_F(Import, BatchDroppedByTheDatabaseLeavesListsAsStored)
{
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    QObject::connect(&states.projectState, &Notifier::changed, [this] {
        if (dir.database().inTransaction())
            dir.database().rollback();
    });

    const auto run = import(folder.path());

    EXPECT_EQ(run.events, framed(failure("the database dropped the changes of this command")));
    EXPECT_TRUE(states.projectState.projectList().empty());
    EXPECT_EQ(states.leakState.leakList().size(), storedLeakIds(dir).size());
}
