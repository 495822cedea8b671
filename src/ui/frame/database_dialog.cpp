/*
 * Lets the user pick between the local file and a server, and hands the choice to the functions
 * that test and store it. The constructor fills the controls from the stored server text; from
 * then on the radio buttons and the connection field hold the state, read afresh at each test and
 * each save. Both actions disable the dialog through a scoped guard while their call runs. A test
 * then writes into the status line and leaves the dialog open, while a save closes it unless the
 * outcome is a failure.
 */
#include "ui/frame/database_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "commands/database_choice.h"
#include "ui/frame/dialog_parts.h"
#include "ui/frame/theme.h"

namespace {

// The dialog takes no input while it waits; disabling takes the keyboard focus away, so it goes
// back to the control it was on (the button Enter pressed, the connection field).
class Waiting {
public:
    // The focus is read in the initialiser list, before the body disables the dialog; read later,
    // it would already be gone.
    explicit Waiting(QWidget* dialog)
        : m_dialog(dialog)
        , m_focus(dialog->focusWidget())
    {
        m_dialog->setEnabled(false);
    }
    ~Waiting()
    {
        // Children that were disabled in their own right stay so, which keeps the state
        // showChoice() has set.
        m_dialog->setEnabled(true);
        // Asked only after the dialog is enabled again: a child of a disabled parent reports
        // itself as disabled, and the focus would never go back.
        if (m_focus && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    // A plain pointer that the destructor uses, so the dialog must outlive the guard.
    QWidget* m_dialog;
    // Turns null if the widget is destroyed during the wait, which the destructor checks for.
    QPointer<QWidget> m_focus;
};

} // namespace

DatabaseDialog::DatabaseDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    const AppLocalizations& t = ctx.tr();
    AppData& data = ctx.states.data;
    setObjectName("databaseDialog");
    setWindowTitle(t.databaseSettings());
    setModal(true);
    // The selector repeats the object name set above, so that the border applies to this dialog
    // and not to the widgets inside it.
    setStyleSheet(QString("QDialog#databaseDialog { background: white; border: 1px solid %1; border-radius: 6px; }")
                      .arg(Theme::css(Theme::dialogBorder)));
    setMinimumWidth(600);

    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* title = new QLabel(t.databaseSettings());
    title->setObjectName("dialogTitle");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(
        DialogParts::text(t.databaseInUse().arg(QString::fromStdString(data.db().location())), "databaseInUse"));
    if (data.serverGiven())
        column->addWidget(DialogParts::text(t.serverGivenForRun(), "serverGivenForRun", Theme::error));

    m_local = new QRadioButton(t.thisComputer());
    m_local->setObjectName("useLocalFile");
    m_server = new QRadioButton(t.teamServer());
    m_server->setObjectName("useServer");
    auto* group = new QButtonGroup(this);
    group->addButton(m_local);
    group->addButton(m_server);
    column->addSpacing(6);
    column->addWidget(m_local);
    column->addWidget(m_server);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(26, 0, 0, 0);
    row->setSpacing(8);
    m_connectionLabel = DialogParts::text(t.serverConnection() + ":", "connectionLabel");
    m_connectionLabel->setWordWrap(false);
    row->addWidget(m_connectionLabel);
    m_connection = new QLineEdit;
    m_connection->setObjectName("serverConnection");
    m_connection->setPlaceholderText("postgresql://host/quor, service=quor");
    m_connection->setStyleSheet(Theme::fieldStyle());
    m_connection->setAccessibleName(t.serverConnection());
    m_connection->setMinimumWidth(300);
    m_connectionLabel->setBuddy(m_connection);
    row->addWidget(m_connection, 1);
    m_test = DialogParts::button(t.testConnection(), "testConnection", Theme::outlineButtonStyle());
    connect(m_test, &QPushButton::clicked, this, &DatabaseDialog::testServer);
    row->addWidget(m_test);
    column->addLayout(row);
    auto* hint = DialogParts::text(t.serverPasswordHint(), "serverPasswordHint");
    hint->setContentsMargins(26, 0, 0, 0);
    column->addWidget(hint);
    m_status = DialogParts::text(QString(), "connectionStatus");
    m_status->setContentsMargins(26, 0, 0, 0);
    m_status->hide();
    column->addWidget(m_status);

    // An empty text stands for the local file, the same convention save() follows.
    const QString stored = data.storedServer();
    m_connection->setText(stored);
    (stored.isEmpty() ? m_local : m_server)->setChecked(true);
    // The two buttons exclude each other, so watching this one catches a change in either
    // direction.
    connect(m_server, &QRadioButton::toggled, this, &DatabaseDialog::showChoice);
    // What the last test said is about the text it tried.
    connect(m_connection, &QLineEdit::textEdited, m_status, &QWidget::hide);
    // textEdited comes from the user's typing, not from setText(). The description goes together
    // with the status line, or a screen reader would still read out the old result.
    connect(m_connection, &QLineEdit::textEdited, this, [this] { m_connection->setAccessibleDescription(QString()); });
    // The initial setChecked() ran before the signal was connected, so the controls have to be
    // matched to it by hand.
    showChoice();

    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = DialogParts::button(t.cancel(), "cancelDatabase", Theme::outlineButtonStyle());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = DialogParts::button(t.save(), "saveDatabase", Theme::accentButtonStyle());
    // Enter in the connection field therefore saves; testing needs its own button.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &DatabaseDialog::save);
    buttons->addWidget(save);
    column->addLayout(buttons);
}

void DatabaseDialog::showChoice()
{
    // The connection counts only for the server: with the local file it is kept, not used.
    const bool server = m_server->isChecked();
    m_connectionLabel->setEnabled(server);
    m_connection->setEnabled(server);
    m_test->setEnabled(server);
}

void DatabaseDialog::testServer()
{
    // The window keeps painting while the server is asked; a second press waits for the first.
    ConnectionTest test;
    {
        // The block ends before the result is shown, so the dialog is enabled and has its focus
        // back by then.
        const Waiting waiting(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        test = ::testConnection(m_connection->text(), m_ctx.tr());
        QApplication::restoreOverrideCursor();
    }
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText, test.connected ? Theme::accent : Theme::error);
    m_status->setPalette(p);
    m_status->setText(test.text);
    m_status->show();
    // Told with the field the test was about, where a screen reader is.
    m_connection->setAccessibleDescription(test.text);
    // Room for the whole message: the dialog grows rather than cutting it.
    adjustSize();
}

void DatabaseDialog::save()
{
    // With the local file chosen, an empty text is passed on even if the field still holds a
    // connection.
    const QString server = m_server->isChecked() ? m_connection->text() : QString();
    Outcome outcome = Outcome::Failed;
    {
        const Waiting waiting(this);
        outcome = chooseDatabase(m_ctx.states.data, m_ctx.dialogs, m_ctx.tr(), server);
    }
    // Only Failed keeps the dialog open, with the entries as they were, for another try.
    if (outcome != Outcome::Failed)
        accept();
}
