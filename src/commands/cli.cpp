#include "commands/cli.h"

#include <iostream>

#include "commands/list_command.h"
#include "data/db_manager.h"
#include "data/storage_manager.h"
#include "state/app_states.h"

namespace {

int usage()
{
    std::cerr << "usage: quor [--data-dir <dir>] <command>\n"
                 "  list                 projects: id, name, leaks, start, end\n";
    return 2;
}

int runList(AppStates& states)
{
    try {
        states.projectState.getAllProject();
        states.leakState.getAllLeak();
    } catch (const std::exception& e) {
        std::cerr << "exception: " << e.what() << std::endl;
        return 1;
    }
    for (const auto& row : listProjects(states.projectState, states.leakState))
        std::cout << formatProjectListRow(row) << "\n";
    return 0;
}

} // namespace

bool applyDataDirOption(QStringList& args)
{
    const int i = args.indexOf("--data-dir");
    if (i < 0)
        return true;
    if (i + 1 >= args.size())
        return false;
    StorageManager::setDocumentsOverride(args[i + 1]);
    args.remove(i, 2);
    return true;
}

int runCommandLine(const QStringList& arguments)
{
    QStringList args = arguments;
    if (!applyDataDirOption(args) || args.isEmpty())
        return usage();
    StorageManager::instance();
    AppStates states;
    int rc = 2;
    const QString verb = args.takeFirst();
    if (verb == "list" && args.isEmpty())
        rc = runList(states);
    else
        rc = usage();
    DBManager::close();
    return rc;
}
