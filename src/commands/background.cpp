/*
 * Runs work on a pool thread while a local event loop keeps the calling thread responsive, and
 * carries an exception from the worker back to the caller.
 */
#include "commands/background.h"

#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

void runInBackground(const std::function<void()>& work)
{
    runInBackground(work, nullptr);
}

void runInBackground(const std::function<void()>& work, const std::function<void()>& poll, int intervalMs)
{
    std::exception_ptr failure;
    auto wrapped = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    // Without an application object there is no event loop to wait in, so the work runs on the
    // calling thread.
    if (!QCoreApplication::instance()) {
        wrapped();
    } else {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        QTimer ticks;
        if (poll) {
            QObject::connect(&ticks, &QTimer::timeout, &loop, poll);
            ticks.start(intervalMs);
        }
        watcher.setFuture(QtConcurrent::run(wrapped));
        if (!watcher.isFinished())
            loop.exec();
        // The loop can also end because the application quits. The worker uses this frame's
        // variables, so it has to finish before they are read or destroyed.
        watcher.waitForFinished();
    }
    if (poll)
        poll();
    if (failure)
        std::rethrow_exception(failure);
}
