#pragma once

#include <QDialog>

#include "ui/frame/app_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Database": where the data lives from the next start, this computer's file or the team's
// PostgreSQL server, with a test of the connection. Opened from the app bar.
class DatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit DatabaseDialog(AppContext& ctx, QWidget* parent = nullptr);

    // "Test connection": the result is shown under the field.
    void testServer();
    // "Save": keeps the choice when it passes its checks, and closes.
    void save();

private:
    void showChoice();

    AppContext& m_ctx;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_server = nullptr;
    QLabel* m_connectionLabel = nullptr;
    QLineEdit* m_connection = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_status = nullptr;
};
