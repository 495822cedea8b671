#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "ui/frame/my_scaffold.h"
#include "ui/frame/side_bar.h"
#include "ui/frame/theme.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/project/project_page.h"
#include "ui_support.h"

// Asks for pages directly, without the navigator. The cases show that "/" leads to the project
// page, that a query and fragment are dropped ("/Help?from=menu#top" gives "/Help"), and that case
// matters ("/project" is unknown).
TEST(Routes, LookupByExactPathOnly)
{
    AppFixture f(QSize(1024, 768), false);
    struct Case {
        // nullopt is a route without a name, which gets a different text from a name that matches
        // nothing.
        std::optional<QString> name;
        QString pageState; // expected page state afterwards ("" = unchanged)
        QString bareText;  // expected bare text for unknown routes
        QString highlight; // expected highlighted side-bar entry for known routes
    } cases[] = {
        { "/", "/Project", "", "/Project" },
        { "/Project", "/Project", "", "/Project" },
        { "/Leak", "/Leak", "", "/Project" },
        { "/ServiceCompany", "/ServiceCompany", "", "/ServiceCompany" },
        { "/Help?from=menu#top", "/Help", "", "/Help" },
        { "/project", "", "no match route , No route", "" },
        { "/Nowhere", "", "no match route , No route", "" },
        { std::nullopt, "", "name == null , No route", "" },
    };
    for (const Case& c : cases) {
        // A marker that no route sets, so that an unknown route can be shown to leave the page
        // state alone.
        f.states->pageState.setPage("unchanged");
        // The test owns the page, which is deleted at the end of each round.
        std::unique_ptr<Page> page(f.app->pageForRoute(c.name));
        const QString label = c.name.value_or("(none)");
        // An empty bareText marks a known route: it has a scaffold and sets the page state, while
        // an unknown one has neither effect.
        if (c.bareText.isEmpty()) {
            EXPECT_EQ(f.states->pageState.page(), c.pageState) << label.toStdString();
            auto* scaffold = page->findChild<MyScaffold*>();
            ASSERT_NE(scaffold, nullptr) << label.toStdString();
            EXPECT_EQ(scaffold->highlightRoute(), c.highlight);
        } else {
            EXPECT_EQ(f.states->pageState.page(), "unchanged") << label.toStdString();
            EXPECT_EQ(page->findChild<MyScaffold*>(), nullptr);
            auto* text = page->findChild<QLabel*>("routeText");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), c.bareText);
        }
    }
}

TEST(Frame, SideBarStartsHiddenWhenNarrowAndOpenWhenWide)
{
    {
        AppFixture f(QSize(700, 700));
        // The layout reaches its final width only once events have run, and the narrow or wide
        // mode depends on that width.
        ASSERT_TRUE(waitUntil([&] { return f.scaffold()->width() == 700; }));
        EXPECT_TRUE(f.scaffold()->isNarrow());
        EXPECT_FALSE(f.scaffold()->isSideBarShown());
        f.scaffold()->toggleSideBar();
        // In narrow mode the bar is a drawer whose opening and closing are waited for; in wide
        // mode below, the state is checked straight after the toggle.
        EXPECT_TRUE(waitUntil([&] { return f.scaffold()->isSideBarShown(); }));
        f.scaffold()->closeDrawer();
        EXPECT_TRUE(waitUntil([&] { return !f.scaffold()->isSideBarShown(); }));
    }
    {
        AppFixture f(QSize(1024, 768));
        ASSERT_TRUE(waitUntil([&] { return f.scaffold()->width() == 1024; }));
        EXPECT_FALSE(f.scaffold()->isNarrow());
        EXPECT_TRUE(f.scaffold()->isSideBarShown());
        f.scaffold()->toggleSideBar(); // the menu button folds it away and back
        EXPECT_FALSE(f.scaffold()->isSideBarShown());
        f.scaffold()->toggleSideBar();
        EXPECT_TRUE(f.scaffold()->isSideBarShown());
    }
}

