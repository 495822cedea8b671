#pragma once

#include "commands/dialogs.h"

// Dialogs for the command line: messages go to standard error, questions take their answer from
// the command's arguments (the folder to import, --yes), progress is a line that updates itself.
class ConsoleDialogs : public Dialogs {
public:
    std::optional<QString> folder; // the answer to chooseFolder()
    std::optional<QString> file;   // the answer to chooseFile()
    QStringList confirmingButtons; // pressed when a message offers one of them (e.g. "yes")

    void progressStart(const QString& title) override;
    // Nothing to press here: the command runs to its end (Ctrl+C stops the process).
    void cancellableProgressStart(const QString& title, const QString&) override { progressStart(title); }
    bool progressCancelled() override { return false; }
    void progressStep(int done, int total, const QString& text) override;
    void progressEnd() override;
    std::optional<QString> chooseFolder() override { return folder; }
    std::optional<ChosenFile> chooseFile(const QStringList& extensions) override;
    // The command line names its output with --out.
    std::optional<SaveTarget> chooseSaveFile(const QString&, const QString&, const QStringList&, int) override
    {
        return std::nullopt;
    }
    bool openFile(const QString& path) override;
    bool openUrl(const QString& url) override;

protected:
    QString showMessage(
        const QString& title, const QString& text, const QStringList& buttons, const QString& defaultButton) override;

private:
    int m_depth = 0;
    bool m_stepShown = false;
};
