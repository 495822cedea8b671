// The project screen under load, in the real window (offscreen), on an application folder that
// already holds the projects (import them with `quor import` first):
//
//   detail_bench open <data-dir> <large-project-id> <small-project-id>
//       from "Open Project" to the first painting of the project screen, median of 5 each
//   detail_bench scroll <data-dir> <project-id>
//       scrolls the screen from top to bottom and back as a wheel would; the longest time the UI
//       thread went without handling events, and the peak memory of the process
//   detail_bench save <data-dir> <project-id>
//       the longest stall while one leak is saved; a settings save with a unit change (every
//       leak converted) against the same row updates made directly with SQLite in one transaction
//   detail_bench filter <data-dir> <project-id>
//       the longest stall and the longest single step while a search is typed a key at a time, a
//       repair status is chosen, the list is sorted by cost and scrolled, and all of it undone (a
//       third of the leaks are marked verified first, once)
//
// The window's own dialogs are used; messages answer themselves.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include "bench_support.h"
#include "commands/project_settings.h"
#include "commands/repair_commands.h"
#include "data/app_data.h"
#include "data/table.h"
#include "test_application.h"
#include "ui/frame/my_app.h"
#include "ui/frame/navigator.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/choice_field.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project/project_table_model.h"
#include "ui/pages/project_detail/leak_list_view.h"
#include "ui/pages/project_detail/leak_panel.h"
#include "ui/pages/project_detail/project_detail_page.h"
#include "ui/pages/project_detail/settings_panel.h"

