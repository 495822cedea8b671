#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// A labelled text field of a form: one or more lines, a maximum length enforced while typing
// (deleting stays possible in a longer stored text), a counter of characters against the maximum
// and the message of a failed check under it. Object names: "label:<key>", "field:<key>",
// "check:<key>", "counter:<key>".
class FormField : public QWidget {
    Q_OBJECT
public:
    FormField(const QString& key, int maxLength, int lines, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // Shows a text without counting it as typed (no edited()).
    void setText(const QString& text);
    QString text() const;
    // The message of a failed check (the field is framed in red while there is one); empty for none.
    void setMessage(const QString& message);
    QString message() const;
    // Only digits can be typed (pasted text loses its other characters).
    void setDigitsOnly(bool digitsOnly);
    QWidget* editor() const;

signals:
    // The user changed the text; it is already cut to the maximum length.
    void edited(const QString& text);

private:
    void showCount(const QString& text);
    void userChanged(const QString& now);

    int m_maxLength;
    bool m_digitsOnly = false;
    QString m_text;
    QLabel* m_label;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QLabel* m_message;
    QLabel* m_counter;
};
