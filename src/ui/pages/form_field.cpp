#include "ui/pages/form_field.h"

#include <algorithm>

#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "ui/frame/theme.h"
#include "ui/pages/field_editor.h"

namespace {

QLabel* smallLabel(const QString& name, int pixelSize, const QColor& color)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// Of an insertion that would take the text past `max` characters only what fits stays; deleting
// is always possible, also in a stored text that is longer than the field allows.
QString limitInsertion(const QString& before, const QString& now, int& cursor, int max)
{
    if (now.size() <= max || now.size() <= before.size())
        return now;
    const qsizetype inserted = now.size() - before.size();
    const qsizetype fits = std::max<qsizetype>(0, max - before.size());
    const qsizetype drop = inserted - fits;
    // The inserted text ends at the cursor; its tail is what does not fit.
    const qsizetype from = std::clamp<qsizetype>(cursor - drop, 0, now.size() - drop);
    cursor = int(from);
    return QString(now).remove(from, drop);
}

} // namespace

FormField::FormField(const QString& key, int maxLength, int lines, QWidget* parent)
    : QWidget(parent)
    , m_maxLength(maxLength)
{
    setObjectName("formField:" + key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_label = smallLabel("label:" + key, 13, Theme::secondaryText);
    m_label->setWordWrap(true);
    column->addWidget(m_label);

    QWidget* editor = nullptr;
    if (lines == 1) {
        auto* line = new FieldLineEdit;
        m_line = line;
        m_checked = line;
        editor = m_line;
        connect(m_line, &QLineEdit::textEdited, this, &FormField::userChanged);
    } else {
        auto* multi = new FieldTextEdit;
        m_multi = multi;
        m_checked = multi;
        editor = m_multi;
        m_multi->setTabChangesFocus(true);
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_multi->document()->setDocumentMargin(6);
        m_multi->setFixedHeight(m_multi->fontMetrics().lineSpacing() * lines + 2 * 6 + 2 * m_multi->frameWidth() + 4);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] { userChanged(m_multi->toPlainText()); });
    }
    editor->setObjectName("field:" + key);
    editor->setProperty("checkFailed", false);
    editor->setStyleSheet(Theme::fieldStyle());
    m_label->setBuddy(editor);
    column->addWidget(editor);

    auto* under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    m_message = smallLabel("check:" + key, 12, Theme::error);
    m_message->setWordWrap(true);
    m_message->hide();
    under->addWidget(m_message, 1);
    m_counter = smallLabel("counter:" + key, 12, Theme::counterText);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    under->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(under);
    showCount(QString());
}

void FormField::setLabel(const QString& label)
{
    m_label->setText(label);
}

void FormField::setText(const QString& text)
{
    m_text = text;
    if (m_line) {
        if (m_line->text() != text) {
            m_line->setText(text);
            m_line->setCursorPosition(0);
        }
    } else if (m_multi->toPlainText() != text) {
        const QSignalBlocker block(m_multi);
        m_multi->setPlainText(text);
    }
    showCount(text);
}

QString FormField::text() const
{
    return m_text;
}

void FormField::showStored(const QString& text)
{
    if (!m_edited)
        setText(text);
}

std::optional<QString> FormField::began() const
{
    if (!m_edited)
        return std::nullopt;
    return m_began;
}

void FormField::restart()
{
    if (m_edited)
        m_began = m_text;
}

void FormField::discardEdit()
{
    m_edited = false;
    setMessage(QString());
}