TEST(Frame, SideBarOpensRoutesOnTopAndIgnoresTheHighlightedEntry)
{
    AppFixture f;
    // Looks the scaffold up on every call, because each page in the stack brings its own side bar.
    auto entry = [&](const QString& route) { return f.scaffold()->findChild<SideBarEntry*>("sideBar:" + route); };
    QTest::mouseClick(entry("/Project"), Qt::LeftButton);
    EXPECT_EQ(f.app->navigator().pages().size(), 1) << "the highlighted entry does nothing";

    QTest::mouseClick(entry("/Help"), Qt::LeftButton);
    ASSERT_EQ(f.app->navigator().pages().size(), 2);
    EXPECT_EQ(f.states->pageState.page(), "/Help");
    EXPECT_EQ(f.scaffold()->highlightRoute(), "/Help");

    // pop() tells whether a page was removed: true here with two pages, false below when just the
    // start screen is left.
    EXPECT_TRUE(f.app->navigator().pop());
    EXPECT_EQ(f.app->navigator().pages().size(), 1);
    EXPECT_EQ(f.states->pageState.page(), "/Project") << "the screen shown again names its route";
    EXPECT_FALSE(f.app->navigator().pop()) << "the start screen stays";
}

TEST(Languages, PickingChineseRebuildsTheFrame)
{
    AppFixture f;
    f.pickLanguage("zh_CH");
    // The menu's code "zh_CH" ends up as the locale "zh_CN".
    EXPECT_EQ(f.app->currentLocale().toString(), "zh_CN");
    QStringList menu;
    for (QAction* a : f.scaffold()->languageMenu()->actions())
        menu << a->text();
    // The language names are translated too, so the menu has to be filled anew after a switch.
    EXPECT_EQ(menu, (QStringList { "英语", "简体中文", "德语" }));
    QStringList sideBar;
    for (SideBarEntry* e : f.scaffold()->sideBar()->entries())
        sideBar << e->title();
    EXPECT_EQ(sideBar, (QStringList { "项目", "泄漏详情", "服务公司", "帮助" }));
    EXPECT_EQ(f.scaffold()->findChild<QToolButton*>("languageButton")->toolTip(), "语言设定");

    f.pickLanguage("de_DE");
    // The list is appended to below, so the Chinese titles have to go first.
    sideBar.clear();
    // The entries are fetched again, as the switch rebuilds the frame and earlier pointers may no
    // longer be valid.
    for (SideBarEntry* e : f.scaffold()->sideBar()->entries())
        sideBar << e->title();
    EXPECT_EQ(sideBar, (QStringList { "Projekt", "Leck-Details", "Service-Firma", "Hilfe" }));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen")
        << "the toolkit's own texts follow the language";
}

// Run by ctest once per system language (see CMakeLists.txt) with the language it should pick.
TEST(SystemLanguage, FollowsTheSystemUntilOneIsChosen)
{
    // Without the variable, as when the test is started by hand, English is expected.
    const QString expected = qEnvironmentVariable("QUOR_EXPECTED_LANGUAGE", "en");
    AppFixture f;
    EXPECT_EQ(f.app->localizations().localeName(), expected);
    // Compared with the localization's own text and not a literal, since the language differs from
    // run to run.
    EXPECT_EQ(f.scaffold()->sideBar()->entries()[0]->title(), f.app->localizations().project());
    // An explicit choice wins over the system language, whichever that was.
    f.pickLanguage("en_US");
    EXPECT_EQ(f.scaffold()->sideBar()->entries()[0]->title(), "Project");
}

