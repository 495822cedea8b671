#include <QCoreApplication>
#include <QStringList>

#include "commands/cli.h"

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QStringList verbs = args;
    if (!applyDataDirOption(verbs))
        return runCommandLine(args);
    if (!verbs.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runCommandLine(args);
    }
    return 0;
}
