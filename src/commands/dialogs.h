#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Everything a command says to or asks of the user goes through this interface, so the same
// command runs in the window, on the command line and in tests with answers given in advance.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message with a title, a text and buttons; waits until it is closed. Gives the label of
    // the button used, or an empty text when the dialog was dismissed without one (Escape, the
    // window's close button), which callers treat as closing or cancelling.
    QString message(const QString& title, const QString& text, const QStringList& buttons)
    {
        return showMessage(title, text, buttons, QString());
    }
    // A question about deleting something: `keepButton` (one of `buttons`) is the one that keeps
    // the data, and it is the default, so Enter never deletes.
    QString confirm(const QString& title, const QString& text, const QStringList& buttons, const QString& keepButton)
    {
        return showMessage(title, text, buttons, keepButton);
    }

    // A modal progress dialog with a title and no buttons, that the user cannot close. Dialogs
    // stack; progressEnd closes the top-most one.
    virtual void progressStart(const QString& title) = 0;
    // The same with a button `cancelButton` (Escape presses it) that asks the command to stop:
    // the command learns of it from progressCancelled() and closes the dialog with progressEnd
    // as always. Where nobody can press it (the command line), it is a plain progress dialog.
    virtual void cancellableProgressStart(const QString& title, const QString& cancelButton) = 0;
    // Whether the user has asked the top-most progress dialog to cancel.
    virtual bool progressCancelled() = 0;
    // Shows how far the work is: a bar at done of total and a line of text; a total of 0 for work
    // whose size is not known yet (a bar that moves without end).
    virtual void progressStep(int done, int total, const QString& text) = 0;
    virtual void progressEnd() = 0;

    // The chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFolder() = 0;

    struct ChosenFile {
        QString path; // empty when the chooser could not give one
        qint64 size = 0;
    };
    // One file limited to the extensions (without dot), or nothing when the user cancelled.
    virtual std::optional<ChosenFile> chooseFile(const QStringList& extensions) = 0;

    struct SaveTarget {
        QString path;
        int filter = 0; // the index of the kind of file chosen in the list
    };
    // A file to write: the chooser, titled `title`, starts at `suggested` (a path) and offers the
    // kinds of file in `filters` ("Excel workbook (*.xlsx)"), `filter` chosen first; it asks before
    // an existing file is replaced. Nothing when the user cancelled.
    virtual std::optional<SaveTarget> chooseSaveFile(
        const QString& title, const QString& suggested, const QStringList& filters, int filter)
        = 0;

    // Opens a file in the system's application for its type; false when that failed.
    virtual bool openFile(const QString& path) = 0;
    // Opens a web address in the system's browser; false when it cannot be opened.
    virtual bool openUrl(const QString& url) = 0;

protected:
    // `defaultButton` is the one Enter presses; empty for the first button.
    virtual QString showMessage(
        const QString& title, const QString& text, const QStringList& buttons, const QString& defaultButton)
        = 0;
};
