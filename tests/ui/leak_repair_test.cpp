#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include "commands/project_detail.h"
#include "commands/repair_commands.h"
#include "data/table.h"
#include "detail_screen.h"
#include "models/field_device.h"
#include "test_files.h"
#include "ui/frame/theme.h"
#include "ui/pages/choice_field.h"
#include "ui/pages/project_detail/document_dialogs.h"
#include "ui/pages/project_detail/media/photo_label.h"
#include "ui/pages/project_detail/media/photo_viewer.h"
#include "ui/pages/project_detail/repair_history_dialog.h"
#include "ui/pages/project_detail/repair_row.h"
#include "ui_support.h"

namespace {

ChoiceBox* statusMenu(QWidget* row)
{
    return row->findChild<ChoiceBox*>("field:repair_status");
}

// Picks the entry of `value` as a click in the open menu does.
void choose(ChoiceBox* box, const QString& value)
{
    const int index = box->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Replaces what a field holds by typing, as a user selecting all and typing over it.
void typeOver(QWidget* editor, const QString& text)
{
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    // QTest types only ASCII by key; other letters come as the text of a key press, as from a
    // keyboard of the language.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(editor, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Stores a repair as `quor repair` would, without the window.
void storeRepair(AppFixture& f, const std::string& leakId, const QString& status, const QString& assignee = {},
    const QString& note = {})
{
    ScriptedDialogs quiet;
    const SaveRepairResult saved = saveRepair(*f.states, quiet, f.app->localizations(),
        *f.states->leakState.findLeakByID(leakId), { status, assignee, {}, note, {} }, true);
    ASSERT_EQ(saved.outcome, Outcome::Done) << leakId;
}

// Pixels of the colour in what the widget paints.
int pixelsOf(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) == colour)
                ++count;
        }
    }
    return count;
}

} // namespace

// "Save repair" stores the row on its own, with its history row: the leak's own fields, typed
// into as well, stay unsaved. The row itself says it saved; the summary counts the new status at
// once.
TEST(RepairRow, SavesOnItsOwnAndTheSummaryFollows)
{
    qputenv("USER", "jana");
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 3);
    LeakPanel* panel = s.panel(1);
    ASSERT_NE(panel, nullptr);
    RepairRow* row = panel->repairRow();
    ChoiceBox* status = statusMenu(row);
    EXPECT_EQ(status->currentText(), "Open");
    EXPECT_EQ(s.label(row, "label:repair_status"), "Repair status");
    status->setFocus();
    QTest::keyClick(status, Qt::Key_Down);
    EXPECT_EQ(status->currentText(), "Assigned") << "the keyboard chooses in the menu";
    s.type(row, "repair_assignee", "Jana Berg ");
    s.type(row, "repair_due_date", "2027-01-31");
    s.type(row, "repair_note", "new seal");
    s.type(row, "repair_cost", "120.5");
    s.type(panel, "note", "hisses");

    s.click(row, "saveRepair");
    EXPECT_TRUE(f.dialogs.events.isEmpty()) << "confirmed in the row: " << f.dialogs.events.join("\n").toStdString();
    EXPECT_EQ(s.label(s.panel(1)->repairRow(), "repairSaved"), "Saved");
    const auto stored = f.dir.stored<LeakRepair>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->id, "L2");
    EXPECT_EQ(stored[0]->status, "assigned");
    EXPECT_EQ(stored[0]->assignee, "Jana Berg");
    EXPECT_EQ(stored[0]->due_date, "2027-01-31");
    EXPECT_EQ(stored[0]->note, "new seal");
    EXPECT_EQ(stored[0]->repair_cost, 120.5);
    ASSERT_EQ(f.dir.stored<RepairEvent>().size(), 1u);
    EXPECT_EQ(f.dir.stored<RepairEvent>()[0]->changed_by, "jana");
    EXPECT_EQ(f.states->leakState.findLeakByID("L2")->note, "") << "the leak's own Save stores its fields";

    row = s.panel(1)->repairRow();
    EXPECT_EQ(s.text(row, "repair_assignee"), "Jana Berg") << "the row shows what was stored";
    EXPECT_EQ(statusMenu(row)->value(), "assigned");
    EXPECT_EQ(s.label(s.page, "summary:status:assigned"), "1");
    EXPECT_EQ(s.label(s.page, "summary:status:open"), "2");
    EXPECT_TRUE(leaksWithUnsavedRepairs(s.page->detailState(), s.page->data().leaks, f.states->repairState).empty());
}

// "History…" shows the leak's status changes in order, each with its time, status in the
// window's language, author and note; a leak without any says so. The button is named after its
// leak and reached by Tab after "Save repair"; Close (the default) leaves the dialog.
TEST(RepairRow, HistoryShowsEachChangeOfTheLeak)
{
    qputenv("USER", "jana");
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 3);
    RepairRow* row = s.panel(1)->repairRow();
    choose(statusMenu(row), "assigned");
    s.type(row, "repair_note", "new seal");
    s.click(row, "saveRepair");
    row = s.panel(1)->repairRow();
    choose(statusMenu(row), "repaired");
    s.click(row, "saveRepair");

    f.pickLanguage("de_DE");
    row = s.panel(1)->repairRow();
    auto* button = row->findChild<QPushButton*>("repairHistoryButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Verlauf…");
    EXPECT_EQ(button->accessibleName(), "Reparaturverlauf der Leckage T-2");
    EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    RepairHistoryDialog* dialog = row->showHistory();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->list(), nullptr);
    QStringList lines;
    for (int i = 0; i < dialog->list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = dialog->list()->topLevelItem(i);
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(item->text(0)).hasMatch())
            << item->text(0).toStdString();
        lines << item->text(1) + "|" + item->text(2) + "|" + item->text(3);
    }
    EXPECT_EQ(lines, (QStringList { "Zugewiesen|jana|new seal", "Repariert|jana|new seal" }));
    auto* close = dialog->findChild<QPushButton*>("closeHistory");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isDefault());
    QPointer<RepairHistoryDialog> open(dialog);
    QTest::mouseClick(close, Qt::LeftButton);
    QTest::qWait(1);
    EXPECT_TRUE(open.isNull() || !open->isVisible());

    RepairHistoryDialog* none = s.panel(0)->repairRow()->showHistory();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->list(), nullptr);
    EXPECT_EQ(s.label(none, "repairHistoryEmpty"), "Zur Reparatur dieser Leckage ist noch keine Änderung gespeichert.");
    none->close();
}

