#pragma once

#include <QList>
#include <QPointer>

#include "commands/dialogs.h"

class QWidget;
class ProgressDialog;

// The window's dialogs: modal, over the top-most open dialog.
class WidgetDialogs : public Dialogs {
public:
    explicit WidgetDialogs(QWidget* window = nullptr);
    ~WidgetDialogs() override;
    void setWindow(QWidget* window) { m_window = window; }

    void progressStart(const QString& title) override;
    void cancellableProgressStart(const QString& title, const QString& cancelButton) override;
    bool progressCancelled() override;
    void progressStep(int done, int total, const QString& text) override;
    void progressEnd() override;
    std::optional<QString> chooseFolder() override;
    std::optional<ChosenFile> chooseFile(const QStringList& extensions) override;
    std::optional<SaveTarget> chooseSaveFile(
        const QString& title, const QString& suggested, const QStringList& filters, int filter) override;
    bool openFile(const QString& path) override;
    bool openUrl(const QString& url) override;

protected:
    QString showMessage(
        const QString& title, const QString& text, const QStringList& buttons, const QString& defaultButton) override;

private:
    QWidget* topWidget() const;

    QPointer<QWidget> m_window;
    QList<QPointer<ProgressDialog>> m_progress;
};
