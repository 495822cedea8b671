/*
 * Answers the commands' dialogs on a terminal without ever waiting for input. What is shown goes
 * to standard error, and answers come from fields filled before the command runs. A progress line
 * stays open until a message or the end of the progress closes it, tracked by one shared flag.
 */
#include "cli/console_dialogs.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include <QFileInfo>

QString ConsoleDialogs::showMessage(
    const QString& title, const QString& text, const QStringList& buttons, const QString&)
{
    // The progress line has no newline yet; without this one the message would be appended to it.
    if (m_stepShown) {
        std::cerr << "\n";
        m_stepShown = false;
    }
    std::cerr << title.toStdString() << ": " << text.toStdString() << std::endl;
    // With "yes" as confirming button, an offer of "cancel" and "yes" gives "yes"; without it, an
    // empty text.
    for (const QString& b : buttons) {
        if (confirmingButtons.contains(b))
            return b;
    }
    // A question nobody can answer here is cancelled; a plain message is acknowledged.
    return buttons.size() == 1 ? buttons.first() : QString();
}

void ConsoleDialogs::progressStart(const QString& title)
{
    ++m_depth;
    std::cerr << title.toStdString() << std::endl;
}

void ConsoleDialogs::progressStep(int done, int total, const QString& text)
{
    // Asked once per process. In a redirected stream the carriage returns would pile up as text.
    static const bool terminal = isatty(fileno(stderr));
    if (!terminal)
        return;
    std::cerr << "\r" << text.toStdString();
    if (total > 0) // a total of 0 is work whose size is not known yet
        std::cerr << " (" << done << "/" << total << ")";
    std::cerr << std::flush;
    m_stepShown = true;
}

void ConsoleDialogs::progressEnd()
{
    if (m_depth > 0)
        --m_depth;
    if (m_stepShown) {
        std::cerr << "\n";
        m_stepShown = false;
    }
}

std::optional<Dialogs::ChosenFile> ConsoleDialogs::chooseFile(const QStringList&)
{
    if (!file)
        return std::nullopt;
    return ChosenFile { *file, QFileInfo(*file).size() };
}

bool ConsoleDialogs::openFile(const QString& path)
{
    std::cerr << path.toStdString() << std::endl;
    return true;
}

bool ConsoleDialogs::openUrl(const QString& url)
{
    std::cerr << url.toStdString() << std::endl;
    return true;
}