TEST(WindowDialogs, ButtonGivesItsLabelAndAClickOutsideCloses)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    WidgetDialogs dialogs(&window);

    // Schedules an action for the next dialog. It has to be called before message(), which doesn't
    // return until the dialog is closed.
    auto clickLater = [&](const std::function<void(QDialog*)>& act) {
        // act is captured by value, because the reference passed in may be gone by the time the
        // timer fires.
        QTimer::singleShot(50, [act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The top-level widgets include the test window and possibly dialogs that are
                // closed but not yet deleted, hence the checks for name and visibility.
                if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == "messageDialog" && d->isVisible())
                    act(d);
            }
        });
    };
    // The button's object name is built from its label, and that same label is what message()
    // returns.
    clickLater([](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("dialogButton:yes"), Qt::LeftButton); });
    EXPECT_EQ(dialogs.message("Delete Project: A", "Are you sure to delete ? ", { "yes", "Cancel" }), "yes");

    // The point (5, 5) is in the top left corner of the 600 x 400 window, away from the dialog.
    clickLater([&](QDialog*) { QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5)); });
    EXPECT_EQ(dialogs.message("Import Project", "Done !", { "Ok" }), "") << "closed by a click outside";

    // Escape gives the same empty answer as a click outside, so a caller can't tell the two apart.
    clickLater([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.message("Import Project", "Done !", { "Ok" }), "");

    dialogs.progressStart("Import Project ...");
    // progressStart() doesn't block, so the dialog can be picked up here as the active modal
    // widget.
    auto* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(progress, nullptr);
    QTest::keyClick(progress, Qt::Key_Escape);
    EXPECT_TRUE(progress->isVisible()) << "the user cannot close a progress dialog";
    dialogs.progressEnd();
    QTest::qWait(1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A cancellable progress dialog: its Cancel button has the focus, Space or Escape press it (Enter
// does not: a key meant for something else must not throw the work away); the dialog stays until
// the command has stopped and closes it.
TEST(WindowDialogs, ACancellableProgressIsCancelledByItsButtonOrEscape)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    WidgetDialogs dialogs(&window);
    // Each round opens a new dialog, which also shows that a cancelled run leaves nothing behind
    // for the next.
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Escape }) {
        dialogs.cancellableProgressStart("Generate PDF report …", "Cancel");
        auto* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(progress, nullptr);
        auto* cancel = progress->findChild<QPushButton*>("progressCancel");
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        EXPECT_TRUE(cancel->focusPolicy() & Qt::TabFocus);
        // The focus arrives only after the window system has activated the dialog, so it is waited
        // for.
        EXPECT_TRUE(waitUntil([&] { return cancel->hasFocus(); }));
        auto* bar = progress->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        dialogs.progressStep(0, 0, "Laying out the pages …");
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
        // share.
        EXPECT_EQ(bar->maximum(), 0) << "moves without end while the total is not known";
        dialogs.progressStep(3, 7, "3 of 7 pages written");
        EXPECT_EQ(bar->maximum(), 7);
        EXPECT_EQ(bar->value(), 3);
        EXPECT_EQ(progress->findChild<QLabel*>("progressText")->text(), "3 of 7 pages written");

        // Sent straight to the focused button, where it would be most likely to press it.
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_FALSE(dialogs.progressCancelled());
        // Space acts on the button and Escape on the dialog; the cast gives both branches of the
        // conditional a common type.
        QTest::keyClick(key == Qt::Key_Space ? static_cast<QWidget*>(cancel) : progress, key);
        EXPECT_TRUE(dialogs.progressCancelled());
        // Once cancelled, the button is disabled and the bar falls back from 3 of 7 to the busy
        // indicator, while the dialog waits for progressEnd().
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(bar->maximum(), 0);
        EXPECT_TRUE(progress->isVisible());
        dialogs.progressEnd();
        QTest::qWait(1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // progressEnd() also resets the flag, so progressCancelled() has to be read before the
        // dialog is ended.
        EXPECT_FALSE(dialogs.progressCancelled());
    }
}

// What is copied of a message (an address, a path) is the text as given, without the invisible
// break opportunities the dialog adds to wrap it.
TEST(WindowDialogs, CopiedTextsHoldNoInvisibleBreaks)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    WidgetDialogs dialogs(&window);
    const QString text = "File: report_Druckluftleckage-Ortung_Werk-Nord_Halle-1-bis-12.pdf\nFolder: "
                         "/home/anwender/Dokumente/Berichte";
    // Filled inside the timer and checked after message() has returned. Capturing by reference
    // works because the blocking call keeps this scope alive.
    QString shown;
    QTimer::singleShot(100, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || d->objectName() != "messageDialog" || !d->isVisible())
                continue;
            auto* body = d->findChild<QLabel*>("dialogText");
            shown = body->text();
            // Ctrl+A and Ctrl+C work on the label's own text selection, so it gets the focus
            // first.
            body->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(body, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(body, Qt::Key_C, Qt::ControlModifier);
            QTest::qWait(10);
            // Closes the dialog, which lets message() return; without it the test would hang.
            QTest::keyClick(d, Qt::Key_Escape);
        }
    });
    // Emptied first, so that text left over from an earlier copy can't satisfy the check.
    QGuiApplication::clipboard()->clear();
    dialogs.message("PDF not opened", text, { "Ok" });
    // U+200B is the zero-width space. It has to be in the displayed text, or the comparison with
    // the clipboard would prove nothing.
    EXPECT_TRUE(shown.contains(QChar(0x200B))) << "the dialog wraps the long name";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// Enter in a question about deleting presses the button that keeps the data; a long name without
