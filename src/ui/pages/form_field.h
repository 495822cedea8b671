#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include <QLocale>
#include <QWidget>

#include "commands/form.h"

class CheckedEditor;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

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
    // Shows a stored text unless the user has typed into the field: what was typed stays for as
    // long as the field lives, or until discardEdit().
    void showStored(const QString& text);
    // The text the field showed when the user began to edit it; none while not edited.
    std::optional<QString> began() const;
    // After a save: the editing begins again from the text that was saved.
    void restart();
    // Forgets what the user typed and takes the message away; the next showStored() shows its text.
    void discardEdit();
    // The message of a failed check (the field is framed in red while there is one); empty for none.
    // A screen reader is told it as the editor's description, the editor marked invalid.
    void setMessage(const QString& message);
    QString message() const;
    // The message is shown by the form itself, not under the field (a field too narrow for it):
    // the field keeps only its red frame.
    void setMessageShownElsewhere(bool elsewhere);
    // Only digits can be typed (pasted text loses its other characters).
    void setDigitsOnly(bool digitsOnly);
    // A calendar button at the field's end whose chosen day is typed into the field as
    // YYYY-MM-DD, as if the user had typed it (a one-line field only); the calendar names months
    // and days in `locale`'s language.
    void setDatePicker(const QString& buttonName, const QLocale& locale);
    QWidget* editor() const;
    // The keyboard goes to the editor, the field scrolled into view.
    void focusEditor();

signals:
    // The user changed the text; it is already cut to the maximum length.
    void edited(const QString& text);

private:
    void showCount(const QString& text);
    void userChanged(const QString& now);

    int m_maxLength;
    bool m_digitsOnly = false;
    bool m_edited = false;
    bool m_messageElsewhere = false;
    QString m_text;
    QString m_began;
    QLabel* m_label;
    QLineEdit* m_line = nullptr;
    class QCalendarWidget* m_calendar = nullptr; // the due date's calendar, where there is one
    QPlainTextEdit* m_multi = nullptr;
    CheckedEditor* m_checked = nullptr; // the editor, one or the other
    QLabel* m_message;
    QLabel* m_counter;
};

// A form's "Save" button.
QPushButton* formSaveButton(const QString& objectName);

// The fields of one form, made from its table (rules/form.h) and indexed by its field enum;
// the panel puts them into its layout.
template <typename Field, std::size_t N> class FormFields {
public:
    FormFields() = default;
    // `keyPrefix` goes before each key in the object names, where a screen has two fields of a key.
    template <typename Record>
    explicit FormFields(const std::array<FieldInfo<Field, Record>, N>& table, const QString& keyPrefix = QString())
    {
        for (const FieldInfo<Field, Record>& info : table) {
            auto* field = new FormField(keyPrefix + QString::fromLatin1(info.key), info.maxLength, info.lines);
            field->setDigitsOnly(info.digitsOnly);
            m_fields[fieldIndex(info.field)] = field;
        }
    }

    FormField* operator[](Field field) const { return m_fields[fieldIndex(field)]; }

    // The fields the user has not typed into show the stored texts.
    void showStored(const FormTexts<N>& stored) const
    {
        for (std::size_t i = 0; i < N; ++i)
            m_fields[i]->showStored(stored[i]);
    }
    // What each field showed when the user began to edit it (none where not edited).
    FormStarts<N> began() const
    {
        FormStarts<N> began;
        for (std::size_t i = 0; i < N; ++i)
            began[i] = m_fields[i]->began();
        return began;
    }
    void restart() const
    {
        for (FormField* field : m_fields)
            field->restart();
    }
    FormTexts<N> texts() const
    {
        FormTexts<N> texts;
        for (std::size_t i = 0; i < N; ++i)
            texts[i] = m_fields[i]->text();
        return texts;
    }
    // The messages of a save's checks; an empty one takes the field's message away.
    void showMessages(const FormTexts<N>& messages) const
    {
        for (std::size_t i = 0; i < N; ++i)
            m_fields[i]->setMessage(messages[i]);
    }
    // After a save whose checks failed: the keyboard goes to the first field with a message, in the
    // table's order, which is the order the form is read and tabbed through. Gives whether one had.
    bool focusFirstMessage() const
    {
        for (FormField* field : m_fields) {
            if (!field->message().isEmpty()) {
                field->focusEditor();
                return true;
            }
        }
        return false;
    }
    // The labels, `label(field)`, in the current language. A message shown is checked again with
    // `check(field, text)`, so it follows the language and whatever else the check reads.
    template <typename Label, typename Check> void retranslate(const Label& label, const Check& check) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            const auto field = static_cast<Field>(i);
            m_fields[i]->setLabel(label(field));
            if (!m_fields[i]->message().isEmpty())
                m_fields[i]->setMessage(check(field, m_fields[i]->text()));
        }
    }
    void discardEdits() const
    {
        for (FormField* field : m_fields)
            field->discardEdit();
    }

private:
    std::array<FormField*, N> m_fields {};
};