// A value that fails its check is named under the row, inside the room the row keeps for it in
// every language and width (the panels of the list all have one height); nothing is stored. The
// message stays with its leak while the list scrolls and follows the language.
TEST(RepairRow, CheckMessagesShowUnderTheRowWithinThePanel)
{
    struct Case {
        const char* language;
        QSize window;
        QString due;
        QString cost;
        QString dueMessage;
    } cases[] = {
        { "en_US", QSize(1280, 800), "2026-02-30", "1.234,50", "Due date \"2026-02-30\" is not a date" },
        { "de_DE", QSize(1280, 800), "15.12.2026", "-5",
            "Fälligkeitsdatum \"15.12.2026\" ist kein Datum der Form JJJJ-MM-TT" },
        // The longest texts the fields take, at the width where the row still is one line.
        { "de_DE", QSize(1180, 800), "WWWWWWWWWW", "WWWWWWWWWWWW",
            "Fälligkeitsdatum \"WWWWWWWWWW\" ist kein Datum der Form JJJJ-MM-TT" },
        { "en_US", QSize(700, 800), "WWWWWWWWWW", "WWWWWWWWWWWW",
            "Due date \"WWWWWWWWWW\" is not a date in the form YYYY-MM-DD" },
        { "zh_CH", QSize(700, 800), "2026-13-01", "x", "截止日期 \"2026-13-01\" 不是有效日期" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.window.width()));
        AppFixture f(c.window);
        f.pickLanguage(c.language);
        DetailScreen s(f, 40);
        LeakPanel* panel = s.panel(0);
        RepairRow* row = panel->repairRow();
        s.type(row, "repair_due_date", c.due);
        s.type(row, "repair_cost", c.cost);
        s.click(row, "saveRepair");
        EXPECT_TRUE(f.dialogs.events.isEmpty()) << f.dialogs.events.join("\n").toStdString();
        EXPECT_TRUE(f.dir.stored<LeakRepair>().empty());
        EXPECT_EQ(s.label(row, "check:repair_due_date"), c.dueMessage);
        QTest::qWait(1);
        // Under the whole row, one a line in the fields' order: a field as narrow as the date
        // would wrap its message a word at a time.
        auto* messages = row->findChild<QLabel*>("repairMessages");
        ASSERT_TRUE(messages->isVisible());
        const QStringList lines = messages->text().split('\n');
        ASSERT_EQ(lines.size(), 2) << messages->text().toStdString();
        EXPECT_EQ(lines[0], c.dueMessage);
        EXPECT_EQ(lines[1], s.label(row, "check:repair_cost"));
        const QRect at(messages->mapTo(row, QPoint(0, 0)), messages->size());
        EXPECT_TRUE(row->rect().contains(at))
            << "the messages at " << at.y() << "+" << at.height() << " are cut by the row of height " << row->height();
        EXPECT_GE(messages->height(), messages->heightForWidth(messages->width())) << "every line shown";
        EXPECT_LE(row->mapTo(panel, QPoint(0, row->height())).y(), panel->height());

        s.panel(30);
        row = s.panel(0)->repairRow();
        EXPECT_EQ(s.text(row, "repair_due_date"), c.due) << "kept while the panel showed another leak";
        EXPECT_EQ(s.label(row, "check:repair_due_date"), c.dueMessage);
        EXPECT_EQ(s.label(s.panel(30)->repairRow(), "check:repair_due_date"), "") << "other leaks have none";
    }

    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 2);
    RepairRow* row = s.panel(0)->repairRow();
    s.type(row, "repair_due_date", "2026-02-30");
    s.click(row, "saveRepair");
    f.pickLanguage("de_DE");
    row = s.panel(0)->repairRow();
    EXPECT_EQ(s.label(row, "check:repair_due_date"), "Fälligkeitsdatum \"2026-02-30\" ist kein Datum");
    s.type(row, "repair_due_date", "x");
    EXPECT_EQ(s.label(row, "check:repair_due_date"), "") << "typing takes the message away";
    EXPECT_FALSE(row->findChild<QLabel*>("repairMessages")->isVisible());
}

// A write that fails says why and stores nothing; what was typed stays in the row, and the next
// save, once the database takes it, stores it.
TEST(RepairRow, FailingWriteSaysWhyAndKeepsWhatWasTyped)
{
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 2);
    f.dir.database().exec("CREATE TRIGGER full BEFORE INSERT ON leak_repair BEGIN SELECT RAISE(ABORT, 'database "
                          "or disk is full'); END");
    RepairRow* row = s.panel(0)->repairRow();
    choose(statusMenu(row), "repaired");
    s.type(row, "repair_note", "seal replaced");
    s.click(row, "saveRepair");
    EXPECT_EQ(f.dialogs.messages(), QStringList { "message|Save repair error|exception: database or disk is full|Ok" });
    EXPECT_FALSE(s.panel(0)->repairRow()->findChild<QLabel*>("repairSaved")->isVisible());
    EXPECT_TRUE(f.dir.stored<LeakRepair>().empty());
    EXPECT_TRUE(f.dir.stored<RepairEvent>().empty());
    EXPECT_EQ(f.states->repairState.statusOf("L1"), RepairStatus::Open);
    row = s.panel(0)->repairRow();
    EXPECT_EQ(statusMenu(row)->value(), "repaired");
    EXPECT_EQ(s.text(row, "repair_note"), "seal replaced");
    EXPECT_EQ(s.label(s.page, "summary:status:open"), "2");
    EXPECT_EQ(leaksWithUnsavedRepairs(s.page->detailState(), s.page->data().leaks, f.states->repairState).size(), 1u);

    f.dir.database().exec("DROP TRIGGER full");
    f.dialogs.events.clear();
    s.click(row, "saveRepair");
    EXPECT_TRUE(f.dialogs.events.isEmpty()) << f.dialogs.events.join("\n").toStdString();
    EXPECT_TRUE(s.panel(0)->repairRow()->findChild<QLabel*>("repairSaved")->isVisible());
    ASSERT_EQ(f.dir.stored<LeakRepair>().size(), 1u);
    EXPECT_EQ(f.dir.stored<LeakRepair>()[0]->status, "repaired");
    EXPECT_EQ(s.label(s.page, "summary:status:repaired"), "1");
}

