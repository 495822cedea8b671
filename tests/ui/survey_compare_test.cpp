#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "commands/repair_commands.h"
#include "detail_screen.h"
#include "ui/pages/choice_field.h"
#include "ui/pages/project_detail/compare_dialog.h"

namespace {

// Surveys of one plant and another: P0 (customer "Acme", the earliest), P9 (another customer,
// later than P0), P1 (the re-survey of P0, whose customer is " acme ", with another currency and
// flow unit) and P5 (after P1).
struct Plant {
    // The order matters: s is built from f, so f has to come first and is destroyed last.
    AppFixture f { QSize(1280, 800) };
    DetailScreen s { f };

    Plant()
    {
        // The texts compared are the English ones, whatever the system's language.
        f.pickLanguage("en_US");
        const struct {
            const char* id;
            const char* name;
            const char* start;
            const char* customer;
        } projects[] = {
            { "P0", "North 2022", "1650000000", "Acme" },
            { "P9", "South 2023", "1680000000", "Other Ltd" },
            { "P1", "North 2024", "1710000000", " acme " },
            { "P5", "North 2025", "1740000000", "Acme" },
        };
        for (const auto& p : projects) {
            auto project = makeProject(p.id, p.name);
            project->create_at = p.start;
            if (std::string(p.id) == "P1") {
                project->flow_unit = "m3/h";
                project->currency_unit = "USD";
            }
            f.states->projectState.createProject(project);
            auto customer = std::make_shared<Customer>();
            customer->id = p.id;
            customer->name = p.customer;
            f.states->customerState.createCustomer(customer);
        }
        // P0: A, B, C and one without a tag; P1: a, " C ", D and one without a tag. B is fixed,
        // A and C recur, D is new.
        const struct {
            const char* id;
            const char* project;
            const char* tag;
            double loss; // l/min in P0, m3/h in P1
            double cost;
        } leaks[] = {
            { "A0", "P0", "A", 10, 100 },
            { "B0", "P0", "B", 50, 400 },
            { "C0", "P0", "C", 20, 200 },
            { "U0", "P0", "", 5, 30 },
            { "A1", "P1", "a", 0.6, 110 },
            { "C1", "P1", " C ", 1.5, 250 },
            { "D1", "P1", "D", 3, 500 },
            { "U1", "P1", "  ", 0.3, 40 },
            { "S9", "P9", "A", 100, 1000 },
        };
        for (const auto& l : leaks) {
            auto leak = makeLeak(l.id, l.project);
            leak->tag = l.tag;
            leak->calculate_loss = l.loss;
            leak->calculate_costs = l.cost;
            f.states->leakState.createLeakNoNotify(leak);
        }
        f.states->leakState.notify();
    }

    CompareDialog* open(const std::string& projectId)
    {
        // Returns null when no dialog came up, which the tests assert before they use it. The
        // dialog is a child of the page, so the pointer is good only while the dialog is open.
        s.open(projectId);
        QTest::mouseClick(s.page->findChild<QPushButton*>("compareWith"), Qt::LeftButton);
        QTest::qWait(1);
        return s.page->findChild<CompareDialog*>();
    }
    QString cell(CompareDialog* dialog, const char* matchClass, const char* figure) const
    {
        // The labels are named by class and figure, for example "compare:fixed:count".
        return s.label(dialog, QString("compare:%1:%2").arg(matchClass, figure));
    }
};

} // namespace

