#pragma once

#include <QStringList>

// The command-line mode: `quor [--data-dir <dir>] <verb> ...`, `quor --help` and `quor --version`.
// Runs the same commands as the window, talking through the console dialogs. Standard output holds
// only the verb's result; dialogs and the application's log lines go to standard error. Exit code
// 0 on success, 1 on a reported failure or an output that could not be written, 2 on bad usage.
int runCommandLine(const QStringList& args);

// Takes `--data-dir <dir>` out of `args` and gives the folder in `folder`. False when the option
// lacks its folder.
bool takeDataDirOption(QStringList& args, QString& folder);