// Enter in any text field of the row saves the row, as the button does, and keeps the keyboard
// where it was; a check that fails shows its message instead. Enter on the status menu saves
// nothing: there it belongs to the menu.
TEST(RepairRow, EnterInATextFieldSavesTheRow)
{
    struct Case {
        const char* field;
        QString typed;
        bool stored;
        QString assignee; // as stored
        QString due;
    } cases[] = {
        { "repair_assignee", "Jana Berg ", true, "Jana Berg", "" },
        { "repair_due_date", "2027-01-31", true, "", "2027-01-31" },
        { "repair_note", "new seal", true, "", "" },
        { "repair_cost", "99.5", true, "", "" },
        { "repair_due_date", "2027-02-30", false, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed.toStdString());
        AppFixture f;
        f.pickLanguage("en_US");
        DetailScreen s(f, 2);
        f.app->activateWindow();
        RepairRow* row = s.panel(0)->repairRow();
        choose(statusMenu(row), "assigned");
        s.type(row, c.field, c.typed);
        QWidget* editor = row->findChild<QWidget*>(QString("field:") + c.field);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(f.dialogs.events.isEmpty()) << f.dialogs.events.join("\n").toStdString();
        row = s.panel(0)->repairRow();
        const auto stored = f.dir.stored<LeakRepair>();
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u);
        EXPECT_EQ(row->findChild<QLabel*>("repairSaved")->isVisible(), c.stored);
        EXPECT_EQ(QApplication::focusWidget(), editor) << "the keyboard stays in the field";
        if (c.stored) {
            EXPECT_EQ(stored[0]->status, "assigned") << "the whole row is saved";
            EXPECT_EQ(QString::fromStdString(stored[0]->assignee), c.assignee);
            EXPECT_EQ(QString::fromStdString(stored[0]->due_date), c.due);
            EXPECT_TRUE(
                leaksWithUnsavedRepairs(s.page->detailState(), s.page->data().leaks, f.states->repairState).empty());
        } else {
            EXPECT_EQ(s.label(row, "check:repair_due_date"), "Due date \"2027-02-30\" is not a date");
            EXPECT_EQ(s.text(row, c.field), c.typed) << "what was typed stays";
        }
    }

    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 2);
    f.app->activateWindow();
    RepairRow* row = s.panel(0)->repairRow();
    s.type(row, "repair_note", "seal ordered");
    ChoiceBox* status = statusMenu(row);
    status->setFocus(Qt::TabFocusReason);
    QTest::keyClick(status, Qt::Key_Return);
    QTest::keyClick(status, Qt::Key_Enter);
    EXPECT_TRUE(f.dir.stored<LeakRepair>().empty());
    EXPECT_TRUE(f.dialogs.events.isEmpty()) << f.dialogs.events.join("\n").toStdString();
    EXPECT_EQ(s.text(row, "repair_note"), "seal ordered");
}

// A save that went through says "Saved" under the button, in the window's language, and tells a
// screen reader on the control the keyboard is on; the row and the panel keep their height in
// every language and width. It goes with the next edit, after a few seconds, or when the panel is
// reused for another leak.
TEST(RepairRow, SavedShowsInTheRowAndGoesAgain)
{
    struct Case {
        const char* language;
        QSize window;
        QString saved;
        QString said;
    } cases[] = {
        { "en_US", QSize(1280, 800), "Saved", "Repair of leak T-1 saved" },
        { "de_DE", QSize(1280, 800), "Gespeichert", "Reparatur der Leckage T-1 gespeichert" },
        { "de_DE", QSize(700, 800), "Gespeichert", "Reparatur der Leckage T-1 gespeichert" },
        { "zh_CH", QSize(700, 800), "已保存", "泄漏 T-1 的维修已保存" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.window.width()));
        AppFixture f(c.window);
        f.pickLanguage(c.language);
        DetailScreen s(f, 40);
        f.app->activateWindow();
        LeakPanel* panel = s.panel(0);
        RepairRow* row = panel->repairRow();
        const int rowHeight = row->height();
        const int panelHeight = panel->height();
        auto* saved = row->findChild<QLabel*>("repairSaved");
        ASSERT_NE(saved, nullptr);
        EXPECT_FALSE(saved->isVisible());
        auto* save = row->findChild<QPushButton*>("saveRepair");
        choose(statusMenu(row), "repaired");
        save->setFocus(Qt::TabFocusReason);
        QTest::keyClick(save, Qt::Key_Space);
        QTest::qWait(1);
        EXPECT_TRUE(f.dialogs.events.isEmpty()) << f.dialogs.events.join("\n").toStdString();
        ASSERT_EQ(f.dir.stored<LeakRepair>().size(), 1u);
        ASSERT_TRUE(saved->isVisible());
        EXPECT_EQ(saved->text(), c.saved);
        EXPECT_EQ(saved->accessibleName(), c.said);
        EXPECT_EQ(save->accessibleDescription(), c.said) << "said where the keyboard is";
        EXPECT_EQ(row->height(), rowHeight);
        EXPECT_EQ(panel->height(), panelHeight);
        const QRect at(saved->mapTo(row, QPoint(0, 0)), saved->size());
        EXPECT_TRUE(row->rect().contains(at)) << "at " << at.y() << "+" << at.height() << " in " << row->height();
        EXPECT_GE(saved->width(), saved->sizeHint().width()) << "the whole word shown";
        for (QLabel* check : row->findChildren<QLabel*>(QRegularExpression("^check:")))
            EXPECT_FALSE(check->isVisible()) << check->objectName().toStdString();

        // The next edit takes it away, and the screen reader's description with it.
        s.type(row, "repair_assignee", "J");
        EXPECT_FALSE(saved->isVisible());
        EXPECT_EQ(save->accessibleDescription(), "");
        // The next save shows it again; the panel reused for another leak does not.
        s.click(row, "saveRepair");
        EXPECT_TRUE(saved->isVisible());
        s.panel(30);
        for (int i = 25; i < 35; ++i) {
            if (LeakPanel* other = s.list()->panelAt(i)) {
                EXPECT_FALSE(other->repairRow()->findChild<QLabel*>("repairSaved")->isVisible()) << i;
            }
        }
    }

    // After a few seconds it goes by itself.
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 2);
    RepairRow* row = s.panel(0)->repairRow();
    s.click(row, "saveRepair");
    auto* saved = row->findChild<QLabel*>("repairSaved");
    EXPECT_TRUE(saved->isVisible());
    QTest::qWait(RepairRow::kSavedShownMs / 2);
    EXPECT_TRUE(saved->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !saved->isVisible(); }, RepairRow::kSavedShownMs));
}

