#include <gtest/gtest.h>

#include <QAccessible>

#include <clocale>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "detail_screen.h"
#include "fixtures.h"
#include "test_files.h"
#include "ui/frame/side_bar.h"
#include "ui/frame/theme.h"
#include "ui/pages/form_field.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project_detail/customer_panel.h"
#include "ui/pages/project_detail/leak_list_view.h"
#include "ui/pages/project_detail/leak_panel.h"
#include "ui/pages/project_detail/project_detail_page.h"
#include "ui/pages/project_detail/settings_panel.h"
#include "ui_support.h"

TEST(ProjectDetail, OpensFromTheListAndMakesTheCustomerOnce)
{
    AppFixture f;
    DetailScreen s(f, 2);
    ASSERT_NE(s.page, nullptr);
    EXPECT_EQ(f.scaffold()->highlightRoute(), "/Leak");
    EXPECT_EQ(s.label(s.page, "pageTitle"), "Leak Detail");
    EXPECT_EQ(s.label(s.page, "summary:leaks"), "2");
    EXPECT_EQ(s.label(s.page, "summary:loss"), "20.00 l/min");
    EXPECT_TRUE(f.states->customerState.findCustomerByID("P1"));
    EXPECT_TRUE(f.states->serviceCompanyState.findServiceCompanyByID("0"));
    EXPECT_EQ(f.dir.stored<Customer>().size(), 1u);

    f.app->navigator().pop();
    qobject_cast<MyProjectPage*>(f.top())->openProjectAt(0);
    EXPECT_EQ(f.dir.stored<Customer>().size(), 1u) << "found the second time, not made again";

    f.states->projectState.deleteProject(f.states->projectState.findProjectByID("P1"));
    auto* page = qobject_cast<ProjectDetailPage*>(f.top());
    EXPECT_EQ(s.label(page, "projectNotFound"), "Can not get the project error");
    EXPECT_TRUE(page->findChild<QLabel*>("projectNotFound")->isVisibleTo(page));
}

// Text typed into a leak and not saved survives a save of another leak, scrolling it out of view
// and back, and a change of language.
TEST(ProjectDetail, TypedTextSurvivesOtherSavesScrollingAndLanguage)
{
    AppFixture f(QSize(1280, 800));
    DetailScreen s(f, 40);
    LeakPanel* first = s.panel(0);
    ASSERT_NE(first, nullptr);
    s.type(first, "note", "Fitting loose");
    s.type(first, "location", " east");

    LeakPanel* other = s.panel(30);
    ASSERT_NE(other, nullptr);
    s.type(other, "grp", "-9");
    s.click(other, "saveLeak");
    EXPECT_EQ(f.dialogs.messages().value(0), "message|Save Leak|Done !|Ok");
    EXPECT_EQ(f.states->leakState.findLeakByID("L31")->grp, "Line A-9");
    EXPECT_EQ(f.dir.stored<Leak>().at(30)->grp, "Line A-9");

    f.pickLanguage("de_DE");
    first = s.panel(0);
    EXPECT_EQ(s.text(first, "note"), "Fitting loose");
    EXPECT_EQ(s.text(first, "location"), "Hall 1 east");
    EXPECT_EQ(s.label(first, "label:note"), "Notiz");
    EXPECT_EQ(f.states->leakState.findLeakByID("L1")->note, "") << "not saved";
    EXPECT_EQ(s.label(first, "value:calculate_costs"), "131 EUR/Jahr");
}

TEST(ProjectDetail, DeletingALeakLowersTheSummary)
{
    AppFixture f;
    DetailScreen s(f, 3);
    EXPECT_EQ(s.label(s.page, "summary:leaks"), "3");
    LeakPanel* second = s.panel(1);
    ASSERT_NE(second, nullptr);
    f.dialogs.buttonAnswers = { "yes" };
    s.click(second, "deleteLeak");
    EXPECT_EQ(f.dialogs.messages(),
        (QStringList {
            "message|Delete Leak: T-2|Are you sure to delete ? |yes,Cancel", "message|Delete Leak|Done !|Ok" }));
    EXPECT_EQ(s.label(s.page, "summary:leaks"), "2");
    EXPECT_EQ(s.list()->count(), 2);
    EXPECT_EQ(s.panel(1)->leak()->id, "L3") << "the next leak moved up";
}

