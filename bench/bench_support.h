#pragma once

// What the window benchmarks share: dialogs that answer themselves, the window on a data folder
// with its project screens, a meter of the UI thread's longest stall and the process's peak memory.

#include <algorithm>
#include <optional>

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "data/app_data.h"
#include "state/app_states.h"
#include "ui/frame/my_app.h"
#include "ui/frame/navigator.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project_detail/project_detail_page.h"

// The window's own dialogs, each closed at once with its first button; a folder question is
// answered with `folder` when one is set.
class AnsweringDialogs : public WidgetDialogs {
public:
    std::optional<QString> folder;
    std::optional<QString> chooseFolder() override { return folder ? folder : WidgetDialogs::chooseFolder(); }

protected:
    QString showMessage(const QString&, const QString&, const QStringList& buttons, const QString&) override
    {
        return buttons.value(0);
    }
};

// The window at 1280x800 on the data in `folder`, showing the project list.
struct Window {
    AppData data;
    AppStates states { data };
    AnsweringDialogs dialogs;
    MyApp app { states, &dialogs };

    explicit Window(const QString& folder)
        : data(folder)
    {
        dialogs.setWindow(&app);
        app.resize(1280, 800);
        app.show();
        app.initState();
        app.start();
        QTest::qWait(200);
    }

    int rowOf(const std::string& projectId) const
    {
        const auto& list = states.projectState.projectList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i]->id == projectId)
                return static_cast<int>(i);
        }
        return -1;
    }

    ProjectDetailPage* open(const std::string& projectId)
    {
        qobject_cast<MyProjectPage*>(app.navigator().top())->openProjectAt(rowOf(projectId));
        return qobject_cast<ProjectDetailPage*>(app.navigator().top());
    }
};

// The longest gap between two ticks of a 5 ms timer on the UI thread.
struct StallMeter {
    QElapsedTimer sinceTick;
    qint64 worst = 0;
    QTimer timer;
    StallMeter()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { worst = std::max(worst, sinceTick.restart()); });
    }
    void start()
    {
        worst = 0;
        sinceTick.start();
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        worst = std::max(worst, sinceTick.elapsed());
        return worst;
    }
};

// VmHWM of this process in MB.
inline long peakRssMb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}
