#include "ui/frame/widget_dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/frame/theme.h"

namespace {

// Long words (a project name without blanks, a path) must still wrap inside the dialog: a U+200B
// (an invisible break opportunity) goes after every "_" and "/", and into any run of characters
// that is still too long without one.
QString breakable(const QString& text)
{
    constexpr int kLongWord = 24;
    QString out;
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace() || c == '-') {
            run = 0;
        } else if (c == '_' || c == '/' || c == '\\' || (++run >= kLongWord && !c.isHighSurrogate())) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

QLabel* titleLabel(const QString& title)
{
    auto* label = new QLabel(breakable(title));
    label->setObjectName("dialogTitle");
    QFont f = label->font();
    f.setPixelSize(20);
    f.setBold(true);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

// A message with a title inside the dialog (a window title is not shown everywhere) and flat
// buttons in the accent colour at the bottom right.
class MessageDialog : public QDialog {
public:
    MessageDialog(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
        const QString& defaultButton)
        : QDialog(parent)
    {
        setObjectName("messageDialog");
        // A frame of its own, for desktops that draw none around dialogs.
        setStyleSheet(QString("QDialog#messageDialog { background: white; border: 1px solid %1; border-radius: 6px; }")
                          .arg(Theme::css(Theme::dialogBorder)));
        setWindowTitle(title);
        setMinimumWidth(320);
        setMaximumWidth(640);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 16, 12);
        column->setSpacing(16);
        column->addWidget(titleLabel(title));
        auto* body = new QLabel(breakable(text));
        body->setObjectName("dialogText");
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(body);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        const QString chosenDefault = buttons.contains(defaultButton) ? defaultButton : buttons.value(0);
        for (const QString& label : buttons) {
            auto* button = new QPushButton(label);
            button->setObjectName("dialogButton:" + label);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(Theme::flatButtonStyle());
            // Enter presses the default button only, and it starts with the focus: for a question
            // about deleting, that is the button that keeps the data.
            button->setAutoDefault(false);
            if (label == chosenDefault) {
                button->setDefault(true);
                m_default = button;
            }
            connect(button, &QPushButton::clicked, this, [this, label] {
                m_chosen = label;
                accept();
            });
            row->addWidget(button);
        }
        column->addLayout(row);
    }
    const QString& chosen() const { return m_chosen; }

    // A top-level window takes the height its layout asks for at its preferred width, which for
    // wrapped labels is too little; it gets the height the wrapped texts need at its real width.
    void fitToText()
    {
        layout()->activate();
        const int width = std::clamp(sizeHint().width(), minimumWidth(), maximumWidth());
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
        setMinimumHeight(height);
        resize(width, height);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (m_default)
            m_default->setFocus(Qt::OtherFocusReason);
    }

private:
    QString m_chosen;
    QPushButton* m_default = nullptr;
};

} // namespace

// Modal and closed only by the command that opened it. A cancellable one has a button (Escape
// presses it) that asks the command to stop; the command closes the dialog when it has.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* parent, const QString& title, const QString& cancelButton = QString())
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName("progressDialog");
        setStyleSheet(QString("QDialog#progressDialog { background: white; border: 1px solid %1; border-radius: 6px; }")
                          .arg(Theme::css(Theme::dialogBorder)));
        setWindowTitle(title);
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(360);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(14);
        column->addWidget(titleLabel(title));
        m_bar = new QProgressBar;
        m_bar->setRange(0, 0); // spinning until a command reports its steps
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        // The bar shows no text: it is named after the work it measures.
        m_bar->setAccessibleName(title);
        m_bar->setStyleSheet(QString("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                     "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                 .arg(Theme::css(Theme::rowLine), Theme::css(Theme::accent)));
        column->addWidget(m_bar);
        m_step = new QLabel;
        m_step->setObjectName("progressText");
        m_step->hide();
        column->addWidget(m_step);
        if (!cancelButton.isEmpty()) {
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            m_cancel = new QPushButton(cancelButton);
            m_cancel->setObjectName("progressCancel");
            m_cancel->setFlat(true);
            m_cancel->setCursor(Qt::PointingHandCursor);
            m_cancel->setStyleSheet(Theme::flatButtonStyle());
            // Space presses it where it has the focus; Enter does not, so that a key meant for the
            // window does not throw two minutes of work away.
            m_cancel->setAutoDefault(false);
            connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
            row->addWidget(m_cancel);
            column->addLayout(row);
        }
    }

    void step(int done, int total, const QString& text)
    {
        if (m_cancelled)
            return;
        m_bar->setRange(0, std::max(total, 0)); // 0 to 0 moves without end
        m_bar->setValue(done);
        m_step->setText(text);
        m_step->show();
    }
    bool cancelled() const { return m_cancelled; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (m_cancel)
            m_cancel->setFocus(Qt::OtherFocusReason);
    }
    // Escape cancels where there is a cancel button, and does nothing elsewhere; the window's
    // close button never closes the dialog.
    void reject() override
    {
        if (m_cancel)
            cancel();
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    // The work stops at its next step: until then the bar moves without end and the button is
    // off, so that nothing suggests it goes on.
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_cancel->setEnabled(false);
        m_bar->setRange(0, 0);
    }

    QProgressBar* m_bar;
    QLabel* m_step;
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
};