// Panels exist only for the leaks in view; a jump to the end shows the last leaks, each with its
// own values and print choice.
TEST(ProjectDetail, LazyPanelsShowTheRightLeakAfterAJumpToTheEnd)
{
    AppFixture f(QSize(1280, 800));
    DetailScreen s(f, 500);
    EXPECT_LE(s.list()->findChildren<LeakPanel*>().size(), 8) << "not one panel per leak";
    LeakPanel* last = s.panel(499);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->leak()->id, "L500");
    EXPECT_EQ(s.label(last, "tag"), "Tag: T-500");
    EXPECT_EQ(s.list()->panelAt(0), nullptr) << "the first panel went back to the spares";

    last->findChild<QCheckBox*>("print")->click();
    EXPECT_FALSE(s.page->detailState().printSelection.at("L500"));
    LeakPanel* before = s.panel(498);
    EXPECT_TRUE(before->findChild<QCheckBox*>("print")->isChecked()) << "a reused panel shows its own leak's choice";
    s.page->scrollArea()->verticalScrollBar()->setValue(0);
    QTest::qWait(1);
    EXPECT_FALSE(s.panel(499)->findChild<QCheckBox*>("print")->isChecked());
    EXPECT_LE(s.list()->findChildren<LeakPanel*>().size(), 8);
}

