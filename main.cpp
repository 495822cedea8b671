#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "commands/cli.h"
#include "data/app_data.h"
#include "my_app/my_app.h"
#include "my_app/theme.h"
#include "state/app_states.h"

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QStringList rest = args;
    QString dataDir;
    if (!takeDataDirOption(rest, dataDir))
        return runCommandLine(args);
    if (!rest.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runCommandLine(args);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("QUOR");
    Theme::registerFonts();
    Theme::apply(app);
    AppData data(dataDir);
    AppStates states(data);
    MyApp window(states);
    window.resize(1280, 800);
    window.show();
    window.initState();
    window.start();
    return app.exec();
}
