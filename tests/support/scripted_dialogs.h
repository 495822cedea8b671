#pragma once

#include <deque>
#include <vector>

#include "commands/dialogs.h"

// Dialogs for tests: answers are queued in advance and everything shown is recorded as one line
// per event, so a test can assert the exact sequence:
//   "message|<title>|<text>|<button>,<button>"  "progress|<title>"  "progress|<title>|<cancel button>"
//   "step|<done>/<total>|<text>"  "cancel"  "progress end"  "folder"  "file|<ext>,<ext>"
//   "open file|<path>"  "open url|<url>"
class ScriptedDialogs : public Dialogs {
public:
    // Answers to message(): a button label, or "" for a dialog closed without a button. With no
    // answer left, the first button is pressed.
    std::deque<QString> buttonAnswers;
    // Answers to chooseFolder() and chooseFile(); with none left the user cancels.
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<ChosenFile>> fileAnswers;
    // Answers to chooseSaveFile(); with none left the user cancels.
    std::deque<std::optional<SaveTarget>> saveAnswers;
    bool openFileResult = true;
    bool openUrlResult = true;
    // The user presses the cancel button of a cancellable progress dialog when it shows its
    // step number `cancelAtStep` (counted from 1 over all steps, recorded or not); 0: never.
    int cancelAtStep = 0;

    QStringList events;
    // Only the message lines, for tests that do not care about progress.
    QStringList messages() const;
    // Progress dialogs still open.
    int openProgress() const { return static_cast<int>(m_progress.size()); }

    void progressStart(const QString& title) override;
    void cancellableProgressStart(const QString& title, const QString& cancelButton) override;
    bool progressCancelled() override;
    void progressStep(int done, int total, const QString& text) override;
    void progressEnd() override;
    std::optional<QString> chooseFolder() override;
    std::optional<ChosenFile> chooseFile(const QStringList& extensions) override;
    // Recorded as "save|<title>|<suggested file name>|<filters joined by ;;>|<filter>".
    std::optional<SaveTarget> chooseSaveFile(
        const QString& title, const QString& suggested, const QStringList& filters, int filter) override;
    bool openFile(const QString& path) override;
    bool openUrl(const QString& url) override;

    // Steps are recorded only when asked for: a 2,000-leak import would drown the sequence.
    bool recordSteps = false;
    // The default button of every message, in order ("" where the first button is the default).
    QStringList defaultButtons;

protected:
    QString showMessage(
        const QString& title, const QString& text, const QStringList& buttons, const QString& defaultButton) override;

private:
    // Per open progress dialog: whether it can be cancelled, and whether it was.
    struct Progress {
        bool cancellable = false;
        bool cancelled = false;
    };
    std::vector<Progress> m_progress;
    int m_steps = 0;
};
