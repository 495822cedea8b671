#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "commands/cli.h"
#include "data/db_manager.h"
#include "data/storage_manager.h"
#include "my_app/my_app.h"
#include "my_app/theme.h"
#include "state/app_states.h"

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QStringList rest = args;
    if (!applyDataDirOption(rest))
        return runCommandLine(args);
    if (!rest.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runCommandLine(args);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("QUOR");
    Theme::registerFonts();
    Theme::apply(app);
    StorageManager::instance();
    int rc = 0;
    {
        AppStates states;
        MyApp window(states);
        window.resize(1280, 800);
        window.show();
        window.initState();
        window.start();
        rc = app.exec();
    }
    DBManager::close();
    return rc;
}
