// How long the window takes from the program's start to the first painting of the project list
// with its rows, on a given documents folder (as `quor --data-dir <folder>` would start).
//   window_start <documents-folder>
// Prints the time and leaves at once; run it under `time` to include loading the libraries.
#include <cstdio>
#include <cstdlib>

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include "data/app_data.h"
#include "test_application.h"
#include "ui/frame/my_app.h"
#include "ui/frame/navigator.h"
#include "ui/pages/project/frozen_column_table_view.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project/project_table_model.h"

namespace {

QElapsedTimer sinceMain;

// Reports the first paint of the list's rows, then ends the program.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(MyProjectPage* page)
        : m_page(page)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_page->model() && m_page->model()->rowCount() > 0 && !m_done) {
            m_done = true;
            const qint64 ms = sinceMain.elapsed();
            QTimer::singleShot(0, [ms, this] {
                std::printf("first paint of %d rows: %lld ms after main()\n", m_page->model()->rowCount(),
                    static_cast<long long>(ms));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    MyProjectPage* m_page;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    sinceMain.start();
    TestApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_start <documents-folder>\n");
        return 2;
    }
    AppData data(QString::fromLocal8Bit(argv[1]));
    AppStates states(data);
    MyApp window(states);
    window.resize(1280, 800);
    window.show();
    window.initState();
    window.start();
    auto* page = qobject_cast<MyProjectPage*>(window.navigator().top());
    if (!page || !page->table())
        return 1;
    FirstPaint watcher(page);
    page->table()->viewport()->installEventFilter(&watcher);
    QTimer::singleShot(20000, [] {
        std::fprintf(stderr, "no rows painted within 20 s\n");
        std::_Exit(1);
    });
    return app.exec();
}
