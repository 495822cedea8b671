/*
 * Drives the project list through the running application: the tests click, press keys and push
 * routes, then read back the model, the labels and the dialogs that were recorded. AppFixture
 * supplies the window, the state holders and a temporary data folder, and the helpers below read
 * from whatever page is on top of the navigator. Answers to dialogs are queued in f.dialogs before
 * the action that asks for them, because the question comes up while the click or key is being
 * handled. Tests that need a special database at start pass false to the fixture, prepare the
 * database, and then call initState() and start() themselves.
 */
#include <gtest/gtest.h>

#include <QAccessible>

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>

#include "export_folder.h"
#include "ui/pages/project/frozen_column_table_view.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project/project_row_delegate.h"
#include "ui/pages/project/project_table_model.h"
#include "ui_support.h"

namespace {

// Gives null when the page on top is not the project list. Callers use the result directly, so
// they must have popped any screen that covers the list.
MyProjectPage* listPage(AppFixture& f)
{
    return qobject_cast<MyProjectPage*>(f.top());
}

QString countLine(AppFixture& f)
{
    auto* label = f.scaffold()->content()->findChild<QLabel*>("projectCount");
    return label ? label->text() : QString("<none>");
}

// The loop ends before the Actions column, so the list holds the five text cells: number, name,
// leak count, start date and end date. This relies on Actions being the last column; tests index
// the result by that order, for example [2] for the leak count.
QStringList rowTexts(AppFixture& f, int row)
{
    QStringList cells;
    ProjectTableModel* model = listPage(f)->model();
    for (int c = 0; c < ProjectTableModel::Actions; ++c)
        cells << model->data(model->index(row, c), Qt::DisplayRole).toString();
    return cells;
}

// Clicks one of the two painted buttons of a row's actions cell.
void clickAction(AppFixture& f, int row, bool deleteButton)
{
    FrozenColumnTableView* table = listPage(f)->table();
    const QModelIndex index = table->model()->index(row, ProjectTableModel::Actions);
    // Scrolling comes first because visualRect() is relative to the viewport: for a row out of
    // view the centre of its button would lie outside the area that can be clicked.
    table->scrollTo(index);
    const QRect cell = table->visualRect(index);
    const QRect button
        = deleteButton ? ProjectRowDelegate::deleteButtonRect(cell) : ProjectRowDelegate::openButtonRect(cell);
    // The buttons have no widgets of their own, so the click goes to the viewport, in whose
    // coordinates the delegate's rectangles are given.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());
}

} // namespace

TEST(ProjectList, EmptyListShowsZeroAndTheHeaderOnly)
{
    AppFixture f;
    ASSERT_NE(listPage(f), nullptr);
    EXPECT_EQ(countLine(f), "Total Projects: 0");
    EXPECT_EQ(listPage(f)->model()->rowCount(), 0);
    QStringList header;
    for (int c = 0; c < ProjectTableModel::ColumnCount; ++c)
        header << listPage(f)->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Comparing the whole list checks the order of the columns as well as their titles.
    EXPECT_EQ(header, (QStringList { "No", "Project Name", "Total Leaks", "Start Date", "End Date", "Actions" }));
}