// The re-survey's figures against the earlier survey of the same customer, offered first; each
// survey's costs in its own currency, the losses in the re-survey's flow unit.
TEST(CompareSurveys, FiguresByClassAgainstTheEarlierSurveyOfTheSameCustomer)
{
    Plant plant;
    CompareDialog* dialog = plant.open("P1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    auto* choice = dialog->findChild<ChoiceBox*>("earlierSurvey");
    ASSERT_NE(choice, nullptr);
    QStringList offered;
    for (int i = 0; i < choice->count(); ++i)
        offered << choice->itemText(i);
    EXPECT_EQ(offered, (QStringList { "North 2022 – 2022-04-15 · Acme", "South 2023 – 2023-03-28 · Other Ltd" }))
        << "the same customer first; a survey after this one is not offered";

    // Worked from the leaks above: fixed is B with 50 l/min = 3.00 m3/h. Recurring is A and C,
    // earlier 10 + 20 = 30 l/min = 1.80 m3/h and 100 + 200 EUR, later 0.6 + 1.5 = 2.10 m3/h and
    // 110 + 250 USD. The untagged count of 2 is one leak from each survey, as without a tag they
    // cannot be paired. A dash stands where a class has no leaks on that side.
    struct Row {
        const char* matchClass;
        QString count, earlierLoss, laterLoss, earlierCost, laterCost;
    } rows[] = {
        { "fixed", "1", "3.00 m3/h", "–", "400 EUR", "–" },
        { "recurring", "2", "1.80 m3/h", "2.10 m3/h", "300 EUR", "360 USD" },
        { "new", "1", "–", "3.00 m3/h", "–", "500 USD" },
        { "untagged", "2", "0.30 m3/h", "0.30 m3/h", "30 EUR", "40 USD" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.matchClass);
        EXPECT_EQ(plant.cell(dialog, r.matchClass, "count"), r.count);
        EXPECT_EQ(plant.cell(dialog, r.matchClass, "earlierLoss"), r.earlierLoss);
        EXPECT_EQ(plant.cell(dialog, r.matchClass, "laterLoss"), r.laterLoss);
        EXPECT_EQ(plant.cell(dialog, r.matchClass, "earlierCost"), r.earlierCost);
        EXPECT_EQ(plant.cell(dialog, r.matchClass, "laterCost"), r.laterCost);
    }
    // The savings are the earlier costs of the fixed leaks, here B alone.
    EXPECT_EQ(plant.s.label(dialog, "compareSavings"), "400 EUR");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("markFixedVerified")->isEnabled());

    // The other survey: its one leak recurs, the rest of this one is new.
    choice->setCurrentIndex(1);
    // P9 has a single leak, tagged A, which matches "a" in P1: 100 l/min give 6.00 m3/h. C and D
    // are then new, and with nothing fixed the savings are 0.
    EXPECT_EQ(dialog->comparison().earlier->id, "P9");
    EXPECT_EQ(plant.cell(dialog, "recurring", "count"), "1");
    EXPECT_EQ(plant.cell(dialog, "recurring", "earlierLoss"), "6.00 m3/h");
    EXPECT_EQ(plant.cell(dialog, "fixed", "count"), "0");
    EXPECT_EQ(plant.cell(dialog, "new", "count"), "2");
    EXPECT_EQ(plant.s.label(dialog, "compareSavings"), "0 EUR");
    EXPECT_FALSE(dialog->findChild<QPushButton*>("markFixedVerified")->isEnabled()) << "nothing is fixed";

    QTest::mouseClick(dialog->findChild<QPushButton*>("closeCompare"), Qt::LeftButton);
    // Events have to run before the closed dialog is gone from the page; the old pointer must not
    // be used after this.
    QTest::qWait(1);
    EXPECT_EQ(plant.s.page->findChild<CompareDialog*>(), nullptr);
    EXPECT_TRUE(plant.f.dir.stored<LeakRepair>().empty()) << "comparing changes nothing";
}

