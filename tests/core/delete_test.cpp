/*
 * Runs the delete-project command on a temporary data folder with scripted dialog answers, then
 * compares dialogs, console output, records in memory, stored records and media folders with what
 * is expected. A test builds a DeleteSession, which fills the folder and the state holders, and
 * calls its remove(), which hands back the outcome and everything the command showed or printed.
 * ran() builds the event list of a confirmed run, and expectOnlyP2Left() checks the state after a
 * complete deletion. Where the folder is on a server, some expectations differ, so those tests
 * branch on onServer().
 */
#include <gtest/gtest.h>

#include "run_quor.h"

#include "commands/delete_project.h"
#include "export_folder.h"
#include "l10n/app_localizations.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "temp_data_dir.h"

namespace {

const AppLocalizationsEn en;

// Recorded as kind, title, text and buttons joined by bars. It is compared character by character,
// so the space after the question mark counts.
const QString kConfirm = "message|Delete Project: Plant|Are you sure to delete ? |yes,Cancel";

// A data folder holding project P1 (two leaks, a customer, a media folder) and project P2 (one
// leak, a media folder), both loaded into the state holders.
class DeleteSession {
public:
    DeleteSession(
        const std::string& projectId = "P1", bool withMedia = true, bool withCustomer = true, int leakCount = 2)
    {
        states.loadAll();
        states.projectState.createProject(makeProject(projectId));
        states.projectState.createProject(makeProject("P2", "Other"));
        // With the default count this makes a0 and a1, so together with P2's leak b three leaks
        // are stored.
        for (int i = 0; i < leakCount; ++i)
            states.leakState.createLeakNoNotify(makeLeak("a" + std::to_string(i), projectId));
        states.leakState.createLeakNoNotify(makeLeak("b", "P2"));
        if (withCustomer) {
            auto customer = std::make_shared<Customer>();
            // A customer carries the id of its project, which is how the tests look it up and how
            // it is deleted with P1.
            customer->id = projectId;
            states.customerState.createCustomer(customer);
        }
        if (withMedia)
            makeMedia("storage/" + QString::fromStdString(projectId));
        // P2's folder is made in each session, so the storage folder exists even when P1's media
        // is left out and only P1's own folder is missing.
        makeMedia("storage/P2");
        // Connected after the setup, so the counter sees only what the command triggers. The
        // lambda holds this, so a session must stay where it was constructed.
        QObject::connect(&states.leakState, &Notifier::changed, [this] { ++leakNotifications; });
    }

    // The folder is relative to the app folder: "storage/P2" gives storage/P2/images/a0_1.jpg, the
    // file expectOnlyP2Left() reads back.
    void makeMedia(const QString& folder)
    {
        QDir().mkpath(dir.appFolder() + "/" + folder + "/images");
        writeContent(dir.appFolder() + "/" + folder + "/images/a0_1.jpg", "photo");
    }

    struct Run {
        Outcome result;
        QStringList events;
        std::string out; // standard output
        QStringList defaultButtons;
    };

    // The project is looked up in memory at the moment of the call, so it must have been created
    // under this id before.
    Run remove(const std::string& projectId, const QString& answer = "yes")
    {
        ScriptedDialogs dialogs;
        dialogs.buttonAnswers.push_back(answer);
        // Standard output is captured around the command alone, because tests compare the console
        // text exactly. The capture has to be ended by GetCapturedStdout before another can start.
        testing::internal::CaptureStdout();
        const Outcome result = runDeleteProject(states, dialogs, en, states.projectState.findProjectByID(projectId));
        const std::string out = testing::internal::GetCapturedStdout();
        // Checked after each run, whether done, cancelled or failed: no progress dialog may stay
        // open and no transaction may be left pending.
        EXPECT_EQ(dialogs.openProgress(), 0);
        EXPECT_FALSE(dir.database().inTransaction());
        return { result, dialogs.events, out, dialogs.defaultButtons };
    }

