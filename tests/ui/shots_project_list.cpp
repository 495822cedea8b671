#include "fixtures.h"
#include "shots.h"
#include "ui_support.h"

static RegisterShots projectList("project_list", [](const QString& out) {
    const char* names[] = { "Werk Nord – Druckluftstation", "浦东工厂 压缩空气系统", "Plant 3 / Line A" };
    for (const int count : { 3, 300 }) {
        for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
            for (const QSize size : { QSize(1024, 768), QSize(700, 700) }) {
                if (count == 300 && size.width() == 700)
                    continue;
                AppFixture f(size);
                for (int i = 0; i < count; ++i) {
                    const std::string id = "P" + std::to_string(i + 1);
                    auto project
                        = makeProject(id, names[i % 3] + std::string(i >= 3 ? " #" + std::to_string(i + 1) : ""));
                    project->create_at = std::to_string(1652345678 + i * 86400);
                    f.states->projectState.createProject(project);
                    // The leak counts vary by row but stay the same from run to run: 0, 7, 14, 21,
                    // then 28 % 23 = 5.
                    for (int l = 0; l < (i * 7) % 23; ++l)
                        f.states->leakState.createLeakNoNotify(makeLeak(id + "-" + std::to_string(l), id));
                }
                // The leaks went in silently, so this single call announces them all.
                f.states->leakState.notify();
                f.pickLanguage(lang);
                saveShot(f.app.get(), QString("%1/list_%2_%3_%4.png").arg(out).arg(count).arg(lang).arg(size.width()));
                if (count == 3 && lang == "en_US" && size.width() == 1024) {
                    f.app->navigator().pushNamed(QStringLiteral("/Leak"));
                    saveShot(f.app.get(), QString("%1/list_hint_en.png").arg(out));
                }
            }
        }
    }
});

// The app bar while the connection to the team's server is being brought back.
static RegisterShots serverReconnecting("server_reconnecting", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1024, 768), QSize(400, 700) }) {
            AppFixture f(size);
            f.states->projectState.createProject(makeProject("P1", "Werk Nord"));
            f.pickLanguage(lang);
            f.states->serverLink.setReconnecting(true);
            saveShot(f.app.get(), QString("%1/reconnecting_%2_%3.png").arg(out).arg(lang).arg(size.width()));
        }
    }
});

// The list's line naming where the data lives, here a team's server (that does not answer).
static RegisterShots dataOnServer("data_on_server", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1024, 768), QSize(400, 700) }) {
            AppFixture f(size, false);
            f.dir.db().setServer("host=/nonexistent/team-server port=5433 user=surveys dbname=quor_plant_north");
            f.app->initState();
            f.app->start();
            QTest::qWait(1);
            f.pickLanguage(lang);
            saveShot(f.app.get(), QString("%1/data_on_server_%2_%3.png").arg(out).arg(lang).arg(size.width()));
        }
    }
});