// What is typed into a repair row stays with its leak while the panel shows others, and leaving
// the screen asks about it: staying keeps it, discarding drops it, saving stores it.
TEST(RepairRow, TypedTextSurvivesScrollingAndLeavingAsksAboutIt)
{
    const QString ask = "message|Unsaved changes|These entries have changes that are not saved:\n• Repair of tag "
                        "T-1|Save,Discard,Stay";
    struct Case {
        QString answer;
        bool leaves;
        QStringList messages;
        std::size_t stored;
    } cases[] = {
        { "Stay", false, { ask }, 0 },
        { "Discard", true, { ask }, 0 },
        { "Save", true, { ask, "message|Save repair|Done !|Ok" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        AppFixture f(QSize(1280, 800));
        f.pickLanguage("en_US");
        DetailScreen s(f, 40);
        RepairRow* row = s.panel(0)->repairRow();
        choose(statusMenu(row), "deferred");
        s.type(row, "repair_assignee", "Jana");

        RepairRow* far = s.panel(35)->repairRow();
        EXPECT_EQ(s.text(far, "repair_assignee"), "");
        EXPECT_EQ(statusMenu(far)->value(), "open") << "a reused panel shows its own leak's repair";
        row = s.panel(0)->repairRow();
        EXPECT_EQ(s.text(row, "repair_assignee"), "Jana");
        EXPECT_EQ(statusMenu(row)->value(), "deferred");

        f.dialogs.buttonAnswers = { c.answer };
        EXPECT_EQ(f.app->navigator().pop(), c.leaves);
        EXPECT_EQ(f.dialogs.messages(), c.messages);
        EXPECT_EQ(f.dialogs.defaultButtons.value(0), "Stay");
        ASSERT_EQ(f.dir.stored<LeakRepair>().size(), c.stored);
        if (c.stored) {
            EXPECT_EQ(f.dir.stored<LeakRepair>()[0]->status, "deferred");
            EXPECT_EQ(f.dir.stored<LeakRepair>()[0]->assignee, "Jana");
        }
        if (!c.leaves) {
            EXPECT_EQ(s.text(s.panel(0)->repairRow(), "repair_assignee"), "Jana");
        }
    }
}

// Tab goes through the repair row after the rest of the leak's panel, then on to the next leak;
// the menu shows the keyboard focus.
TEST(RepairRow, KeyboardReachesTheRowAfterThePanel)
{
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 2);
    f.app->activateWindow();
    LeakPanel* panel = s.panel(0);
    const std::vector<QWidget*>& order = panel->tabWidgets();
    ASSERT_GE(order.size(), 8u);
    QStringList last;
    for (std::size_t i = order.size() - 7; i < order.size(); ++i)
        last << order[i]->objectName();
    EXPECT_EQ(last,
        (QStringList { "field:repair_status", "field:repair_assignee", "field:repair_due_date", "field:repair_note",
            "field:repair_cost", "saveRepair", "repairHistoryButton" }));

    // The fixture's leaks have no memos, so the memo buttons before the row are disabled and Tab
    // passes over them.
    panel->findChild<QWidget*>("photo2")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "photo2");
    QStringList visited;
    for (int press = 0; press < 8; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited,
        (QStringList { "field:repair_status", "field:repair_assignee", "field:repair_due_date", "field:repair_note",
            "field:repair_cost", "saveRepair", "repairHistoryButton", "print" }));
    EXPECT_TRUE(s.list()->panelAt(1)->isAncestorOf(QApplication::focusWidget())) << "the next leak's print box";

    ChoiceBox* status = statusMenu(panel->repairRow());
    const int unfocused = pixelsOf(status, Theme::accent);
    status->setFocus(Qt::TabFocusReason);
    QTest::qWait(1);
    EXPECT_GE(pixelsOf(status, Theme::accent), unfocused + 40);
}

