#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

// The editors of a FormField. They carry the message of the field's failed check so that a screen
// reader is told it with the field (as its description, the field marked invalid), not only shown
// it in red under the field; everything else is the plain Qt editor.
class CheckedEditor {
public:
    virtual ~CheckedEditor() = default;
    // Empty when the last check passed. Tells a screen reader of the change.
    void setCheckMessage(const QString& message);
    QString checkMessage() const { return m_checkMessage; }

protected:
    virtual QWidget* editorWidget() = 0;

private:
    QString m_checkMessage;
};

class FieldLineEdit : public QLineEdit, public CheckedEditor {
public:
    FieldLineEdit();

protected:
    QWidget* editorWidget() override { return this; }
};

class FieldTextEdit : public QPlainTextEdit, public CheckedEditor {
public:
    FieldTextEdit();

protected:
    QWidget* editorWidget() override { return this; }
};
