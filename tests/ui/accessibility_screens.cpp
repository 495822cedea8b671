// Shows one screen of the window, with data, for a screen reader's view of it to be walked from
// outside (tests/ui/accessibility_walk.py):
//   quor_accessibility_screens <screen> <language> [language ...]
// screen: projects | project | company | help, or a dialog: history (a leak's repair history on
// the project screen) | viewer (its first photo, large) | progress (the report's progress, as
// while pages are written) | database (from the app bar); language: en_US | de_DE | zh_CH.
// Prints "ready <language>" once the screen is up in the first language; each line "next" on the
// standard input switches the window to the following language through the language menu, as a
// user would, and prints "ready" again; the end of the input closes the window. A dialog is
// closed for the switch and opened again, as the menu cannot be reached while it is open.
// Runs on a real display (QT_QPA_PLATFORM=xcb) so the accessibility bridge is there.
#include <cstdio>
#include <iostream>

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

#include "commands/repair_commands.h"
#include "detail_screen.h"
#include "fixtures.h"
#include "test_application.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/project_detail/media/photo_viewer.h"
#include "ui/pages/project_detail/repair_row.h"
#include "ui_support.h"

namespace {

void seedProjects(AppFixture& f)
{
    auto north = makeProject("P1", "Werk Nord");
    auto east = makeProject("P2", "Plant East");
    east->create_at = "1652432078";
    f.states->projectState.createProject(north);
    f.states->projectState.createProject(east);
    for (int i = 1; i <= 2; ++i) {
        auto leak = makeLeak("L" + std::to_string(i), "P1");
        leak->tag = "T-" + std::to_string(100 + i);
        leak->location = "Halle " + std::to_string(i);
        f.states->leakState.createLeakNoNotify(leak);
    }
    f.states->leakState.notify();
}

// The first leak has a repair on record, so its row shows a status, a history and a saved date.
void seedRepair(AppFixture& f)
{
    ScriptedDialogs quiet;
    saveRepair(*f.states, quiet, f.app->localizations(), *f.states->leakState.findLeakByID("L1"),
        { "assigned", "Jana Berg", {}, "Kupplung tauschen", {} }, true);
}

bool isDialog(const QString& screen)
{
    return screen == "history" || screen == "viewer" || screen == "progress" || screen == "database"
        || screen == "field";
}

// The window's own dialogs for the progress, as the report shows it.
std::unique_ptr<WidgetDialogs> progressDialogs;

void openDialog(AppFixture& f, const QString& screen)
{
    const AppLocalizations& t = f.app->localizations();
    if (screen == "history") {
        auto* page = qobject_cast<ProjectDetailPage*>(f.top());
        page->leakList()->panelAt(0)->repairRow()->showHistory();
    } else if (screen == "viewer") {
        // As a click on the photo opens it, without waiting for it to close.
        auto* viewer = new PhotoViewer(f.dir.appFolder() + "/storage/P1/images/L1_1.jpg",
            t.tag() + ": T-101 – " + t.picture() + " 1", f.app.get(), t.close());
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->open();
    } else if (screen == "progress") {
        progressDialogs = std::make_unique<WidgetDialogs>(f.app.get());
        progressDialogs->cancellableProgressStart(t.generatePdfReport(), t.cancel());
        progressDialogs->progressStep(3, 12, t.reportLayingOut());
    } else if (screen == "field") {
        f.scaffold()->findChild<QToolButton*>("fieldAccessButton")->click();
    } else {
        f.scaffold()->findChild<QToolButton*>("databaseButton")->click();
    }
    QTest::qWait(100);
}

void closeDialog()
{
    if (progressDialogs) {
        progressDialogs->progressEnd();
        progressDialogs.reset();
    } else if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
    }
    QTest::qWait(100);
}

bool showScreen(AppFixture& f, const QString& screen)
{
    if (screen == "projects" || screen == "database" || screen == "field")
        return true;
    if (screen == "company") {
        f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
        return true;
    }
    if (screen == "help") {
        f.app->navigator().pushNamed(QStringLiteral("/Help"));
        return true;
    }
    if (screen == "project" || screen == "history" || screen == "viewer" || screen == "progress") {
        DetailScreen detail(f);
        detail.open("P1");
        if (!detail.page)
            return false;
        // The first leak's panel, with its repair row, in view.
        detail.panel(0);
        return true;
    }
    return false;
}

void sayReady(const QString& language)
{
    std::cout << "ready " << language.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::cerr << "usage: quor_accessibility_screens projects|project|company|help <language> [language ...]"
                  << std::endl;
        return 2;
    }
    AppFixture f(QSize(1280, 800));
    f.app->move(0, 0);
    seedProjects(f);
    seedRepair(f);
    {
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(0x3a, 0x6e, 0xa5));
        QDir().mkpath(f.dir.appFolder() + "/storage/P1/images");
        photo.save(f.dir.appFolder() + "/storage/P1/images/L1_1.jpg", "JPEG", 85);
    }
    f.pickLanguage(args[1]);
    if (!showScreen(f, args[0])) {
        std::cerr << "no such screen: " << args[0].toStdString() << std::endl;
        return 2;
    }
    f.app->activateWindow();
    if (isDialog(args[0]))
        openDialog(f, args[0]);
    QTest::qWait(200);
    sayReady(args[1]);

    QStringList languages = args.mid(2);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0 || languages.isEmpty()) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        const QString language = languages.takeFirst();
        if (isDialog(args[0]))
            closeDialog();
        f.pickLanguage(language);
        if (isDialog(args[0]))
            openDialog(f, args[0]);
        QTest::qWait(200);
        sayReady(language);
    });
    // A walker that died leaves no window behind.
    QTimer::singleShot(120000, &app, &QApplication::quit);
    return app.exec();
}
