#pragma once

#include <deque>

#include "commands/dialogs.h"

// Dialogs for tests: answers are queued in advance and everything shown is recorded as one line
// per event, so a test can assert the exact sequence:
//   "message|<title>|<text>|<button>,<button>"  "progress|<title>"  "step|<done>/<total>|<text>"
//   "progress end"  "folder"  "file|<ext>,<ext>"  "open file|<path>"  "open url|<url>"
class ScriptedDialogs : public Dialogs {
public:
    // Answers to message(): a button label, or "" for a dialog closed without a button. With no
    // answer left, the first button is pressed.
    std::deque<QString> buttonAnswers;
    // Answers to chooseFolder() and chooseFile(); with none left the user cancels.
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<ChosenFile>> fileAnswers;
    bool openFileResult = true;
    bool openUrlResult = true;

    QStringList events;
    // Only the message lines, for tests that do not care about progress.
    QStringList messages() const;
    // Progress dialogs still open.
    int openProgress() const { return m_openProgress; }

    void progressStart(const QString& title) override;
    void progressStep(int done, int total, const QString& text) override;
    void progressEnd() override;
    std::optional<QString> chooseFolder() override;
    std::optional<ChosenFile> chooseFile(const QStringList& extensions) override;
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
    int m_openProgress = 0;
};