// "Mark fixed leaks verified" asks first, keeping the repairs unless confirmed; confirmed, the
// earlier survey's fixed leaks become verified by the re-survey, or, when the write fails, none.
TEST(CompareSurveys, MarkFixedLeaksVerified)
{
    // The expected messages are written as kind, title, text and buttons, separated by bars. The
    // count of 1 is B0, the only tag of P0 missing from P1.
    const QString ask = "message|Mark fixed leaks verified|Mark the 1 leaks of \"North 2022\" (Acme, 2022-04-15 – "
                        "2022-05-13) that \"North 2024\" no longer finds as verified?|Mark verified,Cancel";
    struct Case {
        const char* name;
        QStringList answers;
        bool writeFails;
        QStringList messages;
        RepairStatus b0;
    } cases[] = {
        { "cancelled", { "Cancel" }, false, { ask }, RepairStatus::Open },
        { "closed without an answer", { "" }, false, { ask }, RepairStatus::Open },
        { "confirmed", { "Mark verified", "Ok" }, false, { ask, "message|Mark fixed leaks verified|Done !|Ok" },
            RepairStatus::Verified },
        { "write fails", { "Mark verified", "Ok" }, true,
            { ask, "message|Mark verified error|exception: database or disk is full|Ok" }, RepairStatus::Open },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant plant;
        // The trigger makes each insert into leak_repair fail with the text of a full disk, so the
        // error path runs without filling one. It is in place before the dialog opens.
        if (c.writeFails)
            plant.f.dir.database().exec("CREATE TRIGGER full BEFORE INSERT ON leak_repair BEGIN SELECT "
                                        "RAISE(ABORT, 'database or disk is full'); END");
        CompareDialog* dialog = plant.open("P1");
        ASSERT_NE(dialog, nullptr);
        // The first answer goes to the question, the second to the message about the outcome. An
        // empty answer stands for a dialog closed without a choice.
        plant.f.dialogs.buttonAnswers = { c.answers.begin(), c.answers.end() };
        QTest::mouseClick(dialog->findChild<QPushButton*>("markFixedVerified"), Qt::LeftButton);
        EXPECT_EQ(plant.f.dialogs.messages(), c.messages);
        EXPECT_EQ(plant.f.dialogs.defaultButtons.value(0), "Cancel") << "the default keeps the repairs";
        EXPECT_EQ(plant.f.states->repairState.statusOf("B0"), c.b0);
        // Recurring and untagged leaks of the earlier survey and leaks of the re-survey must stay
        // untouched, whatever was answered.
        for (const char* other : { "A0", "C0", "U0", "A1", "D1" })
            EXPECT_EQ(plant.f.states->repairState.statusOf(other), RepairStatus::Open) << other;
        // Read from the data folder, not from the state in memory, so that a failed write has to
        // show as no row at all.
        const auto stored = plant.f.dir.stored<LeakRepair>();
        EXPECT_EQ(stored.size(), c.b0 == RepairStatus::Verified ? 1u : 0u);
        if (c.b0 == RepairStatus::Verified) {
            const auto history = plant.f.states->repairState.historyOf("B0");
            ASSERT_EQ(history.size(), 1u);
            EXPECT_EQ(history[0].note, "verified by the re-survey \"North 2024\" (P1)");
            EXPECT_FALSE(dialog->findChild<QPushButton*>("markFixedVerified")->isEnabled())
                << "nothing is left to verify";
        }
    }
}