// Choosing cfm changes the cost label at once; "Save" converts every leak and the screen shows
// the converted figures.
TEST(ProjectDetail, UnitChoiceFollowsAtOnceAndSaveConvertsTheLeaks)
{
    AppFixture f;
    f.states->unitSystemState.saveUnitSystem("Imperial");
    DetailScreen s(f, 2);
    QWidget* settings = s.page->settingsPanel();
    EXPECT_EQ(s.label(settings, "flowUnitLabel"), "Flow Unit: l/min") << "imperial: label and unit in one text";
    auto* menu = settings->findChild<QToolButton*>("flowUnitMenu");
    ASSERT_TRUE(menu->isVisibleTo(settings));
    ASSERT_EQ(menu->menu()->actions().size(), 1);
    EXPECT_EQ(menu->menu()->actions()[0]->text(), "cfm");
    menu->menu()->actions()[0]->trigger();
    EXPECT_EQ(s.label(settings, "label:cost_per_unit"), "Cost/1000cf *");
    EXPECT_EQ(s.text(settings, "cost_per_unit"), "0.7079211") << "the price follows its volume unit at once";
    f.states->leakState.notify();
    EXPECT_EQ(s.text(settings, "cost_per_unit"), "0.7079211") << "and stays through an update of the screen";

    // A new currency is only a new name, and the panel says so before the save.
    auto* hint = settings->findChild<QLabel*>("currencyHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisibleTo(settings));
    QWidget* currency = settings->findChild<QWidget*>("field:currency");
    currency->setFocus();
    QTest::keyClick(currency, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(currency, "USD");
    EXPECT_TRUE(hint->isVisibleTo(settings));
    EXPECT_EQ(hint->text(), "Only the name of the currency changes: no price is converted into it.");
    EXPECT_EQ(currency->accessibleDescription(), hint->text());
    QTest::keyClick(currency, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(currency, "EUR");
    EXPECT_FALSE(hint->isVisibleTo(settings)) << "back to the stored currency";

    QWidget* cost = settings->findChild<QWidget*>("field:cost_per_unit");
    cost->setFocus();
    QTest::keyClick(cost, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(cost, "0.7");
    s.click(settings, "saveProject");
    EXPECT_EQ(f.dialogs.messages().last(), "message|Save Project|Done !|Ok");
    EXPECT_EQ(f.states->projectState.findProjectByID("P1")->flow_unit, "cfm");
    EXPECT_EQ(s.label(s.panel(0), "value:calculate_loss"), "0.35 cfm");
    EXPECT_EQ(s.label(s.page, "summary:loss"), "0.71 cfm");
}

TEST(ProjectDetail, SettingsChecksShowUnderTheirFields)
{
    AppFixture f;
    f.pickLanguage("zh_CH");
    DetailScreen s(f, 1);
    QWidget* settings = s.page->settingsPanel();
    QWidget* hours = settings->findChild<QWidget*>("field:operating_hours");
    hours->setFocus();
    QTest::keyClick(hours, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hours, "87a84");
    EXPECT_EQ(s.text(settings, "operating_hours"), "8784") << "letters cannot be typed";
    QWidget* name = settings->findChild<QWidget*>("field:project_name");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    s.click(settings, "saveProject");
    EXPECT_EQ(s.label(settings, "check:project_name"), "公司名称 是必需的");
    EXPECT_EQ(s.label(settings, "check:operating_hours"), "每年运行小时数应少于 8784 (24*366) ");
    EXPECT_TRUE(f.dialogs.events.isEmpty());
    f.pickLanguage("en_US");
    EXPECT_EQ(s.label(settings, "check:operating_hours"), "hours/year should less than 8784(24*366) ")
        << "the message follows the language";
}

TEST(ProjectDetail, CustomerSaveAndUnitSystemMenu)
{
    AppFixture f;
    DetailScreen s(f, 1);
    QWidget* customer = s.page->customerPanel();
    s.click(customer, "saveCustomer");
    EXPECT_EQ(s.label(customer, "check:customer_name"), "Name is Required");
    s.type(customer, "customer_name", "Acme");
    s.type(customer, "customer_address1", "Dock 4");
    s.click(customer, "saveCustomer");
    EXPECT_EQ(f.dialogs.messages().last(), "message|Save Customer Info|Done !|Ok");
    EXPECT_EQ(f.dir.stored<Customer>().at(0)->name, "Acme");

    // The frame's unit system menu changes what the settings offer at once.
    QWidget* settings = s.page->settingsPanel();
    EXPECT_EQ(s.label(settings, "flowUnitLabel"), "Flow Unit:");
    f.scaffold()->chooseUnitSystem("Imperial");
    EXPECT_FALSE(f.states->unitSystemState.isMetricSystem());
    EXPECT_EQ(s.label(settings, "flowUnitLabel"), "Flow Unit: l/min");
    EXPECT_EQ(f.dir.stored<UnitSystem>().at(0)->unit_system, "Imperial");
}

// Both buttons run the report: the checks first (the customer made empty on opening), then the
// file of the ticked leaks, with the window painting meanwhile.
TEST(ProjectDetail, GeneratePdfFromTheScreenAndFromALeakPanel)
{
    AppFixture f;
    DetailScreen s(f, 3);
    s.click(s.page, "generatePdf");
    EXPECT_EQ(f.dialogs.events,
        (QStringList { "progress|Generate PDF report …|Cancel",
            "message|Customer info error|name or address1 can not be empty!|yes", "progress end" }));

    auto customer = std::make_shared<Customer>(*f.states->customerState.findCustomerByID("P1"));
    customer->name = "Acme";
    customer->address1 = "Dock 4";
    f.states->customerState.updateCustomer(customer);
    auto company = std::make_shared<ServiceCompany>(*f.states->serviceCompanyState.findServiceCompanyByID("0"));
    company->name = "Air Audit";
    company->address1 = "Quay 2";
    f.states->serviceCompanyState.updateServiceCompany(company);
    f.states->leakState.notify();
    QTest::qWait(1);

    LeakPanel* second = s.panel(1);
    ASSERT_NE(second, nullptr);
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers = { "Ok" };
    s.click(second, "generatePdf");
    ASSERT_EQ(f.dialogs.events.size(), 3) << f.dialogs.events.join("\n").toStdString();
    EXPECT_EQ(f.dialogs.events[0], "progress|Generate PDF report …|Cancel");
    EXPECT_TRUE(f.dialogs.events[1].startsWith(
        "message|Generate PDF report for project: North|Output: " + f.dir.documents() + "/report_North_"))
        << f.dialogs.events[1].toStdString();
    EXPECT_EQ(f.dialogs.events[2], "progress end");
    const QStringList written = QDir(f.dir.documents()).entryList({ "report_North_*.pdf" }, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    const QString path = f.dir.documents() + "/" + written[0];
    EXPECT_GT(QFileInfo(path).size(), 1000);

    // Cancelled on its third step (the first page written): the report of before stays.
    const QByteArray earlier = readFile(path);
    f.dialogs = ScriptedDialogs();
    f.dialogs.cancelAtStep = 3;
    s.click(s.page, "generatePdf");
    EXPECT_EQ(f.dialogs.events, (QStringList { "progress|Generate PDF report …|Cancel", "cancel", "progress end" }));
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(QDir(f.dir.documents()).entryList(QDir::Files), written);
}

// Every leak panel holds the same labels: a screen reader tells them apart by the panel's name
// (its tag and location), and names the print box, the photos and the memo buttons after their
// leak, in the window's language.
TEST(ProjectDetail, LeakPanelsAreNamedAfterTheirLeaks)
{
    AppFixture f;
    DetailScreen s(f, 3);
    const auto names = [](LeakPanel* panel) {
        QStringList list { panel->accessibleName() };
        for (const char* child : { "print", "photo1", "photo2", "memo1", "memo2" })
            list << panel->findChild<QWidget*>(child)->accessibleName();
        return list;
    };
    f.pickLanguage("de_DE");
    EXPECT_EQ(names(s.panel(1)),
        (QStringList { "Leckage T-2, Hall 1", "Leckage T-2 drucken", "Foto 1 der Leckage T-2, öffnet die Ansicht",
            "Foto 2 der Leckage T-2, öffnet die Ansicht", "Memo 1 abspielen", "Memo 2 abspielen" }));
    f.pickLanguage("zh_CH");
    auto leak = std::make_shared<Leak>(*f.states->leakState.findLeakByID("L3"));
    leak->tag = "";
    leak->location = "";
    f.states->leakState.updateLeak(leak);
    QTest::qWait(1);
    EXPECT_EQ(names(s.panel(2)),
        (QStringList { "泄漏 L3", "打印泄漏 L3", "泄漏 L3 的照片 1，打开查看器", "泄漏 L3 的照片 2，打开查看器",
            "播放录音 1", "播放录音 2" }))
        << "untagged, without a location";
}

// Each figure of the summary is labelled by its caption for a screen reader, which otherwise meets
// a bare "3".
TEST(ProjectDetail, SummaryFiguresAreLabelledByTheirCaptions)
{
    AppFixture f;
    DetailScreen s(f, 3);
    QWidget* summary = s.page->findChild<QWidget*>("summaryPanel");
    ASSERT_NE(summary, nullptr);
    int figures = 0;
    for (QLabel* value : summary->findChildren<QLabel*>()) {
        if (!value->objectName().startsWith("summary:"))
            continue;
        ++figures;
        const QString key = value->objectName().mid(QString("summary:").size());
        const auto* caption = summary->findChild<QLabel*>("summaryLabel:" + key);
        ASSERT_NE(caption, nullptr) << key.toStdString();
        QStringList labelledBy;
        for (const auto& [other, relation] :
            QAccessible::queryAccessibleInterface(value)->relations(QAccessible::Label))
            labelledBy << other->text(QAccessible::Name);
        EXPECT_EQ(labelledBy, QStringList { caption->text() }) << key.toStdString();
    }
    EXPECT_GE(figures, 15);
}

// With the list searched down to one of the three ticked leaks, "Generate PDF" first asks which to
// print; closing the question writes nothing and shows nothing more.
TEST(ProjectDetail, GeneratePdfOfAFilteredListAsksWhichLeaks)
{
    AppFixture f;
    DetailScreen s(f, 3);
    auto* search = s.page->findChild<QLineEdit*>("leakSearch");
    ASSERT_NE(search, nullptr);
    search->setText("T-2");
    QTest::qWait(1);
    f.dialogs.buttonAnswers = { "Cancel" };
    s.click(s.page, "generatePdf");
    EXPECT_EQ(f.dialogs.events,
        (QStringList { "message|Generate PDF|The list shows 1 of the 3 leaks ticked for the report. Which of them "
                       "should it print? The statistics count every leak of the project either way.|The 1 shown,All 3 "
                       "ticked,Cancel" }));
    EXPECT_TRUE(QDir(f.dir.documents()).entryList(QDir::Files).isEmpty());
}

// Typed entries that are not saved are never dropped without asking: back, a side-bar entry and
// closing the window ask to save, discard or stay, and staying (the default, also Escape) keeps
// the user and the text where they were.
TEST(ProjectDetail, LeavingWithUnsavedEditsAsksFirst)
{
    AppFixture f;
    DetailScreen s(f, 2);
    const QString ask = "message|Unsaved changes|These entries have changes that are not saved:\n• Tag: T-1\n• "
                        "Customer Info|Save,Discard,Stay";
    s.type(s.panel(0), "note", "Fitting loose");
    s.type(s.page->customerPanel(), "customer_name", "Acme");
    const auto sideBarEntry
        = [&](const QString& route) { return f.scaffold()->findChild<SideBarEntry*>("sideBar:" + route); };

    for (const QString& answer : { QString("Stay"), QString() }) {
        f.dialogs.events.clear();
        f.dialogs.buttonAnswers = { answer };
        EXPECT_FALSE(f.app->navigator().pop());
        f.dialogs.buttonAnswers = { answer };
        QTest::mouseClick(sideBarEntry("/Help"), Qt::LeftButton);
        f.dialogs.buttonAnswers = { answer };
        EXPECT_FALSE(f.app->close()) << "the window stays open";
        EXPECT_EQ(f.dialogs.events, (QStringList { ask, ask, ask })) << answer.toStdString();
        EXPECT_EQ(f.dialogs.defaultButtons.last(), "Stay");
        EXPECT_EQ(f.top(), s.page);
        EXPECT_EQ(s.text(s.panel(0), "note"), "Fitting loose");
        EXPECT_EQ(s.text(s.page->customerPanel(), "customer_name"), "Acme");
    }

    // Discarding shows the stored texts again; the side bar's screen opens on top.
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers = { "Discard" };
    QTest::mouseClick(sideBarEntry("/Help"), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.events, QStringList { ask });
    EXPECT_EQ(f.app->navigator().pages().size(), 3);
    EXPECT_EQ(s.text(s.panel(0), "note"), "");
    EXPECT_EQ(s.text(s.page->customerPanel(), "customer_name"), "");
    EXPECT_EQ(f.states->leakState.findLeakByID("L1")->note, "");
    f.dialogs.events.clear();
    EXPECT_TRUE(f.app->navigator().pop());
    EXPECT_TRUE(f.app->navigator().pop()) << "nothing typed is left: no question";
    EXPECT_TRUE(f.dialogs.events.isEmpty()) << f.dialogs.events.join("\n").toStdString();
}

// "Save" runs the saves of the panels: a customer that fails its checks keeps the user on the
// screen with the message under the field; once it passes, the screen is left.
TEST(ProjectDetail, SavingOnTheWayOutStaysWhenASaveFails)
{
    AppFixture f;
    DetailScreen s(f, 2);
    QWidget* customer = s.page->customerPanel();
    s.type(s.panel(1), "location", " west");
    s.type(customer, "customer_name", "Acme");

    f.dialogs.buttonAnswers = { "Save" };
    EXPECT_FALSE(f.app->navigator().pop());
    EXPECT_EQ(f.dialogs.messages().mid(1), QStringList { "message|Save Leak|Done !|Ok" });
    EXPECT_EQ(f.dir.stored<Leak>().at(1)->location, "Hall 1 west");
    EXPECT_EQ(s.label(customer, "check:customer_address1"), "Address1 is required");
    EXPECT_EQ(f.top(), s.page);

    s.type(customer, "customer_address1", "Dock 4");
    f.dialogs.events.clear();
    f.dialogs.buttonAnswers = { "Save" };
    EXPECT_TRUE(f.app->navigator().pop());
    EXPECT_EQ(f.dialogs.messages(),
        (QStringList { "message|Unsaved changes|These entries have changes that are not saved:\n• Customer "
                       "Info|Save,Discard,Stay",
            "message|Save Customer Info|Done !|Ok" }));
    EXPECT_EQ(f.dir.stored<Customer>().at(0)->name, "Acme");
}

// The figures of the project screen with the system's locale writing a decimal comma: the whole
// suite runs with LC_NUMERIC=de_DE.UTF-8, and ctest runs this test once more as a German system
// (LANG and LC_ALL de_DE.UTF-8), where the texts are German and the figures the same.
TEST(GermanSystem, ProjectScreenWritesPointDecimals)
{
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the test runs under a comma locale";
    const QString expected = qEnvironmentVariable("QUOR_EXPECTED_LANGUAGE", "en");
    AppFixture f;
    EXPECT_EQ(f.app->localizations().localeName(), expected);
    f.states->projectState.createProject(makeProject("P1", "Süd"));
    const double losses[] = { 233.48, 8.2511832 };
    for (int i = 0; i < 2; ++i) {
        auto leak = makeLeak("L" + std::to_string(i + 1), "P1");
        leak->calculate_loss = losses[i];
        leak->distance = 152.5;
        leak->pressure = 6.25;
        leak->sound_level = 38.7;
        leak->calculate_costs = 1234.5;
        f.states->leakState.createLeakNoNotify(leak);
    }
    f.states->leakState.notify();
    qobject_cast<MyProjectPage*>(f.top())->openProjectAt(0);
    DetailScreen s(f);
    s.page = qobject_cast<ProjectDetailPage*>(f.top());
    ASSERT_NE(s.page, nullptr);
    QTest::qWait(1);

    EXPECT_EQ(s.label(s.page, "summary:loss"), "241.73 l/min");
    EXPECT_EQ(s.label(s.page, "summary:cost"), "2469 EUR");
    LeakPanel* panel = s.panel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(s.label(panel, "value:calculate_loss"), "233.48 l/min");
    EXPECT_EQ(s.label(panel, "value:distance"), "153 cm");
    EXPECT_EQ(s.label(panel, "value:pressure"), "6.3 bar");
    EXPECT_EQ(s.label(panel, "value:sound_level"), "38.7 dB");
    EXPECT_EQ(s.label(s.panel(1), "value:calculate_loss"), "8.25 l/min");
    EXPECT_EQ(s.label(panel, "value:calculate_costs"), expected == "de" ? "1235 EUR/Jahr" : "1235 EUR/year");
    EXPECT_EQ(s.text(s.page->settingsPanel(), "cost_per_unit"), "25.0");
    EXPECT_LE(s.page->scrollArea()->widget()->width(), s.page->scrollArea()->viewport()->width())
        << "no figure makes the page wider than the window";
}

namespace {

// The leak whose panel holds the keyboard focus, or "" outside the list.
QString focusedLeak()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<LeakPanel*>(w))
            return panel->leak() ? QString::fromStdString(panel->leak()->id) : QString("<unbound>");
    }
    return QString();
}

// Presses Tab from the select-all box until the focus leaves the list, and gives the leaks in
// the order their panels took the focus (each once).
QStringList tabThroughTheList(ProjectDetailPage* page)
{
    page->findChild<QCheckBox*>("printAll")->setFocus();
    QStringList visited;
    for (int press = 0; press < 400; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString leak = focusedLeak();
        if (leak.isEmpty() && !visited.isEmpty())
            break;
        if (!leak.isEmpty() && (visited.isEmpty() || visited.last() != leak))
            visited << leak;
    }
    return visited;
}

} // namespace

// Tab goes through every leak's panel in the list's order, also beyond the panels in view and
// after a deletion rebound the panels.
TEST(ProjectDetail, TabReachesEveryLeakInOrder)
{
    AppFixture f(QSize(1280, 800));
    DetailScreen s(f, 7);
    const QStringList all { "L1", "L2", "L3", "L4", "L5", "L6", "L7" };
    EXPECT_EQ(tabThroughTheList(s.page), all);

    LeakPanel* second = s.panel(1);
    second->findChild<QPushButton*>("deleteLeak")->setFocus();
    f.dialogs.buttonAnswers = { "yes" };
    QTest::keyClick(second->findChild<QPushButton*>("deleteLeak"), Qt::Key_Space);
    ASSERT_EQ(s.list()->count(), 6);
    EXPECT_EQ(tabThroughTheList(s.page), (QStringList { "L1", "L3", "L4", "L5", "L6", "L7" }));

    // From the bottom of the list, back with Shift+Tab.
    s.panel(5)->findChild<QPushButton*>("deleteLeak")->setFocus();
    QStringList back;
    for (int press = 0; press < 400 && !(back.size() == 6 && focusedLeak().isEmpty()); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        const QString leak = focusedLeak();
        if (!leak.isEmpty() && (back.isEmpty() || back.last() != leak))
            back << leak;
    }
    EXPECT_EQ(back, (QStringList { "L7", "L6", "L5", "L4", "L3", "L1" }));
}

namespace {

// Pixels of the focus colour in what the widget paints.
int focusPixels(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) == Theme::focus)
                ++count;
        }
    }
    return count;
}

} // namespace

