// Writes screenshots of the window for people to look at (not a test):
//   quor_shots <folder> [scenario ...]        (no scenario: all of them)
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <iostream>

#include <QApplication>
#include <QDir>

#include "shots.h"
#include "test_application.h"

std::map<QString, ShotScenario>& shotScenarios()
{
    static std::map<QString, ShotScenario> scenarios;
    return scenarios;
}

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::cerr << "usage: quor_shots <folder> [scenario ...]; scenarios:";
        for (const auto& [name, fn] : shotScenarios())
            std::cerr << " " << name.toStdString();
        std::cerr << std::endl;
        return 2;
    }
    QDir().mkpath(args[0]);
    for (const auto& [name, scenario] : shotScenarios()) {
        if (args.size() == 1 || args.mid(1).contains(name))
            scenario(args[0]);
    }
    return 0;
}