TEST(ProjectList, RowsShowNumbersCountsAndLocalDates)
{
    qputenv("TZ", "Europe/Berlin");
    // The C library takes over a changed TZ through tzset(). The inner block then makes the
    // fixture live and die entirely under the Berlin zone. Keep to EXPECT inside it: a failing
    // ASSERT would return from the test and leave Berlin set for the tests that follow in this
    // process.
    tzset();
    {
        AppFixture f;
        auto late = makeProject("P2", "Late");
        late->create_at = "1652397000"; // 23:10 UTC, the next day in Berlin
        f.states->projectState.createProject(makeProject("P1", "North"));
        f.states->projectState.createProject(late);
        // Both leaks name P1, so the first row has to count 2 and the second 0.
        f.states->leakState.createLeakNoNotify(makeLeak("L1", "P1"));
        f.states->leakState.createLeakNoNotify(makeLeak("L2", "P1"));
        f.states->leakState.notify();

        EXPECT_EQ(countLine(f), "Total Projects: 2");
        EXPECT_EQ(rowTexts(f, 0), (QStringList { "1", "North", "2", "2022-05-12", "2022-05-13" }));
        EXPECT_EQ(rowTexts(f, 1), (QStringList { "2", "Late", "0", "2022-05-13", "2022-05-13" }));

        // The rows stay as they are while the language changes, so the new count line and header
        // come from retranslation, not from a reload with other data.
        f.pickLanguage("de_DE");
        EXPECT_EQ(countLine(f), "Alle Projekte: 2");
        EXPECT_EQ(listPage(f)->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Nr.");
    }
    // The environment belongs to the whole process, so the zone is set to a fixed value again for
    // later tests.
    qputenv("TZ", "UTC");
    tzset();
}

TEST(ProjectList, ImportThroughTheButtonShowsTheRowWithItsLeakCount)
{
    AppFixture f;
    ExportFolder folder("SURVEY-1");
    folder.addLeak("A1");
    folder.addLeak("A2");
    folder.addLeak("A3");
    folder.write();
    // Has to be queued before the click, since the import asks for its folder straight away.
    f.dialogs.folderAnswers.push_back(folder.path());

    QTest::mouseClick(f.top()->findChild<QPushButton*>("importButton"), Qt::LeftButton);
    // The wait also checks model() for null, so the condition can be polled at any moment of the
    // import.
    ASSERT_TRUE(waitUntil([&] { return listPage(f)->model() && listPage(f)->model()->rowCount() == 1; }));
    // The order matters here: the progress display opens before the folder is chosen and ends
    // after the closing message has been answered.
    EXPECT_EQ(f.dialogs.events,
        (QStringList { "progress|Import Project ...", "folder", "message|Import Project|Done !|Ok", "progress end" }));
    EXPECT_EQ(countLine(f), "Total Projects: 1");
    EXPECT_EQ(rowTexts(f, 0)[1], "Plant");
    EXPECT_EQ(rowTexts(f, 0)[2], "3");
}

TEST(ProjectList, DeleteButtonRemovesTheRowAndRenumbers)
{
    AppFixture f;
    for (const char* id : { "P1", "P2", "P3" })
        f.states->projectState.createProject(makeProject(id, std::string("Project ") + id));
    // The first round answers "Cancel" and must leave all three rows; the second clicks the same
    // button and confirms.
    f.dialogs.buttonAnswers.push_back("Cancel");
    clickAction(f, 1, true);
    EXPECT_EQ(listPage(f)->model()->rowCount(), 3) << "cancelled";

    // Drops what the cancelled round recorded. Otherwise first() below would look at the earlier
    // attempt.
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers.push_back("yes");
    clickAction(f, 1, true);
    ASSERT_TRUE(waitUntil([&] { return listPage(f)->model() && listPage(f)->model()->rowCount() == 2; }));
    EXPECT_EQ(f.dialogs.events.first(), "progress|Delete Project ...");
    EXPECT_TRUE(f.dialogs.events.contains("message|Delete Project: Project P2|Are you sure to delete ? |yes,Cancel"));
    // No progress display may be left open, neither by the cancelled round nor by the confirmed
    // one.
    EXPECT_EQ(f.dialogs.openProgress(), 0);
    EXPECT_EQ(countLine(f), "Total Projects: 2");
    // The number follows the position and not the project: P3 stood at index 2 with number 3, and
    // after P2 is gone it stands at index 1 with number 2.
    EXPECT_EQ(rowTexts(f, 1).mid(0, 2), (QStringList { "2", "Project P3" }));
}

TEST(ProjectList, OpenProjectPushesTheProjectScreen)
{
    AppFixture f;
    f.states->projectState.createProject(makeProject("P1", "North"));
    // Opens the project with the painted open button. The screen is pushed on top of the list, so
    // the navigator holds two pages and a pop leads back to the list.
    clickAction(f, 0, false);
    ASSERT_EQ(f.app->navigator().pages().size(), 2);
    EXPECT_EQ(f.scaffold()->highlightRoute(), "/Leak");
    f.app->navigator().pop();
    EXPECT_EQ(f.app->navigator().pages().size(), 1);
}

TEST(ProjectList, LeakRouteShowsTheHint)
{
    AppFixture f;
    // Reaching the route without choosing a project gives the list with a hint, and the side bar
    // highlights "/Project". Opening a project, as in the test above, highlights "/Leak" instead.
    f.app->navigator().pushNamed(QStringLiteral("/Leak"));
    auto* hint = f.scaffold()->content()->findChild<QLabel*>("leakHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisibleTo(f.top()));
    EXPECT_EQ(hint->text(), "Please select Project to see leak details");
    EXPECT_EQ(f.scaffold()->highlightRoute(), "/Project");
    f.app->navigator().pop();
    // The hint belongs to the pushed page, so the plain list below has no such label at all, not
    // just a hidden one.
    EXPECT_EQ(f.scaffold()->content()->findChild<QLabel*>("leakHint"), nullptr);
}

// A language change retranslates the covered list in place: back on top it shows its rows in the
// new language, with its widgets (and so its scroll position) kept.
TEST(ProjectList, CoveredScreenIsRetranslatedInPlace)
{
    AppFixture f;
    f.states->projectState.createProject(makeProject("P1", "North"));
    // The page and its content are remembered as pointers. Finding the same addresses after the
    // pop shows that the widgets were updated and not replaced.
    Page* list = f.top();
    QWidget* content = f.scaffold()->content();
    f.pickLanguage("zh_CH");
    f.app->navigator().pushNamed(QStringLiteral("/Help"));
    // Changed while the help screen covers the list, after an earlier change to zh_CH made with
    // the list on top. The German texts checked below can therefore only stem from this second
    // change.
    f.pickLanguage("de_DE");

    f.app->navigator().pop();
    ASSERT_EQ(f.top(), list);
    EXPECT_EQ(f.states->pageState.page(), "/Project");
    EXPECT_EQ(f.scaffold()->content(), content) << "nothing was rebuilt";
    EXPECT_EQ(countLine(f), "Alle Projekte: 1");
    EXPECT_EQ(listPage(f)->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Nr.");
}

// A deletion in the middle of a long list, and an import, leave the list where the user had it:
// same scroll position, the selection on the row that took the deleted one's place.
TEST(ProjectList, KeepsScrollPositionAndSelectionAcrossDeletionAndImport)
{
    AppFixture f;
    // Ids count from 1 and rows from 0, so row r holds project P(r + 1); row 165, used below, is
    // P166.
    for (int i = 1; i <= 300; ++i)
        f.states->projectState.createProject(makeProject("P" + std::to_string(i), "Project " + std::to_string(i)));
    FrozenColumnTableView* table = listPage(f)->table();
    ASSERT_EQ(listPage(f)->model()->rowCount(), 300);
    // The list grows from its empty form (the header alone) to the window's height first.
    ASSERT_TRUE(waitUntil([&] { return table->height() > 300 && table->verticalScrollBar()->maximum() > 5000; }));
    // Puts row 160 at the upper edge, so rows are hidden both above and below and a jump to either
    // end would change the scroll value.
    table->scrollTo(listPage(f)->model()->index(160, ProjectTableModel::Name), QAbstractItemView::PositionAtTop);
    const int scrolled = table->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Taking the focus selects a row when none is selected. It has to be one already in view, here
    // 160, since selecting row 0 would scroll the list to its start.
    table->setFocus();
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled) << "the focus does not move the list";
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 160) << "the first row in view";
    // Row 165 lies five rows below the upper edge, so making it current needs no scrolling.
    // ClearAndSelect with Rows replaces the selection made by the focus with this one whole row.
    table->selectionModel()->setCurrentIndex(listPage(f)->model()->index(165, ProjectTableModel::Name),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(table->verticalScrollBar()->value(), scrolled) << "the selected row is in view";

    f.dialogs.buttonAnswers.push_back("yes");
    // Deletes the selected row 165, that is P166. The rows below move up by one, so index 165 now
    // holds Project 167 under the number 166 and stays selected.
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(listPage(f)->model()->rowCount(), 299);
    EXPECT_FALSE(f.states->projectState.findProjectByID("P166"));
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 165);
    EXPECT_EQ(rowTexts(f, 165).mid(0, 2), (QStringList { "166", "Project 167" }));

    ExportFolder folder("NEW");
    folder.write();
    f.dialogs.folderAnswers.push_back(folder.path());
    // Called directly, and the row count is checked right after it, so the import must be complete
    // when the call returns. Neither the scroll value nor the selected row may change when the
    // list grows back to 300 rows.
    listPage(f)->importProject();
    ASSERT_EQ(listPage(f)->model()->rowCount(), 300);
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 165);
}

