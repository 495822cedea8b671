// How long the window goes without handling events while it imports an export and deletes the
// project again: the longest gap between two ticks of a 5 ms timer on the UI thread.
//   ui_stall <export-folder>
// Runs the real window offscreen with the window's own dialogs; only the folder chooser and the
// messages answer by themselves.
#include <algorithm>
#include <iostream>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_support.h"
#include "commands/delete_project.h"
#include "commands/import_project.h"
#include "data/app_data.h"
#include "test_application.h"
#include "ui/frame/my_app.h"
#include "ui/frame/widget_dialogs.h"

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: ui_stall <export-folder>" << std::endl;
        return 2;
    }
    QTemporaryDir folder;
    AppData data(folder.path());
    int rc = 0;
    {
        AppStates states(data);
        AnsweringDialogs dialogs;
        dialogs.folder = QString::fromLocal8Bit(argv[1]);
        MyApp window(states, &dialogs);
        dialogs.setWindow(&window);
        window.resize(1280, 800);
        window.show();
        window.initState();
        window.start();
        StallMeter meter;

        QElapsedTimer total;
        meter.start();
        total.start();
        const bool imported = runImportProject(states, dialogs, window.localizations()) == Outcome::Done;
        std::cout << "import: " << total.elapsed() << " ms, " << states.leakState.leakList().size()
                  << " leaks, longest stall " << meter.worst << " ms" << std::endl;

        meter.start();
        total.restart();
        const bool deleted = imported && !states.projectState.projectList().empty()
            && runDeleteProject(states, dialogs, window.localizations(), states.projectState.projectList().front())
                == Outcome::Done;
        std::cout << "delete: " << total.elapsed() << " ms (" << (deleted ? "Done" : "not done") << "), longest stall "
                  << meter.worst << " ms" << std::endl;
        rc = imported ? 0 : 1;
    }
    return rc;
}