// Leaks verified already are left as they are: the question counts only those it changes, and
// marking again adds no second history row.
TEST(CompareSurveys, MarkingSkipsLeaksVerifiedAlready)
{
    Plant plant;
    auto c0 = makeLeak("C2", "P0");
    c0->tag = "E";
    plant.f.states->leakState.createLeakNoNotify(c0);
    plant.f.states->leakState.notify();
    ASSERT_FALSE(markVerified(*plant.f.states, { plant.f.states->leakState.findLeakByID("B0") },
        *plant.f.states->projectState.findProjectByID("P1"), lookupAppLocalizations({ "en", "" })));
    CompareDialog* dialog = plant.open("P1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(plant.cell(dialog, "fixed", "count"), "2") << "both are fixed";
    plant.f.dialogs.buttonAnswers = { "Mark verified", "Ok" };
    QTest::mouseClick(dialog->findChild<QPushButton*>("markFixedVerified"), Qt::LeftButton);
    ASSERT_FALSE(plant.f.dialogs.messages().isEmpty());
    EXPECT_TRUE(plant.f.dialogs.messages()[0].contains("Mark the 1 leaks of"))
        << plant.f.dialogs.messages()[0].toStdString();
    EXPECT_EQ(plant.f.states->repairState.historyOf("B0").size(), 1u) << "no second row";
    EXPECT_EQ(plant.f.states->repairState.historyOf("C2").size(), 1u);
    EXPECT_EQ(plant.f.states->repairState.statusOf("C2"), RepairStatus::Verified);
}

// Only the same customer's latest earlier survey is chosen for the user; another plant's survey
// is offered but not chosen. A survey of the same start is offered too.
TEST(CompareSurveys, PreselectsOnlyTheSameCustomersSurvey)
{
    const auto withSameStart = [](Plant& plant) {
        auto same = makeProject("P6", "North 2025 B");
        // The same start as P5, to the second. No customer is stored for P6, so it cannot count as
        // a survey of Acme.
        same->create_at = "1740000000";
        same->update_at = "1740100000";
        plant.f.states->projectState.createProject(same);
    };
    Plant plant;
    withSameStart(plant);
    CompareDialog* dialog = plant.open("P9");
    ASSERT_NE(dialog, nullptr);
    auto* choice = dialog->findChild<ChoiceBox*>("earlierSurvey");
    ASSERT_NE(choice, nullptr);
    // Of the other surveys only P0 starts before P9; P1, P5 and P6 all start later.
    EXPECT_EQ(choice->count(), 1);
    EXPECT_EQ(choice->currentIndex(), -1) << "another customer's survey is not chosen";
    // With nothing chosen there is no earlier survey, so the figures show a dash and not 0, and
    // the action is disabled.
    EXPECT_FALSE(dialog->comparison().earlier);
    EXPECT_EQ(plant.cell(dialog, "fixed", "count"), "–");
    EXPECT_FALSE(dialog->findChild<QPushButton*>("markFixedVerified")->isEnabled());
    // Choosing by hand is still possible and fills the comparison.
    choice->setCurrentIndex(0);
    EXPECT_EQ(dialog->comparison().earlier->id, "P0");

    Plant later;
    withSameStart(later);
    dialog = later.open("P5");
    ASSERT_NE(dialog, nullptr);
    QStringList offered;
    for (const auto& project : dialog->earlierSurveys())
        offered << QString::fromStdString(project->id);
    // P1 and P0 are Acme's, the later one first. P6 and P9 follow in the same order among the
    // others. P6 is in the list although it starts at the same second as P5, so an equal start
    // counts as earlier.
    EXPECT_EQ(offered, (QStringList { "P1", "P0", "P6", "P9" })) << "the same customer first, the latest first";
    EXPECT_EQ(dialog->comparison().earlier->id, "P1");
}

// The earliest survey has nothing to compare with: the dialog says so and offers no action.
TEST(CompareSurveys, NoEarlierSurvey)
{
    Plant plant;
    // The language is set before the dialog opens, as the German text is checked below.
    plant.f.pickLanguage("de_DE");
    CompareDialog* dialog = plant.open("P0");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->earlierSurveys().empty());
    EXPECT_EQ(plant.s.label(dialog, "noEarlierSurvey"), "Es gibt keine frühere Messung zum Vergleichen.");
    // The choice is left out altogether, while the button is still there but disabled.
    EXPECT_EQ(dialog->findChild<ChoiceBox*>("earlierSurvey"), nullptr);
    EXPECT_FALSE(dialog->findChild<QPushButton*>("markFixedVerified")->isEnabled());
    EXPECT_EQ(plant.s.label(dialog, "compare:fixed:count"), "–");
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::qWait(1);
    EXPECT_EQ(plant.s.page->findChild<CompareDialog*>(), nullptr) << "Escape closes it";
}

// From the keyboard: on "Mark fixed leaks verified" Enter presses it (it still asks first); from
// the list Enter presses Close, the default.
TEST(CompareSurveys, EnterPressesTheFocusedButton)
{
    Plant plant;
    CompareDialog* dialog = plant.open("P1");
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* mark = dialog->findChild<QPushButton*>("markFixedVerified");
    mark->setFocus(Qt::TabFocusReason);
    plant.f.dialogs.buttonAnswers = { "Cancel" };
    QTest::keyClick(mark, Qt::Key_Return);
    ASSERT_EQ(plant.f.dialogs.messages().size(), 1);
    EXPECT_TRUE(plant.f.dialogs.messages()[0].startsWith("message|Mark fixed leaks verified|Mark the 1 leaks"))
        << plant.f.dialogs.messages()[0].toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(plant.f.dir.stored<LeakRepair>().empty()) << "Cancel keeps the repairs";

    QWidget* list = dialog->findChild<QWidget*>("comparedLeaks");
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::qWait(1);
    EXPECT_EQ(plant.s.page->findChild<CompareDialog*>(), nullptr) << "Close";
    EXPECT_EQ(plant.f.dialogs.messages().size(), 1);
}