// Without a mouse: Tab reaches the table, which selects its first row; Enter opens the selected
// project, Delete asks to delete it with "Cancel" as the default.
TEST(ProjectList, RowsOpenAndDeleteFromTheKeyboard)
{
    AppFixture f;
    f.states->projectState.createProject(makeProject("P1", "North"));
    f.states->projectState.createProject(makeProject("P2", "South"));
    FrozenColumnTableView* table = listPage(f)->table();
    // Keyboard focus needs an active window, and its arrival may take some turns of the event
    // loop. That is why the selection is waited for below and not checked at once.
    f.app->activateWindow();
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return !table->selectionModel()->selectedRows().isEmpty(); }));
    // Moves from the first row, which the focus selected, to row 1. The question about deletion
    // must therefore name South and not North.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1);

    f.dialogs.buttonAnswers.push_back("Cancel");
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(f.dialogs.events.contains("message|Delete Project: South|Are you sure to delete ? |yes,Cancel"));
    // With "Cancel" as the default, a hasty Enter in the question does not delete the project.
    EXPECT_EQ(f.dialogs.defaultButtons, QStringList { "Cancel" });
    EXPECT_EQ(listPage(f)->model()->rowCount(), 2);

    // The cancelled deletion left the selection in place, so Enter has a row to open.
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(f.app->navigator().pages().size(), 2);
}

