/*
 * Plays the user's part in tests: each call first writes its line to `events`, then takes its
 * answer from the front of the matching queue, so answers must be queued in the order the calls
 * will come. Open progress dialogs form a stack. Steps and cancelling act on its top entry, and
 * progressEnd() removes it.
 */
#include "scripted_dialogs.h"

#include <stdexcept>

#include <QFileInfo>

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const QString& e : events) {
        if (e.startsWith("message|"))
            out << e;
    }
    return out;
}

QString ScriptedDialogs::showMessage(
    const QString& title, const QString& text, const QStringList& buttons, const QString& defaultButton)
{
    events << "message|" + title + "|" + text + "|" + buttons.join(",");
    defaultButtons << defaultButton;
    // value(0) gives an empty string, not a failed access, when the message has no buttons.
    if (buttonAnswers.empty())
        return buttons.value(0);
    QString answer = buttonAnswers.front();
    buttonAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::progressStart(const QString& title)
{
    // Both flags stay false, so `cancelAtStep` cannot cancel this dialog.
    m_progress.push_back({});
    events << "progress|" + title;
}

void ScriptedDialogs::cancellableProgressStart(const QString& title, const QString& cancelButton)
{
    m_progress.push_back({ true, false });
    events << "progress|" + title + "|" + cancelButton;
}

bool ScriptedDialogs::progressCancelled()
{
    // The answer goes with its dialog: after progressEnd() the next outer dialog is asked.
    return !m_progress.empty() && m_progress.back().cancelled;
}

void ScriptedDialogs::progressStep(int done, int total, const QString& text)
{
    ++m_steps;
    if (recordSteps)
        events << QString("step|%1/%2|%3").arg(done).arg(total).arg(text);
    // The count runs on across dialogs: with `cancelAtStep` 5 and two dialogs of three steps, the
    // second is cancelled at its step 2. If step 5 falls in a dialog that cannot be cancelled, no
    // later step makes up for it.
    if (m_steps == cancelAtStep && !m_progress.empty() && m_progress.back().cancellable
        && !m_progress.back().cancelled) {
        m_progress.back().cancelled = true;
        events << "cancel";
    }
}

void ScriptedDialogs::progressEnd()
{
    if (m_progress.empty())
        throw std::logic_error("progressEnd without an open progress dialog");
    m_progress.pop_back();
    events << "progress end";
}

std::optional<QString> ScriptedDialogs::chooseFolder()
{
    events << "folder";
    if (folderAnswers.empty())
        return std::nullopt;
    // A queued nullopt cancels this one call and is used up; the answers behind it stay for later
    // calls.
    const bool chosen = folderAnswers.front().has_value();
    const QString folder = chosen ? *folderAnswers.front() : QString();
    folderAnswers.pop_front();
    if (!chosen)
        return std::nullopt;
    return folder;
}

std::optional<Dialogs::ChosenFile> ScriptedDialogs::chooseFile(const QStringList& extensions)
{
    events << "file|" + extensions.join(",");
    if (fileAnswers.empty())
        return std::nullopt;
    const bool chosen = fileAnswers.front().has_value();
    const ChosenFile file = chosen ? *fileAnswers.front() : ChosenFile {};
    fileAnswers.pop_front();
    if (!chosen)
        return std::nullopt;
    return file;
}

std::optional<Dialogs::SaveTarget> ScriptedDialogs::chooseSaveFile(
    const QString& title, const QString& suggested, const QStringList& filters, int filter)
{
    // Only the file name is recorded, so the expected line does not depend on the folder.
    events << "save|" + title + "|" + QFileInfo(suggested).fileName() + "|" + filters.join(";;") + "|"
            + QString::number(filter);
    if (saveAnswers.empty())
        return std::nullopt;
    const std::optional<SaveTarget> answer = saveAnswers.front();
    saveAnswers.pop_front();
    // Left a copy: GCC 12 takes a moved optional of this type for uninitialized (-Werror).
    return answer; // NOLINT(performance-no-automatic-move)
}

bool ScriptedDialogs::openFile(const QString& path)
{
    events << "open file|" + path;
    return openFileResult;
}

bool ScriptedDialogs::openUrl(const QString& url)
{
    events << "open url|" + url;
    return openUrlResult;
}