// blanks in the title wraps inside the dialog instead of being cut.
TEST(WindowDialogs, EnterKeepsTheDataAndLongTitlesWrap)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    WidgetDialogs dialogs(&window);
    const QString longName = QString("Druckluftleckage-Ortung_Werk-Nord_Halle-1-bis-12_Lackiererei_2026-12-15");
    QString seenTitle;
    int titleHeightNeeded = 0;
    int titleHeightGiven = 0;
    QTimer::singleShot(100, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || d->objectName() != "messageDialog" || !d->isVisible())
                continue;
            auto* title = d->findChild<QLabel*>("dialogTitle");
            seenTitle = title->text().remove(QChar(0x200B));
            titleHeightNeeded = title->heightForWidth(title->width());
            titleHeightGiven = title->height();
            EXPECT_LE(d->frameGeometry().width(), 700);
            // The focus arrives with the dialog's own events, later on a slow machine.
            auto* cancel = d->findChild<QPushButton*>("dialogButton:Cancel");
            waitUntil([&] { return cancel->hasFocus(); });
            EXPECT_TRUE(cancel->hasFocus());
            QTest::keyClick(d, Qt::Key_Return);
        }
    });
    EXPECT_EQ(
        dialogs.confirm("Delete Project: " + longName, "Are you sure to delete ? ", { "yes", "Cancel" }, "Cancel"),
        "Cancel");
    EXPECT_EQ(seenTitle, "Delete Project: " + longName);
    EXPECT_GT(titleHeightNeeded, 0);
    EXPECT_GE(titleHeightGiven, titleHeightNeeded) << "the whole wrapped title is shown";
}

// The side bar and the drawer work from the keyboard: Tab reaches the entries, Enter picks one,
// Escape closes the drawer.
TEST(Frame, SideBarAndDrawerFromTheKeyboard)
{
    // 700 is narrow enough for the side bar to be a drawer, as the width test above shows.
    AppFixture f(QSize(700, 700));
    ASSERT_TRUE(waitUntil([&] { return f.scaffold()->width() == 700; }));
    auto* menu = f.scaffold()->findChild<QToolButton*>("menuButton");
    // Keyboard focus needs an active window, and the Escape below is sent to whatever widget has
    // the focus.
    f.app->activateWindow();
    menu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.scaffold()->isSideBarShown(); }));
    auto* help = f.scaffold()->findChild<SideBarEntry*>("sideBar:/Help");
    // Tab reaches the entry, but a mouse click doesn't move the focus to it.
    EXPECT_EQ(help->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !f.scaffold()->isSideBarShown(); }));

    QTest::keyClick(menu, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return f.scaffold()->isSideBarShown(); }));
    help->setFocus(Qt::TabFocusReason);
    QTest::keyClick(help, Qt::Key_Return);
    // Picking an entry by key opens its page on top of the start screen, as a click does.
    EXPECT_EQ(f.app->navigator().pages().size(), 2);
    EXPECT_EQ(f.states->pageState.page(), "/Help");
}

namespace {

// The database dialog, opened from the app bar in English; null when it did not show.
QDialog* openDatabaseDialog(AppFixture& f)
{
    f.pickLanguage("en_US");
    f.scaffold()->findChild<QToolButton*>("databaseButton")->click();
    QDialog* dialog = nullptr;
    waitUntil([&] { return (dialog = f.app->findChild<QDialog*>("databaseDialog")) && dialog->isVisible(); });
    return dialog;
}

} // namespace