TEST(ProjectList, EmptyListSaysHowToStartInEveryLanguage)
{
    struct Case {
        const char* language;
        QString hint;
    } cases[] = {
        { "en_US", "No projects yet. Press \"Import Project\" and choose a folder exported by the leak detector." },
        { "de_DE",
            "Noch keine Projekte. Wählen Sie \"Projekt Import\" und dann einen Ordner, den der Leckdetektor "
            "exportiert hat." },
        { "zh_CH", "还没有项目。请点击“导入项目”，然后选择检测仪导出的文件夹。" },
    };
    AppFixture f;
    // Looks the label up at each call, so no pointer is carried across a language change.
    auto hint = [&] { return f.scaffold()->content()->findChild<QLabel*>("emptyListHint"); };
    for (const Case& c : cases) {
        f.pickLanguage(c.language);
        ASSERT_NE(hint(), nullptr);
        EXPECT_TRUE(hint()->isVisibleTo(f.top()));
        EXPECT_EQ(hint()->text(), c.hint);
    }
    f.states->projectState.createProject(makeProject("P1"));
    // The label still exists after the first project arrives and is merely hidden, which is why it
    // can be asked for its visibility here.
    EXPECT_FALSE(hint()->isVisibleTo(f.top())) << "gone with the first project";
}

