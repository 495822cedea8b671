#include "ui/pages/field_editor.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// What a screen reader meets in a form field: an editable text whose description starts with the
// message of its failed check and which says it is invalid while there is one. Qt's own interfaces
// of the two editors cannot be extended, so the text interfaces are given here in full; both are
// plain text with one cursor and at most one selection.
class EditorAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    EditorAccessible(QWidget* editor, const CheckedEditor* checked)
        : QAccessibleWidget(editor, QAccessible::EditableText)
        , m_checked(checked)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return allText();
        QString own = QAccessibleWidget::text(t);
        if (t != QAccessible::Description || m_checked->checkMessage().isEmpty())
            return own;
        // The message first: it is what the user came back to the field for.
        return own.isEmpty() ? m_checked->checkMessage() : m_checked->checkMessage() + '\n' + own;
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        // As typed, so the field's maximum length and its edit tracking apply.
        replaceText(0, characterCount(), text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (readOnly())
            s.readOnly = true;
        else
            s.editable = true;
        s.selectableText = true;
        s.multiLine = multiLine();
        s.invalid = !m_checked->checkMessage().isEmpty();
        return s;
    }

    QString text(int startOffset, int endOffset) const override
    {
        return allText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(allText().size()); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One run of plain text without attributes of its own.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }
    int selectionCount() const override
    {
        int start = 0;
        int end = 0;
        selectedRange(start, end);
        return start == end ? 0 : 1;
    }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0)
            selectedRange(*startOffset, *endOffset);
    }
    void addSelection(int startOffset, int endOffset) override { select(startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            select(startOffset, endOffset);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The editors scroll to their cursor.
        setCursorPosition(endIndex);
        setCursorPosition(startIndex);
    }
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

protected:
    virtual QString allText() const = 0;
    virtual bool readOnly() const = 0;
    virtual bool multiLine() const = 0;
    virtual void selectedRange(int& start, int& end) const = 0;
    virtual void select(int start, int end) = 0;

private:
    const CheckedEditor* m_checked;
};

class LineEditAccessible : public EditorAccessible {
public:
    explicit LineEditAccessible(FieldLineEdit* line)
        : EditorAccessible(line, line)
        , m_line(line)
    {
    }

    int cursorPosition() const override { return m_line->cursorPosition(); }
    void setCursorPosition(int position) override { m_line->setCursorPosition(position); }
    QRect characterRect(int offset) const override
    {
        const QString shown = m_line->displayText();
        if (offset < 0 || offset >= shown.size())
            return QRect();
        // The cursor's rectangle is the one place the line's scrolling shows; the text starts as
        // far before it as the characters before the cursor are wide.
        const QFontMetrics metrics = m_line->fontMetrics();
        const QRect cursor = m_line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int origin = cursor.x() - metrics.horizontalAdvance(shown.left(m_line->cursorPosition()));
        const QRect at(origin + metrics.horizontalAdvance(shown.left(offset)), cursor.y(),
            metrics.horizontalAdvance(shown.mid(offset, 1)), cursor.height());
        return QRect(m_line->mapToGlobal(at.topLeft()), at.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return m_line->cursorPositionAt(m_line->mapFromGlobal(point));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // insert() is an edit as the user's typing is (textEdited).
        m_line->setSelection(startOffset, endOffset - startOffset);
        m_line->insert(text);
    }

protected:
    QString allText() const override { return m_line->text(); }
    bool readOnly() const override { return m_line->isReadOnly(); }
    bool multiLine() const override { return false; }
    void selectedRange(int& start, int& end) const override
    {
        start = end = 0;
        if (m_line->hasSelectedText()) {
            start = m_line->selectionStart();
            end = m_line->selectionEnd();
        }
    }
    void select(int start, int end) override { m_line->setSelection(start, end - start); }

private:
    FieldLineEdit* m_line;
};

class TextEditAccessible : public EditorAccessible {
public:
    explicit TextEditAccessible(FieldTextEdit* edit)
        : EditorAccessible(edit, edit)
        , m_edit(edit)
    {
    }

    int cursorPosition() const override { return m_edit->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = m_edit->textCursor();
        cursor.setPosition(clamped(position));
        m_edit->setTextCursor(cursor);
    }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return QRect();
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(offset);
        QRect at = m_edit->cursorRect(cursor);
        at.setWidth(m_edit->fontMetrics().horizontalAdvance(allText().mid(offset, 1)));
        return QRect(m_edit->viewport()->mapToGlobal(at.topLeft()), at.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return m_edit->cursorForPosition(m_edit->viewport()->mapFromGlobal(point)).position();
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // At the editor's own cursor, as typing is: the field hears of it (textChanged) with the
        // cursor after what was put in, which is where it cuts what does not fit.
        select(startOffset, endOffset);
        if (text.isEmpty())
            m_edit->textCursor().removeSelectedText();
        else
            m_edit->insertPlainText(text);
    }

protected:
    QString allText() const override { return m_edit->toPlainText(); }
    bool readOnly() const override { return m_edit->isReadOnly(); }
    bool multiLine() const override { return true; }
    void selectedRange(int& start, int& end) const override
    {
        const QTextCursor cursor = m_edit->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    }
    void select(int start, int end) override
    {
        QTextCursor cursor = m_edit->textCursor();
        cursor.setPosition(clamped(start));
        cursor.setPosition(clamped(end), QTextCursor::KeepAnchor);
        m_edit->setTextCursor(cursor);
    }

private:
    int clamped(int position) const { return std::clamp(position, 0, characterCount()); }

    FieldTextEdit* m_edit;
};

// Asked for each class from the object's own up; the form's editors are answered at their Qt
// class, before Qt's own interface for it is made.
QAccessibleInterface* editorAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QLineEdit")) {
        if (auto* line = dynamic_cast<FieldLineEdit*>(object))
            return new LineEditAccessible(line);
    } else if (className == QLatin1String("QPlainTextEdit")) {
        if (auto* edit = dynamic_cast<FieldTextEdit*>(object))
            return new TextEditAccessible(edit);
    }
    return nullptr;
}

void installEditorAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(editorAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void CheckedEditor::setCheckMessage(const QString& message)
{
    if (message == m_checkMessage)
        return;
    const bool wasInvalid = !m_checkMessage.isEmpty();
    m_checkMessage = message;
    QWidget* editor = editorWidget();
    QAccessibleEvent described(editor, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    if (wasInvalid == !message.isEmpty())
        return;
    QAccessible::State changed;
    changed.invalid = true;
    QAccessibleStateChangeEvent invalid(editor, changed);
    QAccessible::updateAccessibility(&invalid);
}

FieldLineEdit::FieldLineEdit()
{
    installEditorAccessible();
}

FieldTextEdit::FieldTextEdit()
{
    installEditorAccessible();
}