// The connection field takes typing only while the server is chosen: with the local file it is
// kept as it was, greyed out, and so is its test.
TEST(Frame, DatabaseDialogConnectionOnlyForTheServer)
{
    AppFixture f;
    QDialog* dialog = openDatabaseDialog(f);
    ASSERT_TRUE(dialog);
    auto* local = dialog->findChild<QRadioButton*>("useLocalFile");
    auto* server = dialog->findChild<QRadioButton*>("useServer");
    auto* field = dialog->findChild<QLineEdit*>("serverConnection");
    auto* test = dialog->findChild<QPushButton*>("testConnection");
    ASSERT_TRUE(local->isChecked());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(test->isEnabled());
    QTest::keyClicks(field, "host=/tmp");
    EXPECT_EQ(field->text(), "") << "nothing typed into a field that is not used";
    EXPECT_TRUE(local->isChecked());

    server->click();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(test->isEnabled());
    QTest::keyClicks(field, "service=quor");
    local->click();
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(field->text(), "service=quor") << "kept for a return to the server";
    server->click();
    EXPECT_TRUE(field->isEnabled());
}

// "Test connection" with a password in the setting says why it will not be used, in the words
// the save uses, and never shows the password; the server is not asked.
TEST(Frame, DatabaseDialogTestRefusesAPassword)
{
    AppFixture f;
    QDialog* dialog = openDatabaseDialog(f);
    ASSERT_TRUE(dialog);
    dialog->findChild<QRadioButton*>("useServer")->click();
    auto* field = dialog->findChild<QLineEdit*>("serverConnection");
    auto* status = dialog->findChild<QLabel*>("connectionStatus");
    const AppLocalizationsEn en;
    for (const QString setting : { "postgresql://u:secret@127.0.0.1:1/db", "host=127.0.0.1 port=1 password=secret",
             "postgresql://u@127.0.0.1:1/db?password=secret" }) {
        SCOPED_TRACE(setting.toStdString());
        field->clear();
        QTest::keyClicks(field, setting);
        EXPECT_FALSE(status->isVisible());
        dialog->findChild<QPushButton*>("testConnection")->click();
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->text(), en.serverPasswordRefused());
        EXPECT_EQ(field->accessibleDescription(), en.serverPasswordRefused()) << "said with the field";
        EXPECT_FALSE(status->text().contains("secret"));
        EXPECT_EQ(status->palette().color(QPalette::WindowText), Theme::error);
        EXPECT_EQ(field->text(), setting) << "what was typed stays";
    }
    dialog->findChild<QPushButton*>("saveDatabase")->click();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages()[0], "message|Database|" + en.serverPasswordRefused() + "|Ok")
        << f.dialogs.messages()[0].toStdString();
}

