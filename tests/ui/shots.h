#pragma once

#include <functional>
#include <map>

#include <QString>
#include <QTest>
#include <QWidget>

// Screenshot scenarios of quor_shots, one file each (shots_<name>.cpp), registered by name.
using ShotScenario = std::function<void(const QString& outFolder)>;
std::map<QString, ShotScenario>& shotScenarios();

struct RegisterShots {
    RegisterShots(const QString& name, ShotScenario scenario) { shotScenarios()[name] = std::move(scenario); }
};

// Grabs the widget into `file` after animations have settled.
inline void saveShot(QWidget* widget, const QString& file)
{
    QTest::qWait(300);
    widget->grab().save(file);
}
