/*
 * Checks that form fields tell a screen reader the same as they show on screen, both after failed
 * saves and while their text is edited through the accessibility interface. The first test runs
 * one table of cases over five forms: it types bad values, saves, compares focus, description and
 * invalid state with the visible messages, then corrects the values and saves again. The second
 * works on a bare FormField, once with one line and once with three. The helpers look up editors
 * and buttons by object name and mostly skip hidden ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "detail_screen.h"
#include "ui/pages/form_field.h"
#include "ui/pages/project_detail/customer_panel.h"
#include "ui/pages/project_detail/energy_panel.h"
#include "ui/pages/project_detail/repair_row.h"
#include "ui/pages/project_detail/settings_panel.h"

namespace {

// The interface belongs to Qt, which keeps it for the widget, so callers must not delete it.
QAccessibleInterface* accessible(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// More than one child may have the same object name, so the first one not hidden within the window
// is taken. The result is null when there is none.
QWidget* editorIn(QWidget* form, const QString& key)
{
    for (QWidget* w : form->findChildren<QWidget*>("field:" + key)) {
        if (w->isVisibleTo(form->window()))
            return w;
    }
    return nullptr;
}

// Works on the editor that editorIn finds, with key events as from a user. The old text is removed
// first, so an empty `text` just clears the field.
void typeOver(QWidget* form, const QString& key, const QString& text)
{
    QWidget* editor = editorIn(form, key);
    ASSERT_NE(editor, nullptr) << key.toStdString();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

// Uses a real mouse click, not a call to the save slot, so the focus check afterwards covers what
// a user's click does to the focus. If several buttons match, the last visible one is pressed.
void clickSave(QWidget* form, const QString& name)
{
    QPushButton* save = nullptr;
    for (QPushButton* b : form->findChildren<QPushButton*>(name)) {
        if (b->isVisibleTo(form->window()))
            save = b;
    }
    ASSERT_NE(save, nullptr) << name.toStdString();
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::qWait(1);
}

QString shownCheck(QWidget* form, const QString& key)
{
    auto* label = form->findChild<QLabel*>("check:" + key);
    return label ? label->text() : "<none>";
}

} // namespace

// A save whose checks fail tells a screen reader which values to correct: each failing field's
// editor is described by its message and reports itself invalid, and the keyboard goes to the
// first of them in the form's order (not the one typed into last, nor the button). A save after
// the values are corrected takes both away again.
TEST(FieldMessages, FailedSaveFocusesTheFirstFailingFieldAndDescribesEveryOne)
{
    // One row of the table. `open` and `correct` are functions because each case gets a fresh
    // window, so there are no widgets to point to when the table is built. `failing` lists field
    // keys, and its first entry is where the keyboard has to land; `firstMessage` is the exact
    // text expected there.
    struct Case {
        const char* form;
        // Opens the form from the project screen and types values two of its fields fail.
        std::function<QWidget*(AppFixture&, DetailScreen&)> open;
        const char* save;
        QStringList failing; // in the form's order
        const char* passing; // a field that has no message
        QString firstMessage;
        std::function<void(QWidget*)> correct;
    } cases[] = {
        { "customer",
            [](AppFixture&, DetailScreen& s) -> QWidget* {
                // A new project's customer has neither name nor address.
                QWidget* form = s.page->customerPanel();
                // Typing the city makes it the last field used, and its value is valid, so the
                // focus has to move away from it to the name.
                typeOver(form, "customer_city", "Hamburg");
                return form;
            },
            "saveCustomer", { "customer_name", "customer_address1" }, "customer_city", "Name is Required",
            [](QWidget* form) {
                typeOver(form, "customer_name", "Acme");
                typeOver(form, "customer_address1", "Dock 4");
            } },
        { "project settings",
            [](AppFixture&, DetailScreen& s) -> QWidget* {
                QWidget* form = s.page->settingsPanel();
                typeOver(form, "project_name", "");
                // A year has 8760 hours, so 9000 is refused; the correction below uses 8000.
                typeOver(form, "operating_hours", "9000");
                return form;
            },
            "saveProject", { "project_name", "operating_hours" }, "currency", "Name wird benötigt",
            [](QWidget* form) {
                typeOver(form, "project_name", "North");
                typeOver(form, "operating_hours", "8000");
            } },
        { "energy",
            [](AppFixture&, DetailScreen& s) -> QWidget* {
                QWidget* form = s.page->energyPanel();
                // Typed against the form's order: the emission factor goes in first, yet the
                // specific power is the one to be focused. Its 0 fails because it must be greater
                // than zero, while the emission factor accepts 0 and needs a negative value to
                // fail.
                typeOver(form, "emission_factor", "-1");
                typeOver(form, "specific_power", "0");
                return form;
            },
            "saveEnergy", { "specific_power", "emission_factor" }, "energy_price",
            "Spezifische Leistung \"0\" ist keine Zahl größer als null",
            [](QWidget* form) {
                typeOver(form, "specific_power", "6");
                typeOver(form, "emission_factor", "1");
            } },
        { "service company",
            [](AppFixture& f, DetailScreen&) -> QWidget* {
                // This form is a screen of its own, so it is pushed over the project screen and
                // then taken from the top of the navigator.
                f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
                QTest::qWait(1);
                QWidget* form = f.top();
                // Name and address are left empty; the contact is filled in to give the case a
                // field that passes.
                typeOver(form, "contact_name", "Kim");
                return form;
            },
            "saveCompany", { "name", "address1" }, "contact_name", "Firmenname wird benötigt",
            [](QWidget* form) {
                typeOver(form, "name", "Air Audit");
                typeOver(form, "address1", "Quay 2");
            } },
        // Its messages are shown in one list under the row, not under the fields.
        { "repair row",
            [](AppFixture&, DetailScreen& s) -> QWidget* {
                QWidget* form = s.panel(0)->repairRow();
                // Written like a date, but February 2026 has 28 days, so the check has to look at
                // the calendar and not just at the pattern.
                typeOver(form, "repair_due_date", "2026-02-30");
                typeOver(form, "repair_cost", "-5");
                return form;
            },
            "saveRepair", { "repair_due_date", "repair_cost" }, "repair_note",
            "Fälligkeitsdatum \"2026-02-30\" ist kein Datum",
            [](QWidget* form) {
                typeOver(form, "repair_due_date", "2026-03-01");
                typeOver(form, "repair_cost", "5");
            } },
    };
    // A new fixture for each case keeps stored data, dialogs and focus from one form out of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        AppFixture f;
        // The language is set before the project screen is opened, and the expected messages
        // depend on it.
        f.pickLanguage("de_DE");
        DetailScreen s(f, 1);
        // QApplication::focusWidget() gives a widget only while one of the application's windows
        // is active.
        f.app->activateWindow();
        QWidget* form = c.open(f, s);
        clickSave(form, c.save);

        QWidget* first = editorIn(form, c.failing[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), first)
            << "the keyboard is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("nothing"));
        // The wording is spelled out for the first field only; the others are compared with the
        // label on screen.
        EXPECT_EQ(accessible(first)->text(QAccessible::Description), c.firstMessage);
        for (const QString& key : c.failing) {
            SCOPED_TRACE(key.toStdString());
            QAccessibleInterface* field = accessible(editorIn(form, key));
            ASSERT_NE(field, nullptr);
            // Without this check the comparison below would also pass if both the label and the
            // description were empty.
            EXPECT_FALSE(shownCheck(form, key).isEmpty());
            EXPECT_EQ(field->text(QAccessible::Description), shownCheck(form, key));
            EXPECT_TRUE(field->state().invalid);
            EXPECT_EQ(field->role(), QAccessible::EditableText);
        }
        // A failed save must not mark the fields that were right.
        QAccessibleInterface* passing = accessible(editorIn(form, c.passing));
        EXPECT_EQ(passing->text(QAccessible::Description), "");
        EXPECT_FALSE(passing->state().invalid);

        c.correct(form);
        // The second save runs on the same form, so it shows that old messages and invalid marks
        // are taken away, not merely absent from a new form.
        clickSave(form, c.save);
        for (const QString& key : c.failing) {
            SCOPED_TRACE(key.toStdString());
            QAccessibleInterface* field = accessible(editorIn(form, key));
            EXPECT_EQ(field->text(QAccessible::Description), "");
            EXPECT_FALSE(field->state().invalid);
        }
        // The failed save opens no dialog, so one message stands for the successful save; the
        // repair row shows none even then. Making one side a std::string compares the characters
        // and not the pointers.
        EXPECT_EQ(f.dialogs.messages().size(), c.form == std::string("repair row") ? 0 : 1)
            << f.dialogs.messages().join("\n").toStdString();
    }
}

// The form's editors have an accessible interface of their own (for the message and the invalid
// state); a screen reader still reads, selects and edits their text through it as through Qt's,
// and what it types is held to the field's maximum length and counts as typed. A description the
// editor has of its own stays after the message.
TEST(FieldMessages, EditorsStayReadableAndEditableThroughTheirInterface)
{
    // One line and three lines give a single-line and a multi-line editor, and both must pass the
    // same checks.
    for (const int lines : { 1, 3 }) {
        SCOPED_TRACE(lines);
        QWidget window;
        // The 10 is the maximum length that the insert further down runs into.
        auto* field = new FormField("k", 10, lines, &window);
        window.resize(300, 200);
        field->resize(300, 150);
        // The character positions checked below are screen positions, so the window is shown and
        // given a moment first.
        window.show();
        QTest::qWait(1);
        field->setText("Hello");
        QWidget* editor = field->editor();
        QAccessibleInterface* a = accessible(editor);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::EditableText);
        EXPECT_EQ(a->state().multiLine, lines > 1);
        EXPECT_TRUE(a->state().editable);
        EXPECT_EQ(a->text(QAccessible::Value), "Hello");
        EXPECT_EQ(a->text(QAccessible::Name), "") << "no label text yet";
        field->setLabel("Place");
        EXPECT_EQ(a->text(QAccessible::Name), "Place") << "named by its label";

        QAccessibleTextInterface* text = a->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->characterCount(), 5);
        // The end offset is not included: 1 to 3 of "Hello" is "el".
        EXPECT_EQ(text->text(1, 3), "el");
        text->setCursorPosition(2);
        EXPECT_EQ(text->cursorPosition(), 2);
        EXPECT_EQ(text->selectionCount(), 0);
        text->setSelection(0, 1, 4);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 4));
        text->removeSelection(0);
        EXPECT_EQ(text->selectionCount(), 0);
        const QRect second = text->characterRect(1);
        EXPECT_FALSE(second.isEmpty());
        // characterRect answers in screen coordinates, so the editor's own rectangle is mapped to
        // the screen before the two are compared. Looking up the centre of the second character
        // must then lead back to offset 1.
        EXPECT_TRUE(QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()).contains(second));
        EXPECT_EQ(text->offsetAtPoint(second.center()), 1);

        int edits = 0;
        // Connected after the setText above, so the count covers only the edits made through the
        // interface.
        QObject::connect(field, &FormField::edited, [&edits] { ++edits; });
        // Set here so that the insert below has a message to take away.
        field->setMessage("Place is wrong");
        QAccessibleEditableTextInterface* editable = a->editableTextInterface();
        ASSERT_NE(editable, nullptr);
        // "Hello" has 5 of the 10 characters, so 5 more fit: " worl". The whole insert counts as
        // one edit, however many characters it brings.
        editable->insertText(5, " world and more");
        EXPECT_EQ(field->text(), "Hello worl") << "cut to the maximum length";
        EXPECT_EQ(a->text(QAccessible::Value), "Hello worl");
        EXPECT_EQ(edits, 1);
        EXPECT_EQ(field->message(), "") << "an edit takes the message away, as typing does";
        EXPECT_FALSE(a->state().invalid);
        // Removes offsets 0 to 5, which is "Hello " with its space.
        editable->deleteText(0, 6);
        EXPECT_EQ(field->text(), "worl");
        editable->replaceText(0, 4, "Dock");
        EXPECT_EQ(field->text(), "Dock");
        a->setText(QAccessible::Value, "Quay");
        EXPECT_EQ(field->text(), "Quay");
        // Insert, delete, replace and setting the value count once each; a replace must not count
        // as a delete plus an insert.
        EXPECT_EQ(edits, 4);

        // This description is set on the editor itself. The message is put before it on a line of
        // its own, and clearing the message must leave it as it was.
        editor->setAccessibleDescription("Saved as typed");
        field->setMessage("Place is wrong");
        EXPECT_EQ(a->text(QAccessible::Description), "Place is wrong\nSaved as typed");
        EXPECT_TRUE(a->state().invalid);
        field->setMessage(QString());
        EXPECT_EQ(a->text(QAccessible::Description), "Saved as typed");
        EXPECT_FALSE(a->state().invalid);
    }
}
