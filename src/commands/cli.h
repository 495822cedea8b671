#pragma once

#include <QStringList>

// The command-line mode: `quor [--data-dir <dir>] [--database <url>] <verb> ...`, `quor --help` and `quor --version`.
// Runs the same commands as the window, talking through the console dialogs. Standard output holds
// only the verb's result; dialogs and the application's log lines go to standard error. Exit code
// 0 on success, 1 on a reported failure or an output that could not be written, 2 on bad usage.
int runCommandLine(const QStringList& args);

// The options before the verb, for the window as well.
struct GlobalOptions {
    QString dataDir;  // --data-dir <dir>: the documents folder
    QString database; // --database <url>: a PostgreSQL server instead of the local file
};

// Takes `--data-dir <dir>` and `--database <url>` out of `args`. False when an option lacks its
// value.
bool takeGlobalOptions(QStringList& args, GlobalOptions& options);