// The keyboard focus shows on a photo (also one that fills its box) and on a print box, ticked or
// not.
TEST(ProjectDetail, FocusShowsOnPhotosAndPrintBoxes)
{
    AppFixture f;
    DetailScreen s(f, 1);
    f.app->activateWindow();
    LeakPanel* panel = s.panel(0);
    ASSERT_NE(panel, nullptr);
    QPixmap filling(LeakPanel::kPhotoBox);
    filling.fill(Qt::darkGray);
    auto* photo = panel->findChild<QLabel*>("photo1");
    photo->setPixmap(filling);
    auto* print = panel->findChild<QCheckBox*>("print");
    QWidget* other = panel->findChild<QWidget*>("field:note");

    struct Case {
        const char* name;
        QWidget* widget;
        bool ticked;
    } cases[]
        = { { "photo", photo, false }, { "unticked print box", print, false }, { "ticked print box", print, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print->setChecked(c.ticked);
        other->setFocus(Qt::TabFocusReason);
        QTest::qWait(1);
        EXPECT_EQ(focusPixels(c.widget), 0);
        c.widget->setFocus(Qt::TabFocusReason);
        QTest::qWait(1);
        ASSERT_TRUE(c.widget->hasFocus());
        EXPECT_GE(focusPixels(c.widget), 40);
    }
}

// A field remembers what it showed when the user began to edit it: the live update of another
// workstation's save does not move that, a save starts the editing again from the saved text.
TEST(FormFieldEdit, RemembersWhatItShowedWhenTheEditingBegan)
{
    FormField field("city", 30, 1);
    field.showStored("Bremen");
    EXPECT_EQ(field.began(), std::nullopt);
    auto* editor = qobject_cast<QLineEdit*>(field.editor());
    ASSERT_NE(editor, nullptr);
    editor->setCursorPosition(6);
    QTest::keyClicks(editor, "-Nord");
    EXPECT_EQ(field.began(), QString("Bremen"));
    field.showStored("Hamburg"); // another workstation's save arrives
    EXPECT_EQ(field.text(), "Bremen-Nord");
    EXPECT_EQ(field.began(), QString("Bremen"));
    field.restart();
    EXPECT_EQ(field.began(), QString("Bremen-Nord"));
    field.discardEdit();
    EXPECT_EQ(field.began(), std::nullopt);
}
