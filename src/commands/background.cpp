#include "commands/background.h"

#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

void runInBackground(const std::function<void()>& work)
{
    std::exception_ptr failure;
    auto wrapped = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (!QCoreApplication::instance()) {
        wrapped();
    } else {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(wrapped));
        if (!watcher.isFinished())
            loop.exec();
        watcher.waitForFinished();
    }
    if (failure)
        std::rethrow_exception(failure);
}