// F5 reads the tables again: a project that another program stored meanwhile shows up.
TEST(ProjectList, RefreshReadsWhatAnotherProgramStored)
{
    AppFixture f;
    {
        // A second AppData on the same folder, with a state holder of its own, plays the other
        // program: its changes reach the database without notifying the states of the window. The
        // block closes it before the refresh.
        AppData other(f.dir.documents());
        ProjectState projects(other.db());
        projects.createProject(makeProject("P9", "Stored by quor import"));
    }
    // Without a refresh the list still shows what it read before.
    EXPECT_EQ(listPage(f)->model()->rowCount(), 0);
    QTest::keyClick(f.app.get(), Qt::Key_F5);
    ASSERT_EQ(listPage(f)->model()->rowCount(), 1);
    EXPECT_EQ(rowTexts(f, 0)[1], "Stored by quor import");
    EXPECT_EQ(countLine(f), "Total Projects: 1");
}

// Only a cell whose text is cut shows the whole text as a tool tip.
TEST(ProjectList, CutNamesShowWholeAsToolTip)
{
    AppFixture f;
    const QString longName = QString("Compressed air survey of the north plant, halls 1 to 12, with the paint shop");
    f.states->projectState.createProject(makeProject("P1", longName.toStdString()));
    f.states->projectState.createProject(makeProject("P2", "Short"));
    FrozenColumnTableView* table = listPage(f)->table();
    auto toolTipAt = [&](int row) {
        const QRect cell = table->visualRect(listPage(f)->model()->index(row, ProjectTableModel::Name));
        // A tool tip event carries the position twice, relative to the viewport and on the screen.
        // It is sent directly, so the test need not wait for the mouse to rest on the cell.
        QHelpEvent event(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(table->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short name is asked first: a tip left showing by the long one could otherwise be taken
    // for its own.
    EXPECT_EQ(toolTipAt(1), "");
    EXPECT_EQ(toolTipAt(0), longName);
}

// An empty list must not pass for a database without projects: a file that cannot be read is
// said at start and again on refresh, naming the file, and is left as it was.
TEST(ProjectList, UnreadableDatabaseIsSaidAtStartAndOnRefresh)
{
    // With false the fixture leaves the start to the test, so the file can be spoiled before the
    // application first reads it.
    AppFixture f(QSize(1024, 768), false);
    // Closed before the file is overwritten, so that the start opens the file anew and meets the
    // changed content.
    f.dir.db().close();
    {
        QFile junk(f.dir.dbFile());
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write("somebody's notes, not a database");
    }
    f.app->initState();
    f.app->start();
    // Lets the event loop run, so that a message put off until after the start is recorded before
    // the check.
    QTest::qWait(1);
    const QString said = "message|Data cannot be read|The projects could not be read: file is not a database ("
        + f.dir.dbFile() + "). The file was not changed; until it is repaired or replaced, the lists stay empty.|Ok";
    EXPECT_EQ(f.dialogs.messages(), QStringList { said });

    // The same message has to come a second time: a failure already reported does not silence the
    // next refresh.
    QTest::keyClick(f.top(), Qt::Key_F5);
    EXPECT_EQ(f.dialogs.messages(), (QStringList { said, said }));
    QFile junk(f.dir.dbFile());
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    // Comparing the content shows that neither the start nor the refresh created tables in the
    // file or replaced it.
    EXPECT_EQ(junk.readAll(), "somebody's notes, not a database");
}

// A server that does not answer at start is said as such, with the way to another database.
TEST(ProjectList, UnreachableServerIsSaidWithTheWayToAnother)
{
    AppFixture f(QSize(1024, 768), false);
    // A host that begins with a slash is taken as a directory for a local socket. The connection
    // thus fails on this machine, without any name lookup or network.
    f.dir.db().setServer("host=/nonexistent dbname=quor");
    f.app->initState();
    f.app->start();
    QTest::qWait(1);
    const QStringList said = f.dialogs.messages();
    // Stops here unless there is exactly one message, since the checks below read said[0].
    ASSERT_EQ(said.size(), 1);
    // Only the beginning and the end are compared. Between them stand the server's location and
    // the reason for the failure, whose wording is not this program's own.
    EXPECT_TRUE(said[0].startsWith("message|Data cannot be read|The projects could not be read: cannot connect to "
                                   "the database server postgresql://"))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith("Nothing was changed; until the server answers, the lists stay empty. The database "
                                 "button of the app bar chooses another database.|Ok"))
        << said[0].toStdString();
}

// The list says where the data lives, in the language chosen and as the title names a server:
// never with the password that the setting holds.
TEST(ProjectList, SaysWhereTheDataLives)
{
    const char* const server = "host=/nonexistent port=5433 user=quor password=secret dbname=quor";
    // The setting written as an address: user, host, port and database name are kept and the
    // password is left out.
    const QString named = "postgresql://quor@/nonexistent:5433/quor";
    const struct {
        const char* setting;
        const char* language;
        QString said;
    } cases[] = {
        { "", "en_US", "Data: This computer (a local file)" },
        { "", "de_DE", "Daten: Dieser Computer (eine lokale Datei)" },
        { "", "zh_CH", "数据：本机（本地文件）" },
        { server, "en_US", "Data: the server " + named },
        { server, "de_DE", "Daten: Server " + named },
        { server, "zh_CH", "数据：服务器 " + named },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.setting);
        // Each case starts the application anew, because the database has to be chosen before
        // initState() runs.
        AppFixture f(QSize(1024, 768), false);
        if (*c.setting)
            f.dir.db().setServer(c.setting);
        f.app->initState();
        f.app->start();
        QTest::qWait(1);
        f.pickLanguage(c.language);
        auto* line = f.top()->findChild<QLabel*>("dataLocation");
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->accessibleName(), c.said);
        // The visible text may contain zero-width spaces (U+200B), which let a long path or
        // address wrap. They are removed for the comparison, while the accessible name above must
        // match without that step.
        EXPECT_EQ(line->text().remove(QChar(0x200B)), c.said);
        // Joins the places where the password could slip through; the accessible name is already
        // covered by the exact comparison above.
        EXPECT_FALSE((line->text() + line->toolTip() + line->accessibleDescription()).contains("secret"));
        if (*c.setting)
            EXPECT_EQ(QString::fromStdString(f.dir.db().location()), named) << "as the title names it";
        else
            EXPECT_TRUE(line->toolTip().endsWith(f.dir.dbFile())) << line->toolTip().toStdString();
    }
}

