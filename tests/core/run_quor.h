#pragma once

#include <QProcess>
#include <QStringList>

#include "models/leak.h"
#include "temp_data_dir.h"

// The `quor` executable run as a user would, for black-box tests of the command line.
struct QuorRun {
    int code;
    QString out;
    QString err;
};

// The environment for running `quor` with these arguments: a folder whose data is on the test
// server is reached there, as the test reaches it.
inline QProcessEnvironment quorEnvironment(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (const qsizetype at = args.indexOf("--data-dir"); at >= 0 && at + 1 < args.size()) {
        const auto found = TestServer::databasesByFolder().find(args[at + 1]);
        if (found != TestServer::databasesByFolder().end())
            env.insert("QUOR_DATABASE", QString::fromStdString(found->second));
    }
    return env;
}

// `outputFile`, when given, takes standard output instead (`quor list > /dev/full`); `out` is then empty.
inline QuorRun quor(const QStringList& args, const QString& outputFile = QString())
{
    QProcess p;
    p.setProcessEnvironment(quorEnvironment(args));
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start(QUOR_BINARY, args);
    p.waitForFinished(60000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

// The ids of the leak table's rows, in row order.
inline std::vector<std::string> storedLeakIds(TempDataDir& dir)
{
    std::vector<std::string> ids;
    for (const auto& leak : dir.stored<Leak>())
        ids.push_back(leak->id);
    return ids;
}