    // Declared before states, which is built from dir.data() and must be destroyed before the
    // folder goes.
    TempDataDir dir;
    AppStates states { dir.data() };
    int leakNotifications = 0;
};

// Progress is opened once before the question and once more after a yes, and both end last.
// Dialogs of failing steps fall between, in the order of the steps.
QStringList ran(const QStringList& errorDialogs = {})
{
    return QStringList { "progress|Delete Project ...", kConfirm, "progress|Delete Project ..." } + errorDialogs
        + QStringList { "progress end", "progress end" };
}

// P1 and everything of it is gone, in memory and in the file; P2 is untouched.
void expectOnlyP2Left(DeleteSession& s)
{
    EXPECT_FALSE(s.states.projectState.findProjectByID("P1"));
    EXPECT_TRUE(s.states.projectState.findProjectByID("P2"));
    EXPECT_FALSE(s.states.customerState.findCustomerByID("P1"));
    EXPECT_EQ(s.states.leakState.leakList().size(), 1u);
    EXPECT_EQ(s.states.leakState.leakCountOf("P1"), 0);
    EXPECT_EQ(storedLeakIds(s.dir), std::vector<std::string> { "b" });
    EXPECT_EQ(s.dir.stored<Project>().size(), 1u);
    EXPECT_TRUE(s.dir.stored<Customer>().empty());
    EXPECT_FALSE(QFile::exists(s.dir.appFolder() + "/storage/P1"));
    EXPECT_EQ(contentOf(s.dir.appFolder() + "/storage/P2/images/a0_1.jpg"), "photo");
}

} // namespace

TEST(DeleteProject, RemovesMediaLeaksCustomerAndProject)
{
    DeleteSession s;
    const auto run = s.remove("P1");
    EXPECT_EQ(run.result, Outcome::Done);
    EXPECT_EQ(run.events, ran());
    EXPECT_EQ(run.defaultButtons, QStringList { "Cancel" }) << "Enter keeps the project";
    EXPECT_EQ(run.out, "");
    // Two leaks are deleted but listeners hear of it once, not once per leak.
    EXPECT_EQ(s.leakNotifications, 1);
    expectOnlyP2Left(s);
}

TEST(DeleteProject, DeletesNothingUnlessConfirmedWithYes)
{
    // Both the Cancel button and an empty answer must count as a no.
    for (const QString answer : { "Cancel", "" }) {
        SCOPED_TRACE(answer.toStdString());
        DeleteSession s;
        const auto treeBefore = treeOf(s.dir.documents());
        const auto run = s.remove("P1", answer);
        EXPECT_EQ(run.result, Outcome::Cancelled);
        // Only the first progress was opened before the question, so there is one end and ran()
        // does not fit here.
        EXPECT_EQ(run.events, (QStringList { "progress|Delete Project ...", kConfirm, "progress end" }));
        EXPECT_EQ(s.states.projectState.projectList().size(), 2u);
        EXPECT_EQ(storedLeakIds(s.dir).size(), 3u);
        EXPECT_TRUE(s.states.customerState.findCustomerByID("P1"));
        EXPECT_EQ(treeOf(s.dir.documents()), treeBefore);
        EXPECT_EQ(s.leakNotifications, 0);
    }
}

TEST(DeleteProject, MissingMediaFolderIsReportedAndTheRestStillDeleted)
{
    DeleteSession s("P1", /*withMedia=*/false);
    const auto run = s.remove("P1");
    if (s.dir.onServer()) {
        // The folder is only a workstation's copy of the server's media: none is nothing to delete.
        EXPECT_EQ(run.result, Outcome::Done);
        EXPECT_EQ(run.events, ran());
        expectOnlyP2Left(s);
        return;
    }
    // The same error text appears in the dialog and on the console, but behind different prefixes:
    // "exception: " with a space there, "Delete files exception:" without one here.
    const std::string error = "Deletion failed, path = '" + s.dir.appFolder().toStdString()
        + "/storage/P1' (OS Error: No such file or directory, errno = 2)";
    EXPECT_EQ(run.result, Outcome::Failed) << "a failed step is reported, the rest still done";
    EXPECT_EQ(run.events, ran({ "message|Delete files error|exception: " + QString::fromStdString(error) + "|Ok" }));
    EXPECT_EQ(run.out, "Delete files exception:" + error + "\n");
    expectOnlyP2Left(s);
}

TEST(DeleteProject, WithoutCustomerOrLeaksStillNotifiesTheLeakListeners)
{
    // The media folder is kept, so no step has a reason to fail and the plain event list applies.
    DeleteSession s("P1", true, /*withCustomer=*/false, /*leakCount=*/0);
    const auto run = s.remove("P1");
    EXPECT_EQ(run.events, ran());
    EXPECT_EQ(s.leakNotifications, 1);
    expectOnlyP2Left(s);
}