void FormField::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty() && !m_messageElsewhere);
    // Also where the form shows the message elsewhere: the field is what the keyboard is on.
    m_checked->setCheckMessage(message);
    QWidget* w = editor();
    const bool failed = !message.isEmpty();
    if (w->property("checkFailed").toBool() != failed) {
        w->setProperty("checkFailed", failed);
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

QString FormField::message() const
{
    return m_message->text();
}

void FormField::setMessageShownElsewhere(bool elsewhere)
{
    m_messageElsewhere = elsewhere;
    m_message->setVisible(!m_message->text().isEmpty() && !elsewhere);
}

void FormField::setDatePicker(const QString& buttonName, const QLocale& locale)
{
    if (!m_line)
        return;
    // Called again on a change of language: only the button's name changes.
    if (auto* existing = m_line->findChild<QAction*>("datePicker")) {
        existing->setText(buttonName);
        existing->setToolTip(buttonName);
        if (m_calendar)
            m_calendar->setLocale(locale);
        return;
    }
    auto* menu = new QMenu(this);
    auto* calendar = new QCalendarWidget;
    m_calendar = calendar;
    calendar->setObjectName("calendar");
    calendar->setGridVisible(true);
    calendar->setLocale(locale);
    auto* holder = new QWidgetAction(menu);
    holder->setDefaultWidget(calendar);
    menu->addAction(holder);
    auto* open
        = new QAction(QIcon::fromTheme("x-office-calendar", style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
            buttonName, m_line);
    m_line->addAction(open, QLineEdit::TrailingPosition);
    open->setObjectName("datePicker");
    open->setText(buttonName);
    open->setToolTip(buttonName);
    connect(open, &QAction::triggered, this, [this, menu, calendar] {
        const QDate shown = QDate::fromString(m_line->text().trimmed(), Qt::ISODate);
        calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
        menu->popup(m_line->mapToGlobal(QPoint(0, m_line->height())));
        calendar->setFocus();
    });
    connect(calendar, &QCalendarWidget::activated, this, [this, menu](QDate date) {
        menu->close();
        const QString text = date.toString(Qt::ISODate);
        m_line->setText(text);
        userChanged(text);
        m_line->setFocus();
    });
    connect(calendar, &QCalendarWidget::clicked, calendar, &QCalendarWidget::activated);
}

void FormField::setDigitsOnly(bool digitsOnly)
{
    m_digitsOnly = digitsOnly;
    if (m_line)
        m_line->setInputMethodHints(digitsOnly ? Qt::ImhDigitsOnly : Qt::ImhNone);
}

QWidget* FormField::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_multi);
}

void FormField::focusEditor()
{
    QWidget* w = editor();
    // A field scrolled out of sight is brought into view, as Tab would bring it.
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(w);
    }
    w->setFocus(Qt::OtherFocusReason);
}

void FormField::showCount(const QString& text)
{
    m_counter->setText(QString("%1/%2").arg(text.size()).arg(m_maxLength));
    QPalette p = m_counter->palette();
    p.setColor(QPalette::WindowText, text.size() > m_maxLength ? Theme::error : Theme::counterText);
    m_counter->setPalette(p);
}

void FormField::userChanged(const QString& now)
{
    if (now == m_text)
        return;
    int cursor = m_line ? m_line->cursorPosition() : m_multi->textCursor().position();
    QString kept = now;
    if (m_digitsOnly) {
        // Refused characters are taken out where they were typed; the cursor stays after the digits.
        QString digits;
        int cursorAfter = 0;
        for (int i = 0; i < kept.size(); ++i) {
            if (kept[i].isDigit() && kept[i].unicode() < 128)
                digits += kept[i];
            if (i + 1 == cursor)
                cursorAfter = int(digits.size());
        }
        if (cursor == 0)
            cursorAfter = 0;
        kept = digits;
        cursor = cursorAfter;
    }
    kept = limitInsertion(m_text, kept, cursor, m_maxLength);
    if (kept != now) {
        if (m_line) {
            m_line->setText(kept);
            m_line->setCursorPosition(cursor);
        } else {
            const QSignalBlocker block(m_multi);
            m_multi->setPlainText(kept);
            QTextCursor c = m_multi->textCursor();
            c.setPosition(cursor);
            m_multi->setTextCursor(c);
        }
    }
    // The text shown before the first edit is what the save is checked against.
    if (!m_edited)
        m_began = m_text;
    m_text = kept;
    m_edited = true;
    showCount(kept);
    // Editing a field that failed its check takes the message away until the next check.
    setMessage(QString());
    emit edited(kept);
}

QPushButton* formSaveButton(const QString& objectName)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setStyleSheet(Theme::accentButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