// The search (tag, location, group, note, and the stored repair's assignee and note; any case),
// the status and the order choose what the list shows and how many of the project's leaks that
// is; the print selection and the report keep covering every leak.
TEST(LeakFilter, SearchStatusAndSortChooseWhatTheListShows)
{
    AppFixture f(QSize(1280, 800));
    f.pickLanguage("en_US");
    f.states->projectState.createProject(makeProject("P1", "North"));
    const struct {
        const char* id;
        const char* tag;
        const char* location;
        const char* group;
        const char* note;
        double cost;
    } leaks[] = {
        { "L1", "K-101", "Hall 1", "Line A", "", 100 },
        { "L2", "K-102", "Hall 2", "Line B", "coupling loose", 300 },
        { "L3", "V-201", "Compressor room", "Line A", "", 50 },
        { "L4", "V-202", "hall 3", "Paint shop", "Kupplung", 300 },
        { "L5", "X-1", "Yard", "Line C", "near the HALL door", 900 },
    };
    for (const auto& l : leaks) {
        auto leak = makeLeak(l.id, "P1");
        leak->tag = l.tag;
        leak->location = l.location;
        leak->grp = l.group;
        leak->note = l.note;
        leak->calculate_costs = l.cost;
        f.states->leakState.createLeakNoNotify(leak);
    }
    f.states->leakState.notify();
    storeRepair(f, "L2", "repaired");
    storeRepair(f, "L3", "assigned", "Jörg Müller", "new seal");
    storeRepair(f, "L5", "repaired", "Jana Berg", "coupling ordered");
    DetailScreen s(f);
    s.open("P1");
    ASSERT_NE(s.page, nullptr);
    auto* search = s.page->findChild<QLineEdit*>("leakSearch");
    auto* status = s.page->findChild<ChoiceBox*>("leakStatusFilter");
    auto* sort = s.page->findChild<ChoiceBox*>("leakSort");
    ASSERT_TRUE(search && status && sort);
    EXPECT_EQ(search->placeholderText(), "Search tag, location, group, notes, assignee");

    struct Case {
        QString search;
        QString status;
        QString sort;
        QStringList shown;
    } cases[] = {
        { "", "all", "list", { "L1", "L2", "L3", "L4", "L5" } },
        { "hall", "all", "list", { "L1", "L2", "L4", "L5" } },
        { "  line a ", "all", "list", { "L1", "L3" } },
        { "KUPPLUNG", "all", "list", { "L4" } },
        { "k-10", "all", "list", { "L1", "L2" } },
        { "", "repaired", "list", { "L2", "L5" } },
        { "", "open", "list", { "L1", "L4" } },
        { "", "verified", "list", {} },
        { "hall", "repaired", "list", { "L2", "L5" } },
        { "", "all", "cost", { "L5", "L2", "L4", "L1", "L3" } },
        { "hall", "all", "cost", { "L5", "L2", "L4", "L1" } },
        { "nothing like it", "all", "list", {} },
        // The repair's assignee and note, whatever the case, also outside ASCII.
        { "jana", "all", "list", { "L5" } },
        { " MÜLLER", "all", "list", { "L3" } },
        { "SEAL", "all", "list", { "L3" } },
        { "coupling", "all", "list", { "L2", "L5" } },
        { "coupling", "all", "cost", { "L5", "L2" } },
        { "jana", "assigned", "list", {} },
        { "müller", "assigned", "list", { "L3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.search + "|" + c.status + "|" + c.sort).toStdString());
        typeOver(search, c.search);
        choose(status, c.status);
        choose(sort, c.sort);
        QStringList shown;
        for (const auto& leak : s.page->shownLeaks())
            shown << QString::fromStdString(leak->id);
        EXPECT_EQ(shown, c.shown);
        QStringList panels;
        for (int i = 0; i < s.list()->count(); ++i)
            panels << QString::fromStdString(s.panel(i)->leak()->id);
        EXPECT_EQ(panels, c.shown) << "the panels follow";
        EXPECT_EQ(s.label(s.page, "leaksShown"), QString("%1 of 5 leaks shown").arg(c.shown.size()));
        EXPECT_TRUE(s.page->findChild<QLabel*>("leaksShown")
                        ->toolTip()
                        .startsWith(QString("The filter shows %1 of the project's 5 leaks.").arg(c.shown.size())));
        EXPECT_EQ(s.page->findChild<QLabel*>("noLeakMatches")->isVisibleTo(s.page), c.shown.isEmpty());
    }

    // What the stored repair says counts, not what is typed into a row and not saved.
    typeOver(search, "");
    choose(status, "all");
    choose(sort, "list");
    typeOver(s.panel(0)->repairRow()->findChild<QLineEdit*>("field:repair_assignee"), "Otto");
    typeOver(search, "otto");
    EXPECT_TRUE(s.page->shownLeaks().empty());
    typeOver(search, "");
    EXPECT_EQ(s.text(s.panel(0)->repairRow(), "repair_assignee"), "Otto") << "the typed assignee stays";

    // A view, not a selection: the select-all box and the report take every leak.
    typeOver(search, "X-1");
    EXPECT_EQ(s.list()->count(), 1);
    EXPECT_EQ(selectedLeaks(s.page->detailState(), s.page->data().leaks).size(), 5u);
    s.page->findChild<QCheckBox*>("printAll")->click();
    EXPECT_TRUE(selectedLeaks(s.page->detailState(), s.page->data().leaks).empty()) << "hidden leaks too";
    s.page->findChild<QCheckBox*>("printAll")->click();
    EXPECT_EQ(selectedLeaks(s.page->detailState(), s.page->data().leaks).size(), 5u);
    EXPECT_EQ(s.label(s.page, "summary:leaks"), "5") << "the summary is the project's";

    f.pickLanguage("de_DE");
    EXPECT_EQ(s.label(s.page, "leaksShown"), "1 von 5 Leckagen angezeigt");
    EXPECT_EQ(search->text(), "X-1") << "the filter stays through a change of language";
    EXPECT_EQ(sort->currentText(), "Reihenfolge der Liste");
}

// Under the survey's totals: the leaks per repair status, the losses and yearly costs of the leaks
// not repaired or verified, and the yearly costs the repaired and verified ones save.
TEST(RepairSummary, LeaksPerStatusOpenFiguresAndSavings)
{
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 6);
    for (int i = 1; i <= 6; ++i) {
        auto leak = f.states->leakState.findLeakByID("L" + std::to_string(i));
        leak->calculate_loss = 10 * i;
        leak->calculate_costs = 100 * i;
    }
    storeRepair(f, "L2", "assigned");
    storeRepair(f, "L3", "repaired");
    storeRepair(f, "L4", "verified");
    storeRepair(f, "L5", "deferred");
    storeRepair(f, "L6", "open");
    const std::pair<const char*, QString> expected[] = {
        { "summary:leaks", "6" },
        { "summary:status:open", "2" },
        { "summary:status:assigned", "1" },
        { "summary:status:repaired", "1" },
        { "summary:status:verified", "1" },
        { "summary:status:deferred", "1" },
        { "summary:openLoss", "140.00 l/min" },
        { "summary:openCost", "1400 EUR" },
        { "summary:savings", "700 EUR" },
        { "summaryLabel:repairs", "Leaks by repair status" },
        { "summaryLabel:status:deferred", "Deferred:" },
        { "summaryLabel:openLoss", "Open losses/year:" },
        { "summaryLabel:savings", "Savings realised/year:" },
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(s.label(s.page, name), value) << name;

    // Through the screen: the first leak repaired.
    RepairRow* row = s.panel(0)->repairRow();
    choose(statusMenu(row), "repaired");
    s.click(row, "saveRepair");
    EXPECT_EQ(s.label(s.page, "summary:status:open"), "1");
    EXPECT_EQ(s.label(s.page, "summary:openCost"), "1300 EUR");
    EXPECT_EQ(s.label(s.page, "summary:savings"), "800 EUR");

    f.pickLanguage("zh_CH");
    EXPECT_EQ(s.label(s.page, "summaryLabel:savings"), "已实现节省/年:");
    EXPECT_EQ(s.label(s.page, "summaryLabel:status:repaired"), "已修复:");
}

namespace {

// The text of page `page` of a PDF and its size, read back by the command-line tools: the Poppler
// library's own classes clash by name with the window's in one program.
QString pdfText(const QString& path, int page = 0)
{
    QProcess pdftotext;
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    pdftotext.start("pdftotext", args << path << "-");
    EXPECT_TRUE(pdftotext.waitForFinished(30000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

QString pdfPageSize(const QString& path)
{
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", { path });
    EXPECT_TRUE(pdfinfo.waitForFinished(30000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+ x [0-9.]+) pts").match(info);
    return size.captured(1);
}

} // namespace

// "Work order" asks first: open and assigned leaks of the whole project unless the user ticks other
// statuses or, while the list is filtered, takes the leaks it shows; A4 or Letter, kept for the
// next documents. The heading names what is listed; Cancel writes nothing.
TEST(WorkOrderButton, AsksForStatusesLeaksAndPaperThenWrites)
{
    struct Case {
        const char* name;
        bool shownOnly;
        std::vector<RepairStatus> alsoListed;
        Paper paper;
        QStringList listed; // "rank tag", in order
        QStringList absent;
        QString heading;
        QString size;
    } cases[] = {
        { "the defaults", false, {}, Paper::A4, { "1 T-4", "2 T-2", "3 T-1" }, { "T-3" }, "Leaks to repair",
            "841.89 x 595.28" },
        { "the list's leaks, also repaired", true, { RepairStatus::Repaired }, Paper::Letter, { "1 T-3" },
            { "T-1", "T-2", "T-4" }, "Leaks listed", "792 x 612" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        f.pickLanguage("en_US");
        DetailScreen s(f, 4);
        for (int i = 1; i <= 4; ++i) {
            auto leak = f.states->leakState.findLeakByID("L" + std::to_string(i));
            leak->calculate_costs = 100 * i;
        }
        storeRepair(f, "L2", "assigned");
        storeRepair(f, "L3", "repaired");
        s.page->findChild<QLineEdit*>("leakSearch")->setText("T-3");
        QTest::qWait(1);

        f.dialogs.events.clear();
        s.click(s.page, "workOrder");
        auto* dialog = s.page->findChild<WorkOrderDialog*>("workOrderDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(f.dialogs.events.isEmpty()) << "nothing written before the answer";
        EXPECT_EQ(dialog->findChild<QRadioButton*>("leaksAll")->text(), "All leaks of the project (4)");
        EXPECT_EQ(dialog->findChild<QRadioButton*>("leaksShown")->text(), "The leaks the list shows (1)");
        EXPECT_EQ(dialog->leaksChosen(), DocumentDialog::Leaks::All);
        for (const char* status : { "open", "assigned" })
            EXPECT_TRUE(dialog->findChild<QCheckBox*>(QString("status:") + status)->isChecked()) << status;
        EXPECT_FALSE(dialog->findChild<QCheckBox*>("status:repaired")->isChecked());
        if (c.shownOnly)
            dialog->chooseLeaks(DocumentDialog::Leaks::Shown);
        for (RepairStatus status : c.alsoListed)
            dialog->setStatus(status, true);
        dialog->choosePaper(c.paper);

        f.dialogs.buttonAnswers = { "Ok" };
        QTest::mouseClick(dialog->findChild<QPushButton*>("generate"), Qt::LeftButton);
        QTest::qWait(1);
        ASSERT_EQ(f.dialogs.events.size(), 3) << f.dialogs.events.join("\n").toStdString();
        EXPECT_EQ(f.dialogs.events[0], "progress|Generate work order …|Cancel");
        EXPECT_EQ(f.dialogs.events[2], "progress end");
        const QStringList written = QDir(f.dir.documents()).entryList({ "work_order_North_*.pdf" }, QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const QString path = f.dir.documents() + "/" + written[0];
        const QString text = pdfText(path, 1);
        qsizetype at = -1;
        for (const QString& row : c.listed) {
            const qsizetype next = text.indexOf(row + " ");
            EXPECT_GT(next, at) << row.toStdString() << " in " << text.toStdString();
            at = next;
        }
        for (const QString& tag : c.absent)
            EXPECT_FALSE(text.contains(tag + " ")) << tag.toStdString();
        EXPECT_TRUE(text.contains(c.heading)) << text.toStdString();
        EXPECT_EQ(pdfPageSize(path), c.size);
        EXPECT_EQ(f.states->data.storedPaper(), c.paper == Paper::Letter ? "letter" : "");

        // Cancelled: nothing more is written.
        QFile::remove(path);
        f.dialogs.events.clear();
        s.click(s.page, "workOrder");
        dialog = s.page->findChild<WorkOrderDialog*>("workOrderDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->paperChosen(), c.paper) << "the paper chosen last";
        QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        QTest::qWait(1);
        EXPECT_TRUE(f.dialogs.events.isEmpty());
        EXPECT_TRUE(QDir(f.dir.documents()).entryList({ "work_order_*.pdf" }, QDir::Files).isEmpty());
    }
}

// "Labels…" asks for the leaks (every leak of the project unless the user takes the ticked ones
// or those the list shows), the sheet, cut marks and the labels already used on the first sheet.
TEST(LabelsButton, AsksForLeaksSheetAndFirstFreeLabelThenWrites)
{
    struct Case {
        const char* name;
        DocumentDialog::Leaks leaks;
        Paper paper;
        int skip;
        QStringList tags;
        QStringList absent;
        QString size;
    } cases[] = {
        { "every leak", DocumentDialog::Leaks::All, Paper::A4, 0, { "T-1", "T-2", "T-3", "T-4" }, {},
            "595.28 x 841.89" },
        { "the ticked ones", DocumentDialog::Leaks::Ticked, Paper::A4, 0, { "T-1", "T-4" }, { "T-2", "T-3" },
            "595.28 x 841.89" },
        { "the list's, on a used Letter sheet", DocumentDialog::Leaks::Shown, Paper::Letter, 29, { "T-3" },
            { "T-1", "T-2", "T-4" }, "612 x 792" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        f.pickLanguage("en_US");
        DetailScreen s(f, 4);
        // T-1 and T-4 ticked for printing, the list searched for T-3.
        for (int index : { 1, 2 })
            s.panel(index)->findChild<QCheckBox*>("print")->click();
        s.page->findChild<QLineEdit*>("leakSearch")->setText("T-3");
        QTest::qWait(1);

        f.dialogs.events.clear();
        s.click(s.page, "labels");
        auto* dialog = s.page->findChild<LabelsDialog*>("labelsDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QRadioButton*>("leaksTicked")->text(), "The leaks ticked for printing (2)");
        dialog->chooseLeaks(c.leaks);
        dialog->choosePaper(c.paper);
        auto* skip = dialog->findChild<QSpinBox*>("skip");
        EXPECT_EQ(skip->maximum(), c.paper == Paper::Letter ? 29 : 23);
        dialog->setSkip(c.skip);
        f.dialogs.buttonAnswers = { "Ok" };
        QTest::mouseClick(dialog->findChild<QPushButton*>("generate"), Qt::LeftButton);
        QTest::qWait(1);
        ASSERT_EQ(f.dialogs.events.size(), 3) << f.dialogs.events.join("\n").toStdString();
        EXPECT_EQ(f.dialogs.events[0], "progress|Generate labels …|Cancel");
        const QStringList written = QDir(f.dir.documents()).entryList({ "labels_North_*.pdf" }, QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const QString path = f.dir.documents() + "/" + written[0];
        const QString text = pdfText(path);
        for (const QString& tag : c.tags)
            EXPECT_TRUE(text.contains(tag)) << tag.toStdString() << " in " << text.toStdString();
        for (const QString& tag : c.absent)
            EXPECT_FALSE(text.contains(tag)) << tag.toStdString();
        EXPECT_EQ(pdfPageSize(path), c.size);
    }
}

// The paper of every document is chosen on the project screen, by keyboard too: Tab leads from
// "Export…" to the menu, which is named for a screen reader. The choice is kept in the
// application folder's paper file; the report is written on it, the labels' and the work order's
// questions start from it, and a paper chosen there shows in the menu afterwards. A choice that
// cannot be kept is told, and the menu shows the paper still kept.
TEST(DocumentsPaper, ChosenOnTheProjectScreenForEveryDocument)
{
    struct Case {
        const char* name;
        const char* kept;        // the paper file before; null for none
        Qt::Key key;             // pressed on the menu
        Paper chosen;            // what the menu then shows
        QString size;            // of the report written next
        Paper chosenInTheDialog; // on "Labels…", then "Generate"
    } cases[] = {
        { "A4 kept, Letter chosen", "a4", Qt::Key_Down, Paper::Letter, "612 x 792", Paper::A4 },
        { "Letter kept, A4 chosen", "letter", Qt::Key_Up, Paper::A4, "595.28 x 841.89", Paper::Letter },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        // In English whatever the system's language.
        f.pickLanguage("en_US");
        writeFile(f.dir.appFolder() + "/paper", QByteArray(c.kept) + "\n");
        DetailScreen s(f, 2);
        auto customer = std::make_shared<Customer>(*f.states->customerState.findCustomerByID("P1"));
        customer->name = "Acme";
        customer->address1 = "Dock 4";
        f.states->customerState.updateCustomer(customer);
        auto company = std::make_shared<ServiceCompany>(*f.states->serviceCompanyState.findServiceCompanyByID("0"));
        company->name = "Air Audit";
        company->address1 = "Quay 2";
        f.states->serviceCompanyState.updateServiceCompany(company);
        QTest::qWait(1);

        auto* menu = s.page->findChild<ChoiceBox*>("documentsPaper");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->value(), c.kept);
        EXPECT_EQ(menu->accessibleName(), "Paper of the documents");
        EXPECT_EQ(
            menu->toolTip(), "The report, the work order and the labels are written on this paper, for every project.");
        EXPECT_EQ(s.page->findChild<QLabel*>("documentsPaperLabel")->buddy(), menu);
        s.page->findChild<QWidget*>("exportLeaks")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), menu);
        QTest::keyClick(menu, c.key);
        EXPECT_EQ(menu->value(), QString::fromStdString(paperName(c.chosen)));
        EXPECT_EQ(readFile(f.dir.appFolder() + "/paper"), QString::fromStdString(paperName(c.chosen)).toUtf8() + "\n");

        f.dialogs.buttonAnswers = { "Ok" };
        s.click(s.page, "generatePdf");
        const QStringList written = QDir(f.dir.documents()).entryList({ "report_North_*.pdf" }, QDir::Files);
        ASSERT_EQ(written.size(), 1) << f.dialogs.events.join("\n").toStdString();
        EXPECT_EQ(pdfPageSize(f.dir.documents() + "/" + written[0]), c.size);

        s.click(s.page, "workOrder");
        auto* workOrder = s.page->findChild<WorkOrderDialog*>("workOrderDialog");
        ASSERT_NE(workOrder, nullptr);
        EXPECT_EQ(workOrder->paperChosen(), c.chosen);
        QTest::mouseClick(workOrder->findChild<QPushButton*>("cancel"), Qt::LeftButton);
        QTest::qWait(1);

        s.click(s.page, "labels");
        auto* labels = s.page->findChild<LabelsDialog*>("labelsDialog");
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(labels->paperChosen(), c.chosen);
        labels->choosePaper(c.chosenInTheDialog);
        f.dialogs.buttonAnswers = { "Ok" };
        QTest::mouseClick(labels->findChild<QPushButton*>("generate"), Qt::LeftButton);
        QTest::qWait(1);
        EXPECT_EQ(menu->value(), QString::fromStdString(paperName(c.chosenInTheDialog)))
            << "the menu shows the paper the labels were written on";
    }

    {
        SCOPED_TRACE("the paper file cannot be written");
        AppFixture f;
        f.pickLanguage("en_US");
        QDir().mkpath(f.dir.appFolder() + "/paper");
        DetailScreen s(f, 1);
        auto* menu = s.page->findChild<ChoiceBox*>("documentsPaper");
        const QString before = menu->value();
        f.dialogs.events.clear();
        choose(menu, before == "a4" ? "letter" : "a4");
        ASSERT_EQ(f.dialogs.events.size(), 1);
        EXPECT_TRUE(f.dialogs.events[0].startsWith("message|Paper|Cannot write file '" + f.dir.appFolder() + "/paper'"))
            << f.dialogs.events[0].toStdString();
        EXPECT_EQ(menu->value(), before);
    }
}

// "Export…" asks where, and writes every leak, whatever the list shows, in the kind of file chosen:
// here CSV with semicolons, its extension added to the name typed.
TEST(ExportButton, WritesEveryLeakWhereTheUserChose)
{
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 4);
    s.page->findChild<QLineEdit*>("leakSearch")->setText("T-3");
    QTest::qWait(1);

    f.dialogs.events.clear();
    f.dialogs.saveAnswers = { Dialogs::SaveTarget { f.dir.documents() + "/team", 2 } };
    f.dialogs.buttonAnswers = { "Ok" };
    s.click(s.page, "exportLeaks");
    const QString path = f.dir.documents() + "/team.csv";
    EXPECT_EQ(f.dialogs.events,
        (QStringList { "save|Export leaks to|leaks_North_" + QDate::currentDate().toString(Qt::ISODate)
                + ".xlsx|Excel workbook (*.xlsx);;CSV, comma-separated (*.csv);;CSV for German/European "
                  "spreadsheets (;) (*.csv)|0",
            "progress|Export leaks …|Cancel", "message|Export leaks of project: North|Output: " + path + "|Ok,Open",
            "progress end" }));
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("ID;Tag;Location;")) << lines[0].toStdString();
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(lines[i].contains(QString(";T-%1;").arg(i))) << lines[i].toStdString();

    // Cancelled in the save dialog: nothing more is asked or written.
    f.dialogs.events.clear();
    s.click(s.page, "exportLeaks");
    EXPECT_EQ(f.dialogs.events.size(), 1);
    EXPECT_EQ(QDir(f.dir.documents()).entryList({ "*.csv", "*.xlsx" }, QDir::Files), QStringList { "team.csv" });
}

// A search that leaves out the leak whose panel holds the keyboard focus puts that panel away;
// the focus moving on scrolls the list from inside that step, and the list still shows exactly
// the matches.
TEST(LeakFilter, HidingTheFocusedLeakKeepsTheListWhole)
{
    AppFixture f(QSize(1280, 800));
    f.pickLanguage("en_US");
    DetailScreen s(f, 6);
    for (int index : { 1, 4 }) {
        SCOPED_TRACE(index);
        LeakPanel* panel = s.panel(index);
        ASSERT_NE(panel, nullptr);
        panel->findChild<QLineEdit*>("field:repair_cost")->setFocus();
        QTest::qWait(1);
        QLineEdit* search = s.page->findChild<QLineEdit*>("leakSearch");
        search->setText("T-6");
        ASSERT_EQ(s.list()->count(), 1);
        // In view once the scroll area has taken the shorter list.
        ASSERT_TRUE(waitUntil([&] { return s.list()->panelAt(0) != nullptr; }));
        EXPECT_TRUE(s.label(s.list()->panelAt(0), "tag").contains("T-6"))
            << s.label(s.list()->panelAt(0), "tag").toStdString();
        search->clear();
        EXPECT_EQ(s.list()->count(), 6);
        // The scroll area takes the longer list in a later layout pass.
        QScrollBar* bar = s.page->scrollArea()->verticalScrollBar();
        EXPECT_TRUE(waitUntil([&] { return bar->maximum() + bar->pageStep() >= s.list()->y() + s.list()->height(); }));
    }
}

// The narrowest window the application allows shows the project screen without scrolling
// sideways, in the language with the longest labels: the actions and the list's search, status
// and order go on in further lines.
TEST(ProjectScreen, FitsTheNarrowestWindow)
{
    AppFixture f(QSize(360, 800));
    f.pickLanguage("de_DE");
    DetailScreen s(f, 3);
    QScrollArea* scroll = s.page->scrollArea();
    EXPECT_TRUE(waitUntil([&] { return scroll->widget()->width() <= scroll->viewport()->width(); }))
        << "page " << scroll->widget()->width() << " px in a view of " << scroll->viewport()->width() << " px";
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

// The photos a phone sent of a leak's repair show in its row, after the fields, as thumbnails named
// after their leak in the window's language; each opens the viewer on a click, Enter and Space,
// and the keyboard reaches them between the fields and "Save repair". A leak without any shows
// none, and neither does the row reused for it.
TEST(RepairRow, RepairPhotosShowAsNamedThumbnailsThatOpenTheViewer)
{
    AppFixture f;
    f.pickLanguage("en_US");
    DetailScreen s(f, 2);
    f.app->activateWindow();
    const QString folder = f.dir.appFolder() + "/storage/P1/";
    for (int slot = 1; slot <= 2; ++slot) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(slot == 1 ? QColor(200, 60, 40) : QColor(40, 90, 200));
        QDir().mkpath(folder + "repairs");
        const QString relative = QString("repairs/L2_r%1.jpg").arg(slot);
        ASSERT_TRUE(picture.save(folder + relative));
        FieldPhoto photo;
        photo.id = "up-" + std::to_string(slot);
        photo.project_id = "P1";
        photo.leak_id = "L2";
        photo.slot = slot;
        photo.path = relative.toStdString();
        photo.created_at = "1752432078";
        photo.device_id = "D1";
        Table<FieldPhoto>(f.states->data.db()).create(photo);
    }
    f.states->leakState.notify();
    QTest::qWait(1);

    RepairRow* without = s.panel(0)->repairRow();
    EXPECT_TRUE(without->shownPhotos().empty());
    EXPECT_FALSE(without->findChild<QWidget*>("repairPhotos")->isVisible());
    RepairRow* row = s.panel(1)->repairRow();
    EXPECT_EQ(
        row->shownPhotos(), (std::vector<QString> { folder + "repairs/L2_r1.jpg", folder + "repairs/L2_r2.jpg" }));
    const std::vector<PhotoLabel*>& thumbs = row->thumbnails();
    ASSERT_EQ(thumbs.size(), 3u);
    EXPECT_TRUE(thumbs[0]->isVisible());
    EXPECT_TRUE(thumbs[1]->isVisible());
    EXPECT_FALSE(thumbs[2]->isVisible()) << "two photos, two thumbnails";
    EXPECT_EQ(thumbs[0]->accessibleName(), "Repair photo 1 of leak T-2, opens the viewer");
    EXPECT_EQ(thumbs[1]->accessibleName(), "Repair photo 2 of leak T-2, opens the viewer");
    EXPECT_TRUE(waitUntil([&] { return !thumbs[1]->pixmap().isNull(); })) << "the thumbnail is decoded";
    EXPECT_LE(thumbs[1]->pixmap().deviceIndependentSize().toSize().width(), RepairRow::kThumbnailBox.width());
    EXPECT_LE(row->heightWithMessages(row->width()), without->heightWithMessages(without->width()))
        << "a row with photos is no higher than one without";

    // What each way of opening shows: the viewer, titled with the leak and the photo.
    const auto opened = [&](const std::function<void()>& open) {
        QString title;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* viewer = qobject_cast<PhotoViewer*>(QApplication::activeModalWidget())) {
                title = viewer->windowTitle();
                viewer->reject();
            }
        });
        poll.start(20);
        open();
        return title;
    };
    EXPECT_EQ(opened([&] { QTest::mouseClick(thumbs[0], Qt::LeftButton); }), "Tag: T-2 – Repair photo 1");
    thumbs[1]->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(opened([&] { QTest::keyClick(thumbs[1], Qt::Key_Return); }), "Tag: T-2 – Repair photo 2");
    EXPECT_EQ(opened([&] { QTest::keyClick(thumbs[1], Qt::Key_Space); }), "Tag: T-2 – Repair photo 2");

    // Tab goes from the cost to the photos, then to the buttons.
    f.app->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() != nullptr; }));
    s.panel(1)->findChild<QWidget*>("field:repair_cost")->setFocus(Qt::TabFocusReason);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QStringList visited;
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList { "repairPhoto1", "repairPhoto2", "saveRepair" }));

    f.pickLanguage("de_DE");
    EXPECT_EQ(thumbs[0]->accessibleName(), "Reparaturfoto 1 der Leckage T-2, öffnet die Ansicht");
    EXPECT_EQ(row->findChild<QWidget*>("repairPhotos")->findChildren<QLabel*>().first()->text(), "Reparaturfotos");

    // The photos of a leak stay with it: the row bound to a leak without photos shows none.
    row->bind(f.states->leakState.findLeakByID("L1"));
    EXPECT_TRUE(row->shownPhotos().empty());
    EXPECT_FALSE(thumbs[0]->isVisible());
    EXPECT_FALSE(row->findChild<QWidget*>("repairPhotos")->isVisible());
}