WidgetDialogs::WidgetDialogs(QWidget* window)
    : m_window(window)
{
}

WidgetDialogs::~WidgetDialogs()
{
    for (auto& dialog : m_progress)
        delete dialog.data();
}

QWidget* WidgetDialogs::topWidget() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (auto it = m_progress.rbegin(); it != m_progress.rend(); ++it) {
        if (*it)
            return *it;
    }
    return m_window;
}

namespace {

// Keeps the rest of the application from taking input while a message is open, and closes the
// message without a button when the user clicks outside it, as the window's dialogs all do.
class OutsideClickCloser : public QObject {
public:
    explicit OutsideClickCloser(QDialog* dialog)
        : m_dialog(dialog)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() == m_dialog)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            m_dialog->reject();
        return true;
    }

private:
    QDialog* m_dialog;
};

} // namespace

QString WidgetDialogs::showMessage(
    const QString& title, const QString& text, const QStringList& buttons, const QString& defaultButton)
{
    // Not modal in the toolkit's sense: a modal dialog never hears of clicks outside it.
    MessageDialog dialog(topWidget(), title, text, buttons, defaultButton);
    dialog.setModal(false);
    dialog.setWindowModality(Qt::NonModal);
    OutsideClickCloser closer(&dialog);
    qApp->installEventFilter(&closer);
    // The texts carry invisible break opportunities (see breakable()): what the user copies of
    // them (an address, a path) must not.
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, &dialog, [clipboard](QClipboard::Mode mode) {
        const QString copied = clipboard->text(mode);
        if (copied.contains(QChar(0x200B)))
            clipboard->setText(QString(copied).remove(QChar(0x200B)), mode);
    });
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.fitToText();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    loop.exec(QEventLoop::DialogExec);
    qApp->removeEventFilter(&closer);
    return dialog.chosen();
}

void WidgetDialogs::progressStart(const QString& title)
{
    cancellableProgressStart(title, QString());
}

void WidgetDialogs::cancellableProgressStart(const QString& title, const QString& cancelButton)
{
    auto* dialog = new ProgressDialog(topWidget(), title, cancelButton);
    m_progress.append(dialog);
    dialog->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool WidgetDialogs::progressCancelled()
{
    for (auto it = m_progress.rbegin(); it != m_progress.rend(); ++it) {
        if (*it)
            return (*it)->cancelled();
    }
    return false;
}

void WidgetDialogs::progressStep(int done, int total, const QString& text)
{
    if (m_progress.isEmpty() || !m_progress.last())
        return;
    m_progress.last()->step(done, total, text);
    // Work that runs on the UI thread between steps still gets the bar repainted, but not so
    // often that painting costs more than the work.
    static QElapsedTimer sinceRepaint;
    if (!sinceRepaint.isValid() || sinceRepaint.elapsed() > 40 || done == total) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceRepaint.restart();
    }
}

void WidgetDialogs::progressEnd()
{
    while (!m_progress.isEmpty()) {
        QPointer<ProgressDialog> dialog = m_progress.takeLast();
        if (dialog) {
            dialog->hide();
            dialog->deleteLater();
            return;
        }
    }
}

std::optional<QString> WidgetDialogs::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(topWidget());
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<Dialogs::ChosenFile> WidgetDialogs::chooseFile(const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& ext : extensions)
        patterns << "*." + ext;
    const QString path
        = QFileDialog::getOpenFileName(topWidget(), QString(), QString(), QString("(%1)").arg(patterns.join(' ')));
    if (path.isEmpty())
        return std::nullopt;
    return ChosenFile { path, QFileInfo(path).size() };
}

std::optional<Dialogs::SaveTarget> WidgetDialogs::chooseSaveFile(
    const QString& title, const QString& suggested, const QStringList& filters, int filter)
{
    QString selected = filters.value(filter);
    // The chooser itself asks before an existing file is replaced.
    const QString path = QFileDialog::getSaveFileName(topWidget(), title, suggested, filters.join(";;"), &selected);
    if (path.isEmpty())
        return std::nullopt;
    return SaveTarget { path, std::max<int>(0, static_cast<int>(filters.indexOf(selected))) };
}

bool WidgetDialogs::openFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool WidgetDialogs::openUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}
