#pragma once

#include <optional>

#include <QStringList>

// The command-line mode: `quor [--data-dir <dir>] [--database <url>] <verb> ...`, `quor --help` and `quor --version`.
// Runs the same commands as the window, talking through the console dialogs. Standard output holds
// only the verb's result; dialogs and the application's log lines go to standard error. Exit code
// 0 on success, 1 on a reported failure or an output that could not be written, 2 on bad usage.
int runCommandLine(const QStringList& args);

// The program's arguments as texts. An argument that is not valid UTF-8 is remembered with its
// bytes: a verb takes it only where it names a path (pathArgument()) and refuses it elsewhere.
QStringList decodeArguments(int argc, char** argv);
// A path argument as a path this program can open: itself, or for one given in bytes that are not
// UTF-8, the same file or folder reached through a descriptor of its folder. Nothing when such a
// path cannot be reached that way (its folder does not exist, or its own name is not UTF-8 and it
// is no folder that exists).
std::optional<QString> pathArgument(const QString& argument);

// The options before the verb, for the window as well.
struct GlobalOptions {
    QString dataDir;  // --data-dir <dir>: the documents folder
    QString database; // --database <url>: a PostgreSQL server instead of the local file
};

// Takes `--data-dir <dir>` and `--database <url>` out of `args`. False when an option lacks its
// value.
bool takeGlobalOptions(QStringList& args, GlobalOptions& options);
