#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "commands/list_command.h"
#include "data/db_manager.h"
#include "data/storage_manager.h"
#include "state/leak_state.h"
#include "state/project_state.h"

namespace {

int usage()
{
    std::cerr << "usage: quor [--data-dir <dir>] [list]\n"
                 "  list                 projects: id, name, leaks, start, end\n";
    return 2;
}

int runList()
{
    ProjectState projects;
    LeakState leaks;
    try {
        projects.getAllProject();
        leaks.getAllLeak();
    } catch (const std::exception& e) {
        std::cerr << "exception: " << e.what() << std::endl;
        return 1;
    }
    for (const auto& row : listProjects(projects, leaks))
        std::cout << formatProjectListRow(row) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    QString dataDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0) {
            if (i + 1 >= argc)
                return usage();
            dataDir = QString::fromLocal8Bit(argv[++i]);
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (!dataDir.isEmpty())
        StorageManager::setDocumentsOverride(dataDir);

    if (args.empty() || args[0] != "list")
        return args.empty() ? 0 : usage();

    QCoreApplication app(argc, argv);
    StorageManager::instance();
    const int rc = runList();
    DBManager::close();
    return rc;
}