// Each step is tried whatever happened before it; its failure has a dialog of its own.
TEST(DeleteProject, FailingDatabaseStepIsReportedAndTheOthersStillRun)
{
    struct Case {
        const char* table;
        QString title;
        std::string consoleLine;
    };
    // The customer and project steps share a console prefix; the dialog title and the table named
    // in the error tell them apart.
    const Case cases[] = {
        { "leak", "Delete leaks error", "Delete leaks exception:" },
        { "customer", "Delete project related customer error", "Delete project exception:" },
        { "project", "Delete project error", "Delete project exception:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        DeleteSession s;
        // Dropped after the session has filled it, so memory still holds the records and just the
        // statement on this table fails.
        s.dir.database().exec(std::string("DROP TABLE ") + c.table);
        const auto run = s.remove("P1");
        const std::string error = s.dir.noSuchTable(c.table);
        EXPECT_EQ(run.result, Outcome::Failed);
        if (s.dir.onServer()) {
            // The server keeps all or nothing: the other steps are not tried, nothing is deleted.
            const std::string dropped = "the database dropped the changes of this command";
            // Two dialogs are expected: one for the step that failed and one for the whole
            // command, whose changes were dropped.
            EXPECT_EQ(run.events,
                ran({ "message|" + c.title + "|exception: " + QString::fromStdString(error) + "|Ok",
                    "message|Delete project error|exception: " + QString::fromStdString(dropped) + "|Ok" }));
            EXPECT_EQ(s.states.leakState.leakCountOf("P1"), 2);
            EXPECT_TRUE(s.states.customerState.findCustomerByID("P1"));
            EXPECT_TRUE(s.states.projectState.findProjectByID("P1"));
            continue;
        }
        EXPECT_EQ(run.events, ran({ "message|" + c.title + "|exception: " + QString::fromStdString(error) + "|Ok" }));
        EXPECT_EQ(run.out, c.consoleLine + error + "\n");
        EXPECT_FALSE(QFile::exists(s.dir.appFolder() + "/storage/P1"));
        // Memory follows the database: if the leak rows could not be deleted, both leaks stay
        // listed and nobody is notified. The std::string makes this compare text, not pointers.
        EXPECT_EQ(s.states.leakState.leakCountOf("P1"), c.table == std::string("leak") ? 2 : 0);
        EXPECT_EQ(s.leakNotifications, c.table == std::string("leak") ? 0 : 1);
        // Each side is a bool: the customer is gone exactly when its own table was not the dropped
        // one. The project check below works the same way.
        EXPECT_EQ(!s.states.customerState.findCustomerByID("P1"), c.table != std::string("customer"));
        EXPECT_EQ(!s.states.projectState.findProjectByID("P1"), c.table != std::string("project"));
    }
}

// An id that is not a plain folder name never removes a folder; the records still go.
TEST(DeleteProject, UnsafeIdRemovesNoFolder)
{
    // Appended to the storage folder, ".." would name the app folder, "." and "" the storage
    // folder itself, and "a/b" the nested folder made below.
    for (const std::string id : { "..", "../..", ".", "", "a/b", "a\\b" }) {
        SCOPED_TRACE(id);
        // No media is made for the id itself, since a path built from ".." would put files outside
        // the storage folder.
        DeleteSession s(id, /*withMedia=*/false);
        s.makeMedia("storage/a/b");
        const auto treeBefore = treeOf(s.dir.documents());
        const auto run = s.remove(id);
        // The id is shown as a JSON string, so a\b appears in quotes with its backslash doubled.
        const std::string error = "project id " + Json(id).dump() + " cannot be used as a folder name";
        EXPECT_EQ(
            run.events, ran({ "message|Delete files error|exception: " + QString::fromStdString(error) + "|Ok" }));
        EXPECT_EQ(run.out, "Delete files exception:" + error + "\n");
        EXPECT_EQ(treeOf(s.dir.documents()), treeBefore);
        EXPECT_FALSE(s.states.projectState.findProjectByID(id));
        EXPECT_EQ(storedLeakIds(s.dir), std::vector<std::string> { "b" });
    }
}