// The painted actions of a row reach a screen reader as the actions cell's text, each row tells
// the keys that do them, and the hint of the leak route is the page's description; all in the
// window's language.
TEST(ProjectList, RowActionsAndTheHintAsAReaderMeetsThem)
{
    AppFixture f;
    // The language is changed before the project exists, so the row's texts have to be made in
    // German from the start.
    f.pickLanguage("de_DE");
    f.states->projectState.createProject(makeProject("P1", "Halle 3"));
    QTest::qWait(1);
    FrozenColumnTableView* table = listPage(f)->table();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->tableInterface(), nullptr);
    // cellAt() counts data cells without the headers, so row 0 is the first project and the
    // model's column numbers apply.
    QAccessibleInterface* actions = view->tableInterface()->cellAt(0, ProjectTableModel::Actions);
    ASSERT_NE(actions, nullptr);
    // Both actions repeat the project's name, so the cell makes sense when it is read without the
    // rest of the row.
    EXPECT_EQ(actions->text(QAccessible::Name), "Projekt Halle 3 öffnen, Projekt Halle 3 löschen");
    QAccessibleInterface* name = view->tableInterface()->cellAt(0, ProjectTableModel::Name);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(QAccessible::Name), "Halle 3");
    EXPECT_EQ(name->text(QAccessible::Description), "Eingabe öffnet das Projekt, Entf löscht es.");

    f.app->navigator().pushNamed(QStringLiteral("/Leak"));
    QTest::qWait(1);
    // Asks the page now on top, the one pushed for the leak route, and not the list that it
    // covers.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.top())->text(QAccessible::Description),
        "Bitte wählen Sie ein Projekt um Leck-Details zu sehen");
}
