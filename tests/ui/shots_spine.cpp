#include <functional>

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "commands/report_command.h"
#include "fixtures.h"
#include "shots.h"
#include "ui/frame/side_bar.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/project/frozen_column_table_view.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project/project_table_model.h"
#include "ui_support.h"

namespace {

const QStringList kLanguages { "en_US", "de_DE", "zh_CH" };

MyProjectPage* listOf(AppFixture& f)
{
    // Gives null when another page is on top. The callers use the result unchecked, so call it
    // only while the project list is the top page.
    return qobject_cast<MyProjectPage*>(f.top());
}

void addProjects(AppFixture& f, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string id = "P" + std::to_string(i + 1);
        auto project = makeProject(id, "Werk Nord – Halle " + std::to_string(i + 1));
        // Start times lie one day (86400 s) apart, so no two projects share one.
        project->create_at = std::to_string(1652345678 + i * 86400);
        f.states->projectState.createProject(project);
    }
}

} // namespace

// The list after a deletion in the middle of 300 rows: where it was, the next row selected.
static RegisterShots keptPosition("list_after_delete", [](const QString& out) {
    for (const QString& lang : kLanguages) {
        AppFixture f(QSize(1024, 768));
        f.pickLanguage(lang);
        addProjects(f, 300);
        FrozenColumnTableView* table = listOf(f)->table();
        // The table can scroll only once its rows are laid out; before that the maximum is 0 and
        // scrollTo would have no room to move.
        waitUntil([&] { return table->verticalScrollBar()->maximum() > 0; });
        table->scrollTo(listOf(f)->model()->index(140, 1), QAbstractItemView::PositionAtTop);
        f.app->activateWindow();
        table->setFocus(Qt::TabFocusReason);
        // Row 145 is five rows below the one put at the top, so the selection is in view with rows
        // on both sides of it, and a jump of the list after the deletion would show.
        table->selectionModel()->setCurrentIndex(
            listOf(f)->model()->index(145, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        saveShot(f.app.get(), QString("%1/list_before_delete_%2.png").arg(out, lang));
        // The answer has to be queued before the key press, because the deletion asks its question
        // while the key is being handled.
        f.dialogs.buttonAnswers.push_back("yes");
        QTest::keyClick(table, Qt::Key_Delete);
        saveShot(f.app.get(), QString("%1/list_after_delete_%2.png").arg(out, lang));
    }
});

static RegisterShots emptyList("empty_list", [](const QString& out) {
    for (const QString& lang : kLanguages) {
        for (const QSize size : { QSize(1024, 768), QSize(700, 700) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            saveShot(f.app.get(), QString("%1/empty_list_%2_%3.png").arg(out, lang).arg(size.width()));
        }
    }
});

// Every kind of control with the keyboard focus, as Tab moves it through the window.
static RegisterShots focusFrames("focus", [](const QString& out) {
    AppFixture f(QSize(1024, 768));
    addProjects(f, 5);
    f.app->activateWindow();
    const struct {
        const char* name;
        std::function<QWidget*()> widget;
    } steps[] = {
        { "menu", [&] { return f.scaffold()->findChild<QToolButton*>("menuButton"); } },
        { "language", [&] { return f.scaffold()->findChild<QToolButton*>("languageButton"); } },
        { "sidebar", [&] { return static_cast<QWidget*>(f.scaffold()->findChild<SideBarEntry*>("sideBar:/Help")); } },
        { "import", [&] { return static_cast<QWidget*>(f.top()->findChild<QPushButton*>("importButton")); } },
        { "refresh", [&] { return static_cast<QWidget*>(f.top()->findChild<QToolButton*>("refreshButton")); } },
        { "table", [&] { return static_cast<QWidget*>(listOf(f)->table()); } },
    };
    for (const auto& step : steps) {
        // The widget is looked up only when its turn comes. One that is not found is skipped, so
        // its picture is missing and the run goes on.
        QWidget* w = step.widget();
        if (!w)
            continue;
        // The reason tells the widget that the focus came from the keyboard, which styles may draw
        // differently from a mouse click.
        w->setFocus(Qt::TabFocusReason);
        saveShot(f.app.get(), QString("%1/focus_%2.png").arg(out, step.name));
    }
    f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
    QTest::qWait(50);
    for (const char* name : { "field:name", "saveCompany", "uploadLogo", "deleteLogo" }) {
        if (QWidget* w = f.top()->findChild<QWidget*>(name)) {
            w->setFocus(Qt::TabFocusReason);
            // The colon of an object name is kept out of the file name: "field:name" becomes
            // focus_company_field_name.png.
            saveShot(f.app.get(), QString("%1/focus_company_%2.png").arg(out, QString(name).replace(':', '_')));
        }
    }
});

namespace {

// One confirmation over the window in each language, saved as "<stem>_<language>.png"; a window
// of its own, so run it on a display (QT_QPA_PLATFORM=xcb under Xvfb).
void shootConfirmation(
    const QString& out, const QString& stem, const std::function<void(Dialogs&, const AppLocalizations&)>& ask)
{
    for (const QString& lang : kLanguages) {
        AppFixture f(QSize(1024, 768));
        // The grab below is cut from the screen's origin, so the window has to stand there.
        f.app->move(0, 0);
        f.pickLanguage(lang);
        // Real dialogs take the place of the fixture's scripted ones, which would leave nothing to
        // photograph.
        WidgetDialogs dialogs(f.app.get());
        // The timer is started before the question because ask returns only when the dialog is
        // closed. It fires inside the dialog's own event loop, takes the picture, then presses
        // Escape so that ask can return. The lambda holds references to locals of this round, so
        // ask must still be waiting when the 300 ms are over.
        QTimer::singleShot(300, [&] {
            QGuiApplication::primaryScreen()
                ->grabWindow(0)
                .copy(QRect(QPoint(0, 0), f.app->frameSize()))
                .save(QString("%1/%2_%3.png").arg(out, stem, lang));
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "messageDialog" && w->isVisible())
                    QTest::keyClick(w, Qt::Key_Escape);
        });
        ask(dialogs, f.app->localizations());
    }
}

} // namespace

// The delete confirmation of a project with a long name.
static RegisterShots longConfirmation("long_confirmation", [](const QString& out) {
    shootConfirmation(out, "confirm_long", [](Dialogs& dialogs, const AppLocalizations& t) {
        dialogs.confirm(t.deleteProject()
                + ": Druckluftleckage-Ortung_Werk-Nord_Halle-1-bis-12_Lackiererei_und_Kompressorstation_2026-12-15 "
                  "(Nachmessung nach Reparatur der Ringleitung)",
            t.areYouSureToDelete(), { "yes", t.cancel() }, t.cancel());
    });
});

// The refusal of a save whose leak another workstation changed (data on a server).
static RegisterShots conflictDialog("conflict_dialog", [](const QString& out) {
    shootConfirmation(out, "conflict", [](Dialogs& dialogs, const AppLocalizations& t) {
        // The text names the leak first and then the changed fields, here location and note joined
        // by a comma.
        dialogs.confirm(t.changedElsewhereTitle(),
            t.changedElsewhere().arg(t.leakNamed().arg("T-0815"), t.location() + ", " + t.note()),
            { t.reload(), t.cancel() }, t.cancel());
    });
});

// "Database" from the app bar: as it opens, and after a connection test that failed.
static RegisterShots databaseDialog("database_dialog", [](const QString& out) {
    for (const QString& lang : kLanguages) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        f.scaffold()->findChild<QToolButton*>("databaseButton")->click();
        QWidget* dialog = nullptr;
        waitUntil([&] { return (dialog = f.app->findChild<QWidget*>("databaseDialog")) && dialog->isVisible(); });
        const auto shoot = [&](const QString& stem) {
            QTest::qWait(300);
            QGuiApplication::primaryScreen()
                ->grabWindow(0)
                .copy(QRect(QPoint(0, 0), f.app->frameSize()))
                .save(QString("%1/%2_%3.png").arg(out, stem, lang));
        };
        shoot("database");
        dialog->findChild<QRadioButton*>("useServer")->click();
        auto* field = dialog->findChild<QLineEdit*>("serverConnection");
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, "host=/nonexistent dbname=quor");
        dialog->findChild<QPushButton*>("testConnection")->click();
        shoot("database_failed");
        field->clear();
        QTest::keyClicks(field, "postgresql://surveys:secret@db.example.com/quor");
        dialog->findChild<QPushButton*>("testConnection")->click();
        shoot("database_password");
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
});

// The offer to move this computer's projects onto a team's server that holds none yet.
static RegisterShots moveInQuestion("move_in_question", [](const QString& out) {
    shootConfirmation(out, "move_in", [](Dialogs& dialogs, const AppLocalizations& t) {
        dialogs.confirm(
            t.databaseSettings(), t.moveProjectsQuestion().arg(3), { t.moveProjectsButton(), t.notNow() }, t.notNow());
    });
});

// The report's question when the leak list hides some of the ticked leaks.
static RegisterShots reportWhich("report_which_leaks", [](const QString& out) {
    shootConfirmation(out, "report_which", [](Dialogs& dialogs, const AppLocalizations& t) {
        std::vector<std::shared_ptr<Leak>> ticked;
        for (const char* id : { "L1", "L2", "L3" }) {
            ticked.push_back(std::make_shared<Leak>());
            ticked.back()->id = id;
        }
        reportLeaksToPrint(dialogs, t, ticked, { ticked[1] });
    });
});
