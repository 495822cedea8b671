// Times three ways of copying every file of an export's images/ and voices/ folders: QFile::copy,
// a plain read/write loop, and the import's own copy (MediaFiles::copyFileReplacing). Best of
// three runs each, with the targets removed and the cache flushed between runs.
//
//   copy_methods <export-folder> <scratch-folder>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "data/media_files.h"

namespace {

// Throws if either file cannot be opened; main does not catch it, so the benchmark ends there.
// Both files close on return, so the closing flush falls inside the measured time.
void readWriteCopy(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot open " + from.toStdString());
    // 256 KiB, allocated on the first call and reused for later files, so allocation is not timed
    // per file. Being shared, it rules out concurrent calls.
    static QByteArray buffer(1 << 18, '\0');
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        out.write(buffer.constData(), n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3) {
        std::fprintf(stderr, "usage: copy_methods <export-folder> <scratch-folder>\n");
        return 2;
    }
    const QString source = app.arguments()[1];
    // A subfolder of its own, because it is deleted recursively before each run and at the end.
    const QString scratch = app.arguments()[2] + "/copy_methods";
    QStringList files;
    for (const QString sub : { "images", "voices" }) {
        // Names stay relative, such as images/1_1.jpg, so one string serves both source and
        // target.
        for (const QString& name : QDir(source + "/" + sub).entryList(QDir::Files))
            files << sub + "/" + name;
    }

    const std::pair<const char*, std::function<void(const QString&, const QString&)>> methods[] = {
        { "QFile::copy", [](const QString& from, const QString& to) { QFile::copy(from, to); } },
        { "read/write loop", readWriteCopy },
        { "copyFileReplacing", MediaFiles::copyFileReplacing },
    };
    for (const auto& [name, copy] : methods) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            // QFile::copy refuses to overwrite an existing target, so old copies must go first.
            // The sync then writes out pending data before the clock starts, but leaves cached
            // source pages in memory.
            QDir(scratch).removeRecursively();
            QDir().mkpath(scratch + "/images");
            QDir().mkpath(scratch + "/voices");
            ::sync();
            QElapsedTimer timer;
            timer.start();
            for (const QString& file : files)
                copy(source + "/" + file, scratch + "/" + file);
            // Nanoseconds to seconds; the 1e9 start value gives way to the first run.
            best = std::min(best, timer.nsecsElapsed() / 1e9);
        }
        std::printf("%-18s %5lld files  best of 3: %.3f s\n", name, static_cast<long long>(files.size()), best);
    }
    QDir(scratch).removeRecursively();
    return 0;
}
