/*
 * Drives the project screen's energy panel with key presses and mouse clicks, and compares the
 * texts on screen with the records in the test's database. Both tests open a project through
 * DetailScreen, overwrite fields with typeOver, and then either press the panel's save button or
 * try to leave the screen. Prompts are answered from f.dialogs.buttonAnswers, which has to be
 * filled before the step that asks. The shown figures are rounded, so the expected texts follow
 * from the unrounded products.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "commands/energy.h"
#include "detail_screen.h"
#include "ui/frame/side_bar.h"
#include "ui/pages/project_detail/energy_panel.h"
#include "ui_support.h"

namespace {

void typeOver(QWidget* in, const QString& key, const QString& text)
{
    QWidget* editor = in->findChild<QWidget*>("field:" + key);
    ASSERT_NE(editor, nullptr) << key.toStdString();
    editor->setFocus();
    // Select all, then delete, empties the field first, so typing "" leaves it blank instead of
    // keeping the old value.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

} // namespace

// The energy panel shows the defaults, refuses a value naming it, saves on its own; the summary
// and the leak panels follow the saved figures.
TEST(EnergyPanel, SavesAndTheSummaryFollows)
{
    AppFixture f;
    DetailScreen s(f, 2);
    EnergyPanel* panel = s.page->energyPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(s.text(panel, "specific_power"), "5.65");
    EXPECT_EQ(s.text(panel, "emission_factor"), "0.4");
    EXPECT_EQ(s.text(panel, "energy_price"), "");
    EXPECT_EQ(s.label(panel, "label:specific_power"), "Specific power (kW/(m³/min)) *");
    EXPECT_TRUE(panel->findChild<QWidget*>("formField:specific_power")->toolTip().contains("7 bar"))
        << "the default says where it comes from";
    // Two leaks of 10 l/min = 0.01 m³/min × 5.65 × 8760 h = 494.94 kWh each; 0.4 kg CO2 per kWh.
    EXPECT_EQ(s.label(s.page, "summary:energy"), "990 kWh");
    // 2 × 494.94 = 989.88 kWh, × 0.4 = 395.95 kg.
    EXPECT_EQ(s.label(s.page, "summary:co2"), "396 kg");
    // isVisibleTo asks about the label relative to the page, so the answer does not depend on the
    // window being on display.
    EXPECT_FALSE(s.page->findChild<QLabel*>("summary:energyCost")->isVisibleTo(s.page)) << "no price, no cost";

    typeOver(panel, "specific_power", "0");
    s.click(panel, "saveEnergy");
    EXPECT_EQ(s.label(panel, "check:specific_power"), "Specific power \"0\" is not a number greater than zero");
    // A refused save stores no record and opens no dialog; the message under the field is its only
    // sign.
    EXPECT_TRUE(f.dir.stored<ProjectEnergy>().empty());
    EXPECT_TRUE(f.dialogs.messages().isEmpty());

    typeOver(panel, "specific_power", "6");
    typeOver(panel, "emission_factor", "0.5");
    typeOver(panel, "energy_price", "0.2");
    s.click(panel, "saveEnergy");
    EXPECT_EQ(f.dialogs.messages(), QStringList { "message|Save energy figures|Done !|Ok" });
    const auto stored = f.dir.stored<ProjectEnergy>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->id, "P1");
    EXPECT_EQ(stored[0]->specific_power, 6);
    EXPECT_EQ(stored[0]->emission_factor, 0.5);
    EXPECT_EQ(stored[0]->energy_price, 0.2);
    EXPECT_EQ(s.label(panel, "check:specific_power"), "");

    // 0.01 × 6 × 8760 = 525.6 kWh a leak; × 0.5 = 262.8 kg; × 0.2 = 105.12 EUR.
    EXPECT_EQ(s.label(s.page, "summary:energy"), "1051 kWh");
    // Sums are rounded after adding: 2 × 525.6 = 1051.2 shows as 1051, while two rounded leaks
    // would give 1052. From the same sum, 1051.2 × 0.5 = 525.6 kg and 1051.2 × 0.2 = 210.24 EUR.
    EXPECT_EQ(s.label(s.page, "summary:co2"), "526 kg");
    EXPECT_EQ(s.label(s.page, "summary:energyCost"), "210 EUR");
    EXPECT_TRUE(s.page->findChild<QLabel*>("summary:energyCost")->isVisibleTo(s.page));
    EXPECT_EQ(s.label(s.page, "summary:cost"), "263 EUR") << "the yearly cost stays the leaks' own";
    EXPECT_EQ(s.label(s.panel(0), "value:energy"), "526 kWh");
    EXPECT_EQ(s.label(s.panel(0), "value:energy_cost"), "105 EUR/year");
    EXPECT_EQ(s.label(s.panel(0), "value:payback"), "–") << "no repair cost stored";
}

// Figures typed in the energy panel and not saved are asked about on the way out like the other
// panels' entries: "Save" stores them (a value that fails its check keeps the user on the screen),
// "Discard" shows the stored ones again.
TEST(EnergyPanel, LeavingWithUnsavedFiguresAsksFirst)
{
    AppFixture f;
    DetailScreen s(f, 1);
    EnergyPanel* panel = s.page->energyPanel();
    const QString ask = "message|Unsaved changes|These entries have changes that are not saved:\n• Energy and "
                        "CO2|Save,Discard,Stay";
    typeOver(panel, "emission_factor", "-1");
    f.dialogs.buttonAnswers = { "Save" };
    // The chosen "Save" fails on the -1, so the pop is refused and the page stays on top.
    EXPECT_FALSE(f.app->navigator().pop());
    EXPECT_EQ(f.dialogs.messages(), QStringList { ask });
    EXPECT_EQ(s.label(panel, "check:emission_factor"), "Emission factor \"-1\" is not a number of zero or more");
    EXPECT_EQ(f.top(), s.page);

    typeOver(panel, "emission_factor", "0.3");
    // Clearing the events lets the next check see this attempt's prompt alone.
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers = { "Discard" };
    // The side bar is another way out than pop() and has to ask as well. Help opens above the
    // project page, so s.page is still there to go back to.
    QTest::mouseClick(f.scaffold()->findChild<SideBarEntry*>("sideBar:/Help"), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.messages(), QStringList { ask });
    // Nothing has been stored yet, so discarding brings back the default 0.4.
    EXPECT_EQ(s.text(panel, "emission_factor"), "0.4");
    EXPECT_FALSE(panel->hasUnsavedEdits());
    EXPECT_TRUE(f.app->navigator().pop()) << "back from the help screen";
    EXPECT_EQ(f.top(), s.page);

    typeOver(panel, "emission_factor", "0.3");
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers = { "Save" };
    EXPECT_TRUE(f.app->navigator().pop());
    // The order matters: the question comes first, then the notice of the save it led to.
    EXPECT_EQ(f.dialogs.messages(), (QStringList { ask, "message|Save energy figures|Done !|Ok" }));
    ASSERT_EQ(f.dir.stored<ProjectEnergy>().size(), 1u);
    EXPECT_EQ(f.dir.stored<ProjectEnergy>()[0]->emission_factor, 0.3);
}