namespace {

// Reports the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runOpen(const QString& folder, const std::string& large, const std::string& small)
{
    Window w(folder);
    std::vector<qint64> times[2];
    for (int round = 0; round < 5; ++round) {
        for (int which = 0; which < 2; ++which) {
            QElapsedTimer clock;
            clock.start();
            ProjectDetailPage* page = w.open(which == 0 ? large : small);
            if (!page) {
                std::fprintf(stderr, "no project screen opened\n");
                return 1;
            }
            PaintWatch watch;
            page->scrollArea()->widget()->installEventFilter(&watch);
            while (!watch.painted && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            times[which].push_back(clock.elapsed());
            page->scrollArea()->widget()->removeEventFilter(&watch);
            w.app.navigator().pop();
            QTest::qWait(50);
        }
    }
    const qint64 a = median(times[0]);
    const qint64 b = median(times[1]);
    std::printf("open to first paint, median of 5: %s %lld ms, %s %lld ms, ratio %.2f\n", large.c_str(),
        static_cast<long long>(a), small.c_str(), static_cast<long long>(b), b > 0 ? double(a) / double(b) : 0.0);
    return 0;
}

int runScroll(const QString& folder, const std::string& projectId)
{
    Window w(folder);
    ProjectDetailPage* page = w.open(projectId);
    QTest::qWait(300);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    // Sixty steps a second, down and back up: wheel steps of three rows of text, or longer ones
    // (a flick) so that a long list takes about a thousand steps each way.
    const int step = std::max(120, bar->maximum() / 1000);
    for (const int direction : { 1, -1 }) {
        while (direction > 0 ? bar->value() < bar->maximum() : bar->value() > 0) {
            bar->setValue(bar->value() + direction * step);
            QTest::qWait(16);
        }
    }
    const qint64 stall = meter.stop();
    std::printf("scrolled %d leaks down and up (%d px, steps of %d px) in %.1f s: longest stall %lld ms, "
                "peak RSS %ld MB\n",
        page->leakList()->count(), bar->maximum(), step, clock.elapsed() / 1000.0, static_cast<long long>(stall),
        peakRssMb());
    return 0;
}

int runSave(const QString& folder, const std::string& projectId)
{
    Window w(folder);
    ProjectDetailPage* page = w.open(projectId);
    QTest::qWait(300);
    LeakPanel* panel = page->leakList()->panelAt(0);
    StallMeter meter;
    meter.start();
    panel->save();
    QTest::qWait(50);
    std::printf("save one leak of %d: longest stall %lld ms\n", page->leakList()->count(),
        static_cast<long long>(meter.stop()));

    // The same row updates straight through SQLite, on a copy of the database so both start
    // from the same rows.
    const std::vector<std::shared_ptr<Leak>> leaks = page->data().leaks;
    const QString copy = folder + "/direct.db";
    QFile::remove(copy);
    {
        sqlite3* db = nullptr;
        sqlite3_open((folder + "/quor/quor.db").toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QFile::copy(folder + "/quor/quor.db", copy);
    qint64 direct = 0;
    {
        sqlite3* db = nullptr;
        sqlite3_open(copy.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        QElapsedTimer clock;
        clock.start();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        const char* sql = "UPDATE leak SET pressure = ?1, pressure_unit = ?2, calculate_loss = ?3, flow_unit = ?4, "
                          "distance = ?5, distance_unit = ?6, cost_per_unit = ?7, volume_unit = ?8, "
                          "calculate_costs = ?9, operating_hour_per_year = ?10, update_at = ?11 WHERE id = ?12";
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        for (const auto& leak : leaks) {
            sqlite3_bind_double(stmt, 1, leak->pressure);
            sqlite3_bind_text(stmt, 2, "bar", -1, SQLITE_STATIC);
            sqlite3_bind_double(stmt, 3, leak->calculate_loss * 0.0353);
            sqlite3_bind_text(stmt, 4, "cfm", -1, SQLITE_STATIC);
            sqlite3_bind_double(stmt, 5, leak->distance);
            sqlite3_bind_text(stmt, 6, "cm", -1, SQLITE_STATIC);
            sqlite3_bind_double(stmt, 7, 0.7);
            sqlite3_bind_text(stmt, 8, "1000cf", -1, SQLITE_STATIC);
            sqlite3_bind_double(stmt, 9, leak->calculate_costs);
            sqlite3_bind_int64(stmt, 10, 8760);
            sqlite3_bind_text(stmt, 11, "1765800000", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 12, leak->id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        direct = clock.nsecsElapsed();
        sqlite3_close(db);
    }
    QFile::remove(copy);

    ProjectDetailState& detail = const_cast<ProjectDetailState&>(page->detailState());
    SettingsForm form = page->settingsPanel()->shownForm();
    chooseFlowUnit(detail, *page->data().project, "cfm", form[static_cast<std::size_t>(SettingsField::Cost)]);
    form[static_cast<std::size_t>(SettingsField::Cost)] = "0.7";
    QElapsedTimer clock;
    clock.start();
    const SaveSettingsResult result = saveProjectSettings(
        w.states, w.dialogs, w.app.localizations(), detail, page->data().project, page->data().leaks, form);
    const qint64 ours = clock.nsecsElapsed();
    std::printf("settings save converting %zu leaks: %.1f ms (%s); the same updates straight through SQLite: "
                "%.1f ms; ratio %.2f\n",
        leaks.size(), ours / 1e6, result.outcome == Outcome::Done ? "done" : "FAILED", direct / 1e6,
        double(ours) / double(direct));
    return 0;
}

int runFilter(const QString& folder, const std::string& projectId)
{
    Window w(folder);
    ProjectDetailPage* page = w.open(projectId);
    QTest::qWait(300);
    const std::vector<std::shared_ptr<Leak>> leaks = page->data().leaks;
    bool marked = false;
    for (const auto& repair : w.states.repairState.list())
        marked = marked || repair->project_id == projectId;
    if (!marked) {
        std::vector<std::shared_ptr<Leak>> third;
        for (std::size_t i = 0; i < leaks.size(); i += 3)
            third.push_back(leaks[i]);
        if (const auto error
            = markVerified(w.states, third, *page->data().project, lookupAppLocalizations({ "en", "" }))) {
            std::fprintf(stderr, "marking failed: %s\n", error->c_str());
            return 1;
        }
        QTest::qWait(100);
    }
    auto* search = page->findChild<QLineEdit*>("leakSearch");
    auto* status = page->findChild<ChoiceBox*>("leakStatusFilter");
    auto* sort = page->findChild<ChoiceBox*>("leakSort");
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    const auto choose = [](ChoiceBox* box, const char* value) {
        const int index = box->findData(QString(value));
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    // Each step as the user makes it, then a frame's time for the window to paint.
    std::vector<std::pair<QString, std::function<void()>>> steps;
    const QString typed = "hall 3";
    for (int n = 1; n <= typed.size(); ++n)
        steps.push_back({ "type \"" + typed.left(n) + "\"", [=] { search->setText(typed.left(n)); } });
    steps.push_back({ "status verified", [=] { choose(status, "verified"); } });
    steps.push_back({ "sort by cost", [=] { choose(sort, "cost"); } });
    steps.push_back({ "clear the search", [=] { search->clear(); } });
    steps.push_back({ "every status", [=] { choose(status, "all"); } });
    steps.push_back({ "scroll to the end", [=] { bar->setValue(bar->maximum()); } });
    steps.push_back({ "list order", [=] { choose(sort, "list"); } });
    steps.push_back({ "scroll to the top", [=] { bar->setValue(0); } });

    StallMeter meter;
    meter.start();
    qint64 longest = 0;
    QString longestStep;
    for (const auto& [name, step] : steps) {
        QElapsedTimer clock;
        clock.start();
        step();
        const qint64 took = clock.nsecsElapsed();
        if (took > longest) {
            longest = took;
            longestStep = name;
        }
        QTest::qWait(16);
    }
    const qint64 stall = meter.stop();
    std::printf("filter and sort %zu leaks (%zu steps): longest step %.1f ms (%s), longest stall %lld ms\n",
        leaks.size(), steps.size(), longest / 1e6, longestStep.toUtf8().constData(), static_cast<long long>(stall));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == "open")
        return runOpen(args[1], args[2].toStdString(), args[3].toStdString());
    if (args.size() == 3 && args[0] == "scroll")
        return runScroll(args[1], args[2].toStdString());
    if (args.size() == 3 && args[0] == "save")
        return runSave(args[1], args[2].toStdString());
    if (args.size() == 3 && args[0] == "filter")
        return runFilter(args[1], args[2].toStdString());
    std::fprintf(stderr,
        "usage: detail_bench open <data-dir> <large-id> <small-id> | scroll <data-dir> <id> | "
        "save <data-dir> <id> | filter <data-dir> <id>\n");
    return 2;
}
