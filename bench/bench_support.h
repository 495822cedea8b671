#pragma once

// What the window benchmarks share: dialogs that answer themselves, a meter of the UI thread's
// longest stall and the process's peak memory.

#include <algorithm>
#include <optional>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "my_app/widget_dialogs.h"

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
