/*
 * Gives UI tests a running application window and helpers to drive it. Building an AppFixture
 * creates the states on a temporary folder, then the window on those states, so a test can go
 * straight to reading the top page or picking a language. Queued work runs only while events are
 * processed, which waitUntil does until a condition holds.
 */
#pragma once

#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "scripted_dialogs.h"
#include "temp_data_dir.h"
#include "ui/frame/my_app.h"
#include "ui/frame/my_scaffold.h"
#include "ui/frame/navigator.h"
#include "ui/frame/page.h"

// Processes events until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds even with
        // ms = 0.
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The window on a fresh data folder with scripted dialogs, started like the program starts.
struct AppFixture {
    TempDataDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<AppStates> states = std::make_unique<AppStates>(dir.data());
    std::unique_ptr<MyApp> app;

    explicit AppFixture(QSize size = QSize(1024, 768), bool startRoute = true)
    {
        app = std::make_unique<MyApp>(*states, &dialogs);
        app->resize(size);
        app->show();
        app->initState();
        // With startRoute false the window is shown and initialised, but start() is left to the
        // test.
        if (startRoute)
            app->start();
        QTest::qWait(1);
    }
    ~AppFixture()
    {
        // The window was built on *states, so it goes first; dir, a member, outlives both.
        app.reset();
        states.reset();
    }

    Page* top() const { return app->navigator().top(); }
    MyScaffold* scaffold() const { return top()->findChild<MyScaffold*>(); }

    void pickLanguage(const QString& code)
    {
        QAction* action = scaffold()->languageMenu()->findChild<QAction*>("language:" + code);
        if (!action) {
            // findChild sees only the menu's own descendants, while actions() also lists actions
            // owned by other objects.
            for (QAction* a : scaffold()->languageMenu()->actions())
                if (a->objectName() == "language:" + code)
                    action = a;
        }
        action->trigger();
        QTest::qWait(1);
    }

    // Every text shown by labels and side-bar entries of the top screen.
    QStringList visibleTexts() const
    {
        QStringList texts;
        for (QLabel* label : top()->findChildren<QLabel*>()) {
            // isVisibleTo ignores whether the page itself is shown and checks only for hiding
            // below it.
            if (label->isVisibleTo(top()) && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
};