// "Database" from the app bar: the connection is typed once the server is chosen; a refused one
// keeps the dialog open with what was typed, and the local file closes it with nothing changed.
TEST(Frame, DatabaseDialogFromTheAppBar)
{
    AppFixture f;
    QDialog* dialog = openDatabaseDialog(f);
    ASSERT_TRUE(dialog);
    auto* local = dialog->findChild<QRadioButton*>("useLocalFile");
    auto* server = dialog->findChild<QRadioButton*>("useServer");
    auto* field = dialog->findChild<QLineEdit*>("serverConnection");
    EXPECT_TRUE(local->isChecked());
    EXPECT_TRUE(dialog->findChild<QLabel*>("databaseInUse")->text().endsWith("/quor/quor.db"));

    server->click();
    QTest::keyClicks(field, "host=/tmp password=secret");
    EXPECT_TRUE(server->isChecked());
    dialog->findChild<QPushButton*>("saveDatabase")->click();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_TRUE(f.dialogs.messages()[0].startsWith("message|Database|The connection holds a password."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field->text(), "host=/tmp password=secret");

    local->click();
    dialog->findChild<QPushButton*>("saveDatabase")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(f.dialogs.messages().size(), 1) << "nothing changed, nothing to say";
    EXPECT_EQ(f.states->data.storedServer(), "");
}

// A screen reader names the app bar's icon buttons and meets the side bar as the tabs of the
// window's pages, the current one selected, each pressed as with Enter; names follow the language.
// Opening a project, or going back, puts the keyboard on the new screen, not on the menu button.
TEST(Frame, AppBarAndSideBarAsAReaderMeetsThem)
{
    AppFixture f;
    f.app->activateWindow();
    f.pickLanguage("de_DE");
    const auto nameOf = [](QObject* object) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
        return a ? a->text(QAccessible::Name) : QString("<none>");
    };
    MyScaffold* frame = f.scaffold();
    const std::pair<const char*, QString> buttons[]
        = { { "menuButton", "Navigationsmenü" }, { "backButton", "Zurück" }, { "databaseButton", "Datenbank" },
              { "unitSystemButton", "Einheiten" }, { "languageButton", "Spracheinstellungen" } };
    for (const auto& [name, expected] : buttons)
        EXPECT_EQ(nameOf(frame->findChild<QToolButton*>(name)), expected) << name;

    QStringList tabs;
    for (SideBarEntry* entry : frame->findChildren<SideBarEntry*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(entry);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::PageTab);
        EXPECT_TRUE(a->state().focusable);
        tabs << a->text(QAccessible::Name) + (a->state().selected ? "*" : "");
    }
    EXPECT_EQ(tabs, (QStringList { "Projekt*", "Leck-Details", "Service-Firma", "Hilfe" }));

    f.states->projectState.createProject(makeProject("P1", "North"));
    QTest::qWait(1);
    auto* projects = qobject_cast<MyProjectPage*>(f.top());
    ASSERT_NE(projects, nullptr);
    projects->openProjectAt(0);
    QTest::qWait(1);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(f.scaffold()->content()->isAncestorOf(focused)) << focused->objectName().toStdString();

    QAccessibleInterface* help
        = QAccessible::queryAccessibleInterface(f.scaffold()->findChild<SideBarEntry*>("sideBar:/Help"));
    help->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(1);
    EXPECT_EQ(f.states->pageState.page(), "/Help");
    tabs.clear();
    for (SideBarEntry* entry : f.scaffold()->findChildren<SideBarEntry*>())
        tabs << nameOf(entry) + (QAccessible::queryAccessibleInterface(entry)->state().selected ? "*" : "");
    EXPECT_EQ(tabs, (QStringList { "Projekt", "Leck-Details", "Service-Firma", "Hilfe*" }));

    ASSERT_TRUE(f.app->navigator().pop());
    QTest::qWait(1);
    focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused->objectName(), "menuButton");
    EXPECT_TRUE(f.scaffold()->content()->isAncestorOf(focused)) << focused->objectName().toStdString();
}

// Enter presses the button the keyboard is on: Tab to "Test connection" and Enter tests, on to
// Cancel and Enter leaves with nothing stored; Enter in the connection field presses Save.
TEST(Frame, DatabaseDialogEnterPressesTheFocusedButton)
{
    AppFixture f;
    QDialog* dialog = openDatabaseDialog(f);
    ASSERT_TRUE(dialog);
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    dialog->findChild<QRadioButton*>("useServer")->click();
    auto* field = dialog->findChild<QLineEdit*>("serverConnection");
    auto* status = dialog->findChild<QLabel*>("connectionStatus");
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, "host=127.0.0.1 port=1 password=secret");
    const AppLocalizationsEn en;

    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(f.dialogs.messages().size(), 1) << "Save, the default";
    EXPECT_TRUE(f.dialogs.messages()[0].startsWith("message|Database|The connection holds a password."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keyboard stays where it was";

    QStringList visited;
    const QPointer<QDialog> open(dialog); // gone once closed
    for (const char* press : { "test", "cancel" }) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (std::string(press) == "test") {
            EXPECT_TRUE(status->isVisible()) << "the test ran";
            EXPECT_EQ(status->text(), en.serverPasswordRefused());
            EXPECT_EQ(f.dialogs.messages().size(), 1) << "not saved again";
            EXPECT_TRUE(dialog->isVisible());
        }
    }
    EXPECT_EQ(visited, (QStringList { "testConnection", "cancelDatabase" }));
    EXPECT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << "Cancel closed it";
    EXPECT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.states->data.storedServer(), "");
}
