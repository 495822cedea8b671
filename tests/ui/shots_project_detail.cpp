/*
 * Renders the project detail screen and its dialogs in chosen states and saves the pictures as PNG
 * files for someone to look at; nothing here compares them with expected images. Each
 * RegisterShots object ties a name to a function that gets the output folder, builds an
 * application over its own temporary data, seeds it, opens a page, drives the widgets and grabs
 * the result. The seeding helpers share fixed ids ("P1", "P2", "L1" and up), so seedProject()
 * comes before seedRepairs() and openComparison() does its own seeding. Data is put in place
 * before the page is opened, and waits between steps let the event loop lay out, decode and paint.
 * File names carry the language and often the width, so that the passes of a loop don't overwrite
 * one another.
 */
#include <functional>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "commands/energy.h"
#include "commands/repair_commands.h"
#include "data/table.h"
#include "fixtures.h"
#include "models/field_device.h"
#include "shots.h"
#include "ui/pages/choice_field.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project_detail/compare_dialog.h"
#include "ui/pages/project_detail/document_dialogs.h"
#include "ui/pages/project_detail/leak_list_view.h"
#include "ui/pages/project_detail/leak_panel.h"
#include "ui/pages/project_detail/media/photo_label.h"
#include "ui/pages/project_detail/project_detail_page.h"
#include "ui/pages/project_detail/repair_history_dialog.h"
#include "ui/pages/project_detail/repair_row.h"
#include "ui/pages/project_detail/settings_panel.h"
#include "ui_support.h"

namespace {

// A photo-like picture with the leak's name on it, as the detector would have taken it.
void writePhoto(const QString& path, const QString& text, QSize size, QColor tint)
{
    // A new QImage holds undefined pixels; the gradient fill over the whole rectangle below is
    // what gives each of them a value.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, tint.lighter(150));
    gradient.setColorAt(1, tint.darker(180));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::white);
    QFont font("DejaVu Sans");
    // The text grows with the picture: 480 pixels of height give a 60 pixel font, 1200 give 150,
    // so the label stays readable in a scaled-down thumbnail.
    font.setPixelSize(size.height() / 8);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    // Painting has to be finished before the image is saved, hence the explicit end() instead of
    // waiting for the painter's destructor.
    p.end();
    // QImage::save() does not create folders, so the path down to the file is made first; mkpath()
    // also succeeds where the folder is already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, "JPEG", 85);
}

// A project "P1" with `count` leaks whose photos exist (every third leak misses its second one).
void seedProject(AppFixture& f, int count, bool imperial)
{
    // The non-ASCII dash in the name also puts text beyond plain Latin letters through the
    // screen's fonts.
    auto project = makeProject("P1", "Werk Nord – Druckluftstation");
    // The imperial case sets two separate things: the units stored in the project and the unit
    // system of the application. A metric call leaves both at what makeProject() and the fixture
    // gave them.
    if (imperial) {
        project->distance_unit = "ft";
        project->flow_unit = "cfm";
        project->pressure_unit = "psi";
        project->volume_unit = "1000cf";
        project->currency_unit = "USD";
        project->cost_per_unit = 0.7;
        f.states->unitSystemState.saveUnitSystem("Imperial");
    }
    f.states->projectState.createProject(project);
    // Media paths in a leak are relative to this folder of the project, so the URL fields set
    // below must match the files written under it.
    const QString media = f.dir.appFolder() + "/storage/P1/";
    const QColor tints[] = { QColor(0x3a, 0x6e, 0xa5), QColor(0x8a, 0x5a, 0x2b), QColor(0x2e, 0x7d, 0x32) };
    for (int i = 0; i < count; ++i) {
        // Ids count from 1 and tags from 100: i = 0 is L1 with T-100, i = 5 is L6 with T-105.
        // Other functions here look leaks up by these ids and filter by these tags, so changing
        // the scheme changes their pictures.
        const std::string id = "L" + std::to_string(i + 1);
        auto leak = makeLeak(id, "P1");
        leak->tag = "T-" + std::to_string(100 + i);
        // The remainders spread the leaks over four halls and three lines: i = 5 gives "Halle 2"
        // and "Linie C". Every location starts with "Halle", which the search in the "repair"
        // shots relies on.
        leak->location = "Halle " + std::to_string(i % 4 + 1);
        leak->grp = "Linie " + std::string(1, char('A' + i % 3));
        // Odd i gets a note and even i an empty one, so both looks of a panel appear as soon as
        // there are two leaks.
        leak->note = i % 2 ? "Kupplung undicht" : "";
        leak->distance = imperial ? 3.26 : 152.6;
        leak->pressure = imperial ? 94.3 : 6.5;
        leak->sound_level = 35 + i % 10;
        leak->calculate_loss = 12.3 + i;
        leak->calculate_costs = 812.4 + i * 10;
        // The remainder is 2 for i = 2, 5, 8, so L3 and L6 are the first leaks without a second
        // photo.
        leak->image2_url = i % 3 == 2 ? "" : "images/" + id + "_2.jpg";
        leak->voice1_url = "voices/" + id + "_1.wav";
        // Created without a notification, so that listeners are not run once per leak; with 2000
        // leaks that would repeat the same work 2000 times. The single notify() after the loop
        // tells them.
        f.states->leakState.createLeakNoNotify(leak);
        // Picture files are written for the first 12 leaks at most, which keeps the seeding of
        // 2000 leaks quick. Later leaks still carry their photo URLs, but no file lies behind
        // them.
        if (i < 12) {
            writePhoto(media + QString::fromStdString(leak->image1_url), QString::fromStdString(leak->tag),
                QSize(640, 480), tints[i % 3]);
            // The second photo is upright where the first is wide, and takes the next tint, so the
            // two can't be mistaken for each other in a shot.
            if (!leak->image2_url.empty())
                writePhoto(
                    media + QString::fromStdString(leak->image2_url), "Detail", QSize(480, 640), tints[(i + 1) % 3]);
        }
    }
    f.states->leakState.notify();
}

// Opens the first project of the list and returns its page. The project page must be on top and
// "P1" already seeded, since entry 0 is taken without a look at its id. The result is null if the
// page then on top is of another type.
ProjectDetailPage* openDetail(AppFixture& f)
{
    qobject_cast<MyProjectPage*>(f.top())->openProjectAt(0);
    auto* page = qobject_cast<ProjectDetailPage*>(f.top());
    // Runs the event loop for a moment, so that the layout is done before a caller asks for
    // positions such as leakList()->y().
    QTest::qWait(50);
    return page;
}

// Puts content position y at the top edge of the view. The scroll bar clamps the value to its
// range, so a y below zero or past the end stops at that end, and callers may subtract a margin
// without checking.
void scrollTo(ProjectDetailPage* page, int y)
{
    page->scrollArea()->verticalScrollBar()->setValue(y);
    QTest::qWait(400); // the photos in view are decoded
}

} // namespace

// Three languages by three widths with two shots each give 18 pictures; the blocks after the loop
// add two imperial ones, one with mixed units and three of a long list.
static RegisterShots projectDetail("project_detail", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1280, 800), QSize(700, 800), QSize(400, 800) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            // The leaks go in before openDetail(), so the page is built over the full data instead
            // of being updated afterwards.
            seedProject(f, 3, false);
            ProjectDetailPage* page = openDetail(f);
            const QString name = QString("%1/detail_%2_%3").arg(out, lang).arg(size.width());
            saveShot(f.app.get(), name + "_top.png");
            // The margin leaves 60 pixels of what comes before the list in view, so the shot also
            // shows how the two parts join.
            scrollTo(page, page->leakList()->y() - 60);
            saveShot(f.app.get(), name + "_leaks.png");
        }
    }
    {
        AppFixture f(QSize(1280, 800));
        seedProject(f, 2, true);
        ProjectDetailPage* page = openDetail(f);
        saveShot(f.app.get(), out + "/detail_imperial_top.png");
        scrollTo(page, page->leakList()->y() - 60);
        saveShot(f.app.get(), out + "/detail_imperial_leaks.png");
    }
    {
        AppFixture f(QSize(1280, 800));
        seedProject(f, 1, false);
        // The application is metric while the project keeps cfm and psi, which shows what the
        // screen does when the two disagree.
        f.states->unitSystemState.saveUnitSystem("Metric");
        // A copy is changed and handed to updateProject(), so the object held by the state is not
        // altered behind its back.
        auto project = std::make_shared<Project>(*f.states->projectState.findProjectByID("P1"));
        project->flow_unit = "cfm";
        project->pressure_unit = "psi";
        f.states->projectState.updateProject(project);
        openDetail(f);
        saveShot(f.app.get(), out + "/detail_metric_app_cfm_project.png");
    }
    {
        AppFixture f(QSize(1280, 800));
        // Enough rows that scrolling to the middle and the end tests the list's row positions far
        // from its start.
        seedProject(f, 2000, false);
        ProjectDetailPage* page = openDetail(f);
        LeakListView* list = page->leakList();
        // The first entry spells out std::pair because the list's element type is deduced from it
        // (const char* and int); the plain braces after it are then converted to that type.
        for (const auto& [where, index] : { std::pair { "top", 0 }, { "middle", 1000 }, { "end", 1999 } }) {
            // rowTop() counts from the top of the list, while scrollTo() wants a position in the
            // scrolled content, so the list's own y is added.
            scrollTo(page, list->y() + list->rowTop(index) - 20);
            saveShot(f.app.get(), QString("%1/detail_2000_%2.png").arg(out, where));
        }
    }
});

// The dialogs of the project screen and the photo viewer, as the window's own dialogs show them;
// they are windows of their own, so run this on a display (QT_QPA_PLATFORM=xcb under Xvfb).
static RegisterShots detailDialogs("project_detail_dialogs", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        TempDataDir dir;
        AppStates states(dir.data());
        // The application is built directly over its states here, so the steps from showing the
        // window to start() and the wait after it are spelled out before the navigator is used.
        MyApp app(states);
        app.resize(1280, 800);
        // The screen grabs below cut out a rectangle that starts at (0, 0), so the window has to
        // sit in that corner.
        app.move(0, 0);
        app.show();
        app.initState();
        app.start();
        QTest::qWait(50);
        QAction* language = nullptr;
        // The action is found by its object name, which holds the language code, and not by its
        // text, which is meant for readers and may be translated.
        for (QAction* a : app.navigator().top()->findChild<MyScaffold*>()->languageMenu()->actions())
            if (a->objectName() == "language:" + lang)
                language = a;
        language->trigger();
        states.projectState.createProject(makeProject("P1", "Werk Nord"));
        auto leak = makeLeak("L1", "P1");
        leak->tag = "T-100";
        // Set by hand to match the path given to writePhoto() below, so the viewer has a file to
        // open.
        leak->image1_url = "images/L1_1.jpg";
        states.leakState.createLeakNoNotify(leak);
        writePhoto(
            dir.appFolder() + "/storage/P1/images/L1_1.jpg", "T-100", QSize(1600, 1200), QColor(0x3a, 0x6e, 0xa5));
        states.leakState.notify();
        qobject_cast<MyProjectPage*>(app.navigator().top())->openProjectAt(0);
        auto* page = qobject_cast<ProjectDetailPage*>(app.navigator().top());
        QTest::qWait(200);

        // Grabs the screen once the next dialog is up, then closes it with its first button.
        auto grabThenClose = [&](const QString& name, int delay = 400) {
            // The timer is armed before the call that brings up the dialog: a call that waits for
            // its dialog does not return until it is closed, and the event loop running meanwhile
            // fires the timer. The strings are captured by value because grabThenClose() has long
            // returned by then.
            QTimer::singleShot(delay, [&app, out, lang, name] {
                QGuiApplication::primaryScreen()
                    ->grabWindow(0)
                    .copy(QRect(QPoint(0, 0), app.frameSize()))
                    .save(QString("%1/detail_dialog_%2_%3.png").arg(out, name, lang));
                // Dialogs are top-level widgets, so they are found without a pointer to them.
                // Hidden ones are passed over, as a closed dialog may still exist. A message
                // dialog is answered with its first button; other dialogs are rejected.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible())
                        continue;
                    if (w->objectName() == "messageDialog")
                        QTest::mouseClick(w->findChildren<QPushButton*>().first(), Qt::LeftButton);
                    else if (auto* d = qobject_cast<QDialog*>(w))
                        d->reject();
                }
            });
        };
        grabThenClose("save_project");
        page->settingsPanel()->save();
        auto* cost = page->settingsPanel()->findChild<QLineEdit*>("field:cost_per_unit");
        // setText() does not emit textEdited(), which Qt keeps for typing by the user, so the
        // signal is emitted by hand to make the panel take the change as an edit.
        cost->setText("0,12");
        emit cost->textEdited("0,12");
        grabThenClose("update_project_error");
        page->settingsPanel()->save();
        grabThenClose("photo_viewer");
        QTest::mouseClick(page->leakList()->panelAt(0)->findChild<QLabel*>("photo1"), Qt::LeftButton);
        // Both timers are armed before remove(), since the question and the message after it come
        // up within that one call. The first fires at 400 ms and answers the question, the second
        // at 1200 ms meets the message that followed.
        grabThenClose("delete_leak");
        grabThenClose("delete_leak_done", 1200);
        page->leakList()->panelAt(0)->remove();

        // Leaving with a note typed and not saved: the question, then "Save" and its "Done".
        states.leakState.createLeakNoNotify(makeLeak("L2", "P1"));
        states.leakState.notify();
        QTest::qWait(50);
        // The panel is asked for again after the list has changed; a pointer from before the
        // deletion must not be used here.
        auto* note = page->leakList()->panelAt(0)->findChild<QWidget*>("field:note");
        note->setFocus();
        // Typed key by key, so the field goes through the same events as with a user. The text
        // stays unsaved until pop() below, which is what brings up the question.
        QTest::keyClicks(note, "Kupplung undicht");
        grabThenClose("unsaved_changes");
        // As with the deletion, the second timer is already running when pop() opens the first
        // dialog, and 1200 ms leaves the first one time to be answered.
        grabThenClose("unsaved_changes_saved", 1200);
        app.navigator().pop();
    }
});

// The keyboard focus on a photo and on an unticked print box, and a memo that cannot be played.
static RegisterShots detailFeedback("project_detail_feedback", [](const QString& out) {
    AppFixture f(QSize(1280, 800));
    seedProject(f, 3, false);
    // This is the path seedProject() gives L1 in voice1_url, so the first memo of the first leak
    // is the one that finds this file.
    QFile broken(f.dir.appFolder() + "/storage/P1/voices/L1_1.wav");
    // seedProject() writes pictures but no voice files, so this folder has to be created before
    // the file can be opened for writing.
    QDir().mkpath(QFileInfo(broken).absolutePath());
    // 4096 bytes of the letter x have no RIFF header, so the file exists and has a size but can't
    // be read as WAV.
    if (broken.open(QIODevice::WriteOnly))
        broken.write(QByteArray(4096, 'x'));
    broken.close();
    ProjectDetailPage* page = openDetail(f);
    scrollTo(page, page->leakList()->y() - 60);
    // A widget shows its focus in the active window, so the window is activated before the focus
    // is set.
    f.app->activateWindow();
    LeakPanel* panel = page->leakList()->panelAt(0);
    // The tab reason presents the focus as coming from the keyboard, which a widget can tell apart
    // from a focus gained by a click.
    panel->findChild<QLabel*>("photo1")->setFocus(Qt::TabFocusReason);
    saveShot(f.app.get(), out + "/detail_focus_photo.png");
    auto* print = panel->findChild<QCheckBox*>("print");
    print->setChecked(false);
    print->setFocus(Qt::TabFocusReason);
    saveShot(f.app.get(), out + "/detail_focus_unticked_print.png");
    // The panel pointer was taken before this call and is used after it, so the steps below hold
    // as long as refresh() keeps the panel of the first row.
    page->refresh();
    auto* memo = panel->findChild<QToolButton*>("memo1");
    memo->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(memo, Qt::LeftButton);
    // The failure shows up some time after the click, so the property is polled for up to five
    // seconds. A property that was not set yet reads as false and keeps the wait going.
    waitUntil([memo] { return memo->property("failed").toBool(); }, 5000);
    saveShot(f.app.get(), out + "/detail_memo_failed.png");
});

namespace {

// Repairs of the first leaks of "P1": one assigned with every field, one repaired, one verified.
void seedRepairs(AppStates& states)
{
    // saveRepair() takes the dialogs and the texts it may need as arguments; these scripted
    // dialogs let it run without a window to answer.
    ScriptedDialogs quiet;
    const AppLocalizationsEn en;
    // Entry i belongs to leak L(i + 1): L1 is assigned, L2 repaired without a due date, and L3
    // verified with all other fields empty. Costs and dates are text, as typed into the form.
    const RepairForm forms[] = {
        { "assigned", "Jana Berg", "2027-01-31", "Kupplung tauschen, Ersatzteil bestellt", "120.50" },
        { "repaired", "Jana Berg", "", "Dichtung erneuert", "35" },
        { "verified", "", "", "", "" },
    };
    // The looked-up leak is dereferenced at once, so L1, L2 and L3 must exist: seedProject() has
    // to run first with a count of at least 3.
    for (int i = 0; i < 3; ++i)
        saveRepair(states, quiet, en, *states.leakState.findLeakByID("L" + std::to_string(i + 1)), forms[i], true);
}

// A re-survey "P2" of "P1" (same customer), half a year later, in another currency: T-100 and
// T-101 are gone, T-102 recurs, two leaks are new.
void seedResurvey(AppStates& states)
{
    // The customer is stored under the id of its project. Both projects get the same name and
    // address, which makes them surveys of one customer.
    for (const char* id : { "P1", "P2" }) {
        auto customer = std::make_shared<Customer>();
        customer->id = id;
        customer->name = "Druckluft Nord GmbH";
        customer->address1 = "Hafenstraße 4";
        // A record may already exist under this id, so it is updated in that case and created
        // otherwise.
        if (states.customerState.findCustomerByID(id))
            states.customerState.updateCustomer(customer);
        else
            states.customerState.createCustomer(customer);
    }
    auto project = makeProject("P2", "Werk Nord – Nachmessung");
    project->create_at = "1668000000";
    project->currency_unit = "CHF";
    states.projectState.createProject(project);
    // The tags tie the two surveys together. N1 repeats T-102, the tag of L3; T-200 and T-201
    // occur in no earlier leak; N4 has no tag to match by. When six leaks were seeded in "P1",
    // T-103 to T-105 are absent here as well.
    const struct {
        const char* id;
        const char* tag;
        double loss;
        double cost;
    } leaks[] = { { "N1", "T-102", 14.1, 930 }, { "N2", "T-200", 8.5, 560 }, { "N3", "T-201", 22.0, 1450 },
        { "N4", "", 3.2, 210 } };
    for (const auto& l : leaks) {
        auto leak = makeLeak(l.id, "P2");
        leak->tag = l.tag;
        leak->calculate_loss = l.loss;
        leak->calculate_costs = l.cost;
        states.leakState.createLeakNoNotify(leak);
    }
    // One notification for the four leaks, as in seedProject().
    states.leakState.notify();
}

// The comparison dialog of the re-survey of seedResurvey(), after `change`, open over its screen;
// null where it did not open.
QDialog* openComparison(AppFixture& f, const std::function<void(AppStates&)>& change = {})
{
    // "P1" must be created before "P2", because the project is opened by its place in the list
    // further down.
    seedProject(f, 6, false);
    seedResurvey(*f.states);
    // An empty std::function tests as false, so the default argument means no change. A given one
    // runs after both surveys exist, so it may look up their records, and before the page opens,
    // so the page is built on the changed data.
    if (change)
        change(*f.states);
    // Entry 1 is expected to be the re-survey, the second project created.
    qobject_cast<MyProjectPage*>(f.top())->openProjectAt(1);
    QTest::qWait(50);
    auto* page = qobject_cast<ProjectDetailPage*>(f.top());
    page->openComparison();
    QTest::qWait(300);
    // Found by object name among the page's children; findChild() gives null when there is none,
    // and both callers test for that.
    return page->findChild<QDialog*>("compareDialog");
}

// The same dialog grabbed into `file`.
void grabComparison(const QString& lang, const std::function<void(AppStates&)>& change, const QString& file)
{
    // The fixture owns the window the dialog belongs to, so the dialog must be grabbed before this
    // function ends.
    AppFixture f(QSize(1280, 800));
    f.pickLanguage(lang);
    if (QDialog* dialog = openComparison(f, change))
        dialog->grab().save(file);
}

} // namespace

// The repair row of a leak's panel (after a save, and with check messages), the leak list filtered
// and sorted, the summary with its repair figures, the keyboard focus on the status menu, and the
// comparison with an earlier survey (grabbed as a widget; "compare_dialog" shows it over the window).
static RegisterShots repairs("repair", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1280, 800), QSize(700, 800) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            seedProject(f, 6, false);
            // Runs before the page is opened, so the panels start out with the stored repairs.
            seedRepairs(*f.states);
            ProjectDetailPage* page = openDetail(f);
            const QString name = QString("%1/repair_%2_%3").arg(out, lang).arg(size.width());
            LeakListView* list = page->leakList();

            scrollTo(page, list->y() + list->rowTop(0) - 10);
            saveShot(f.app.get(), name + "_panel.png");

            // Enter in the assignee saves the row, which says so under its button.
            auto* assignee = list->panelAt(0)->findChild<QLineEdit*>("field:repair_assignee");
            // The window is made active first, so that the field really gets the focus and is
            // drawn with it.
            f.app->activateWindow();
            assignee->setFocus(Qt::TabFocusReason);
            // Selecting everything first makes the typed name replace the stored one; without it
            // the text would be added to "Jana Berg" already there.
            QTest::keyClick(assignee, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(assignee, "Jana Berg");
            QTest::keyClick(assignee, Qt::Key_Return);
            // The view starts 360 pixels above the second row, which brings the end of the first
            // panel into the picture, where the save button and its message are.
            scrollTo(page, list->y() + list->rowTop(1) - 360);
            saveShot(f.app.get(), name + "_saved.png");

            LeakPanel* panel = list->panelAt(1);
            auto* due = panel->findChild<QLineEdit*>("field:repair_due_date");
            due->setFocus();
            QTest::keyClick(due, Qt::Key_A, Qt::ControlModifier);
            // February has no 30th day, so this has the right form but is no date, and the panel
            // has to answer with a check message.
            QTest::keyClicks(due, "2026-02-30");
            auto* cost = panel->findChild<QLineEdit*>("field:repair_cost");
            cost->setFocus();
            QTest::keyClick(cost, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(cost, "35,50");
            // click() works on the button itself and not on a screen position, so it does not
            // matter whether the button is scrolled into view.
            panel->findChild<QPushButton*>("saveRepair")->click();
            scrollTo(page, list->y() + list->rowTop(1) - 10);
            saveShot(f.app.get(), name + "_check.png");

            QWidget* bar = page->findChild<QWidget*>("leakFilterBar");
            auto* search = bar->findChild<QLineEdit*>("leakSearch");
            // y() counts from the direct parent, so for a widget nested deeper the position is
            // mapped to the widget inside the scroll area, the one scrollTo() counts in.
            scrollTo(page, bar->mapTo(page->scrollArea()->widget(), QPoint(0, 0)).y() - 60);
            saveShot(f.app.get(), name + "_search.png");
            // The seeded locations read "Halle 1" to "Halle 4", so this text differs from them in
            // the case of its first letter.
            search->setText("halle");
            auto* status = bar->findChild<ChoiceBox*>("leakStatusFilter");
            // findData() looks for the value behind an entry, not for its translated text, so the
            // same line works in all three languages.
            status->setCurrentIndex(status->findData("repaired"));
            // setCurrentIndex() does not emit activated(), which Qt sends when the user picks an
            // entry, so it is emitted by hand for the list to react.
            emit status->activated(status->currentIndex());
            auto* sort = bar->findChild<ChoiceBox*>("leakSort");
            sort->setCurrentIndex(sort->findData("cost"));
            emit sort->activated(sort->currentIndex());
            // The position is worked out again because the filter may have changed the height of
            // the content.
            scrollTo(page, bar->mapTo(page->scrollArea()->widget(), QPoint(0, 0)).y() - 60);
            saveShot(f.app.get(), name + "_filtered.png");

            QWidget* summary = page->findChild<QWidget*>("summaryPanel");
            scrollTo(page, summary->y() - 60);
            saveShot(f.app.get(), name + "_summary.png");

            // The focus frame doesn't depend on the language, so one pass is enough. The status
            // goes back to "all" first; the search text and the sort by cost stay set.
            if (lang == "en_US" && size.width() == 1280) {
                status->setCurrentIndex(status->findData("all"));
                emit status->activated(status->currentIndex());
                scrollTo(page, list->y() + list->rowTop(0) - 10);
                f.app->activateWindow();
                list->panelAt(0)->findChild<QWidget*>("field:repair_status")->setFocus(Qt::TabFocusReason);
                saveShot(f.app.get(), out + "/repair_focus_status.png");
                search->setFocus(Qt::TabFocusReason);
                saveShot(f.app.get(), out + "/repair_focus_search.png");
            }
        }
        // Stands outside the loop over sizes, as grabComparison() brings its own window of fixed
        // size: one picture per language.
        grabComparison(lang, {}, QString("%1/compare_%2_grab.png").arg(out, lang));
    }
});

// The comparison over the window and the confirmation of "Mark fixed leaks verified", as the
// window's own dialogs show them; run this on a display (QT_QPA_PLATFORM=xcb under Xvfb).
static RegisterShots compareDialog("compare_dialog", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        TempDataDir dir;
        AppStates states(dir.data());
        MyApp app(states);
        app.resize(1280, 800);
        // grabScreen() cuts from the corner of the screen, so the window is moved there.
        app.move(0, 0);
        app.show();
        app.initState();
        app.start();
        QTest::qWait(50);
        for (QAction* a : app.navigator().top()->findChild<MyScaffold*>()->languageMenu()->actions())
            if (a->objectName() == "language:" + lang)
                a->trigger();
        states.projectState.createProject(makeProject("P1", "Werk Nord – Druckluftstation"));
        // Three leaks, T-100 to T-102, without photo files. Against the re-survey this gives two
        // tags that are gone and one that recurs.
        for (int i = 0; i < 3; ++i) {
            auto leak = makeLeak("L" + std::to_string(i + 1), "P1");
            leak->tag = "T-" + std::to_string(100 + i);
            states.leakState.createLeakNoNotify(leak);
        }
        states.leakState.notify();
        seedResurvey(states);
        // "P1" was created first and seedResurvey() added "P2", so entry 1 is the re-survey.
        qobject_cast<MyProjectPage*>(app.navigator().top())->openProjectAt(1);
        QTest::qWait(200);
        auto* page = qobject_cast<ProjectDetailPage*>(app.navigator().top());
        const auto grabScreen = [&](const QString& name) {
            QGuiApplication::primaryScreen()
                ->grabWindow(0)
                .copy(QRect(QPoint(0, 0), app.frameSize()))
                .save(QString("%1/compare_%2_%3.png").arg(out, name, lang));
        };
        CompareDialog* dialog = page->openComparison();
        QTest::qWait(400);
        grabScreen("dialog");
        // The confirmation, grabbed, then answered with its default ("Cancel").
        QTimer::singleShot(400, [&] {
            grabScreen("confirm");
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == "messageDialog" && w->isVisible())
                    QTest::keyClick(w, Qt::Key_Return);
            }
        });
        dialog->markFixedVerified();
        dialog->reject();
        // Lets the closing of the dialog be processed before the page and the application are
        // destroyed at the end of the pass.
        QTest::qWait(100);
    }
});

// The energy panel (with a check message), the summary's energy figures with a price and a leak
// panel's energy rows with a payback; metric and imperial.
static RegisterShots energy("energy", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1280, 800), QSize(700, 800) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            seedProject(f, 6, false);
            seedRepairs(*f.states);
            ScriptedDialogs quiet;
            // Saved before the page opens, so the summary and the leak panels have energy figures
            // to show, whatever is typed into the panel afterwards.
            saveEnergy(*f.states, quiet, f.app->localizations(), "P1", { "6", "0.35", "0.21" }, true, true);
            ProjectDetailPage* page = openDetail(f);
            const QString name = QString("%1/energy_%2_%3").arg(out, lang).arg(size.width());
            QWidget* panel = page->findChild<QWidget*>("energyPanel");
            auto* factor = panel->findChild<QLineEdit*>("field:emission_factor");
            factor->setFocus();
            QTest::keyClick(factor, Qt::Key_A, Qt::ControlModifier);
            // A negative factor brings up the check message that the panel shot is meant to show.
            QTest::keyClicks(factor, "-1");
            panel->findChild<QPushButton*>("saveEnergy")->click();
            scrollTo(page, panel->y() - 60);
            saveShot(f.app.get(), name + "_panel.png");
            QWidget* summary = page->findChild<QWidget*>("summaryPanel");
            // Shows the last 400 pixels of the summary at the top of the view: with y at 500 and a
            // height of 900 the view starts at 1000, and the summary ends at 1400.
            scrollTo(page, summary->y() + summary->height() - 400);
            saveShot(f.app.get(), name + "_summary.png");
            LeakListView* list = page->leakList();
            scrollTo(page, list->y() + list->rowTop(0) - 10);
            saveShot(f.app.get(), name + "_leak.png");
        }
    }
    AppFixture f(QSize(1280, 800));
    // Two leaks are enough for the panel. seedRepairs() is left out here, since it needs L3 to
    // exist.
    seedProject(f, 2, true);
    ProjectDetailPage* page = openDetail(f);
    QWidget* panel = page->findChild<QWidget*>("energyPanel");
    scrollTo(page, panel->y() - 60);
    saveShot(f.app.get(), out + "/energy_imperial_panel.png");
});

// The settings panel after choosing a flow unit of another volume unit (the price converted in its
// field) and typing another currency (the note that no price is converted into it).
static RegisterShots settingsUnits("settings_units", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1280, 800), QSize(700, 800) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            seedProject(f, 3, false);
            // The project itself was seeded with metric units; only the application's unit system
            // is switched, and before the page is built.
            f.states->unitSystemState.saveUnitSystem("Imperial");
            ProjectDetailPage* page = openDetail(f);
            SettingsPanel* settings = page->settingsPanel();
            auto* menu = settings->findChild<QToolButton*>("flowUnitMenu");
            // The entry is picked by its object name, so the choice runs the same path as a click
            // in the menu and needs no menu on the screen.
            for (QAction* action : menu->menu()->actions()) {
                if (action->objectName() == "unit:cfm")
                    action->trigger();
            }
            auto* currency = settings->findChild<QLineEdit*>("field:currency");
            currency->setFocus();
            QTest::keyClick(currency, Qt::Key_A, Qt::ControlModifier);
            // Typing emits textEdited(), unlike setText(), so the panel learns of the new currency
            // without a signal sent by hand.
            QTest::keyClicks(currency, "USD");
            scrollTo(page, settings->mapTo(page->scrollArea()->widget(), QPoint(0, 0)).y() - 20);
            saveShot(f.app.get(), QString("%1/settings_units_%2_%3.png").arg(out, lang).arg(size.width()));
        }
    }
});

// The comparison of a survey whose earlier surveys are all of other customers: offered, none chosen.
static RegisterShots compareUnchosen("compare_unchosen", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        grabComparison(
            lang,
            [](AppStates& states) {
                // Runs inside openComparison() after seedResurvey() has stored the customer "P1",
                // so the lookup finds a record. The copy gets another name while "P2" keeps
                // "Druckluft Nord GmbH", and so the earlier survey no longer belongs to the same
                // customer.
                auto other = std::make_shared<Customer>(*states.customerState.findCustomerByID("P1"));
                other->name = "Stahlwerk Süd AG";
                states.customerState.updateCustomer(other);
            },
            QString("%1/compare_unchosen_%2.png").arg(out, lang));
    }
});

// The questions before the labels and the work order (list filtered, so every choice shows), and
// the due date's calendar, in three languages.
static RegisterShots documentDialogs("document_dialogs", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1280, 800));
        f.pickLanguage(lang);
        seedProject(f, 6, false);
        seedRepairs(*f.states);
        ProjectDetailPage* page = openDetail(f);
        // T-101 is the tag of L2 alone, so the filter leaves one of the six leaks. setText() does
        // emit textChanged().
        page->findChild<QLineEdit*>("leakSearch")->setText("T-101");
        QTest::qWait(20);
        // The call returns the dialog while it is still open, so it can be grabbed right here,
        // without the timers that the message dialogs need.
        LabelsDialog* labels = page->generateLabels();
        // Fits the dialog to its translated texts before the grab, so longer words in one language
        // don't get cut off.
        labels->adjustSize();
        QTest::qWait(20);
        labels->grab().save(QString("%1/labels_dialog_%2.png").arg(out, lang));
        labels->reject();
        WorkOrderDialog* order = page->generateWorkOrder();
        order->adjustSize();
        QTest::qWait(20);
        order->grab().save(QString("%1/work_order_dialog_%2.png").arg(out, lang));
        order->reject();

        // Without the filter, row 0 is again a row of the full list when its panel is asked for
        // below.
        page->findChild<QLineEdit*>("leakSearch")->clear();
        QTest::qWait(20);
        LeakListView* list = page->leakList();
        scrollTo(page, list->y() + list->rowTop(0) - 10);
        auto* due = list->panelAt(0)->findChild<QLineEdit*>("field:repair_due_date");
        // The calendar button is an action placed in the line edit, found by its object name among
        // the field's actions.
        for (QAction* action : due->actions()) {
            if (action->objectName() == "datePicker")
                action->trigger();
        }
        QTest::qWait(50);
        saveShot(f.app.get(), QString("%1/due_date_picker_%2.png").arg(out, lang));
        // The calendar opens as a menu in a window of its own, so it is searched for among the
        // top-level widgets and grabbed separately. It is closed at the end, or it would still be
        // open in the next pass.
        for (QWidget* popup : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(popup); menu && menu->isVisible()) {
                menu->grab().save(QString("%1/due_date_calendar_%2.png").arg(out, lang));
                menu->close();
            }
        }
    }
});

// The drop-down lists of the leak list's filter and sort and of a repair row's status, open.
static RegisterShots choicePopups("choice_popups", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1280, 800));
        f.pickLanguage(lang);
        seedProject(f, 6, false);
        seedRepairs(*f.states);
        ProjectDetailPage* page = openDetail(f);
        QWidget* bar = page->findChild<QWidget*>("leakFilterBar");
        LeakPanel* panel = page->leakList()->panelAt(0);
        // The boxes are held as QComboBox pointers, which both kinds fit, so one loop can open
        // them all. The text beside each goes into the file name.
        const std::pair<const char*, QComboBox*> boxes[] = {
            { "status_filter", bar->findChild<ChoiceBox*>("leakStatusFilter") },
            { "sort", bar->findChild<ChoiceBox*>("leakSort") },
            { "repair_status", panel->findChild<QComboBox*>("field:repair_status") },
        };
        for (const auto& [name, box] : boxes) {
            box->showPopup();
            QTest::qWait(300);
            // view() is the list inside the pop-up; window() leads to the pop-up around it, frame
            // included. Grabbing that widget directly works without a picture of the screen.
            box->view()->window()->grab().save(QString("%1/popup_%2_%3.png").arg(out, name, lang));
            box->hidePopup();
        }
    }
    // The comparison's earlier surveys.
    AppFixture f(QSize(1280, 800));
    if (QDialog* dialog = openComparison(f)) {
        // Searched by type without a name, so this takes the first choice box found in the dialog.
        if (auto* box = dialog->findChild<ChoiceBox*>()) {
            box->showPopup();
            QTest::qWait(300);
            box->view()->window()->grab().save(out + "/popup_compare.png");
            // Taken while the list is open, to show the box in that state; the list is a separate
            // window and does not appear in this picture.
            dialog->grab().save(out + "/popup_compare_dialog.png");
            box->hidePopup();
        }
    }
});

// A repair row's History…: a leak whose repair changed three times, and one without a change.
static RegisterShots repairHistory("repair_history", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1280, 800));
        f.pickLanguage(lang);
        seedProject(f, 6, false);
        seedRepairs(*f.states);
        ScriptedDialogs quiet;
        const AppLocalizationsEn en;
        const Leak& first = *f.states->leakState.findLeakByID("L1");
        // seedRepairs() has already stored "assigned" for L1, so these two saves, to "repaired"
        // and then "verified", bring it to three changes. L6 is untouched by both.
        saveRepair(*f.states, quiet, en, first, { "repaired", "Jana Berg", "", "Kupplung getauscht", "120.50" }, true);
        saveRepair(
            *f.states, quiet, en, first, { "verified", "Jana Berg", "", "Nachmessung ohne Befund", "120.50" }, true);
        ProjectDetailPage* page = openDetail(f);
        LeakListView* list = page->leakList();
        // Looks through the six seeded rows for the panel showing the given leak. A row may have
        // no panel, or a panel no leak, so both are tested before the id is read.
        const auto panelOf = [list](const char* id) {
            for (int i = 0; i < 6; ++i) {
                if (LeakPanel* panel = list->panelAt(i); panel && panel->leak() && panel->leak()->id == id)
                    return panel;
            }
            // The cast gives this return the same type as the one in the loop; a bare nullptr
            // would stop the lambda's return type from being deduced.
            return static_cast<LeakPanel*>(nullptr);
        };
        for (const auto& [name, id] : { std::pair { "changes", "L1" }, { "none", "L6" } }) {
            // The id is a plain char pointer, so it is turned into a string to compare the text
            // and not the address. The scroll comes before panelOf(), to bring the wanted row into
            // view first.
            if (std::string(id) == "L1")
                scrollTo(page, list->y() + list->rowTop(0) - 10);
            else
                scrollTo(page, list->y() + list->rowTop(5) - 10);
            LeakPanel* panel = panelOf(id);
            if (!panel)
                continue;
            RepairHistoryDialog* dialog = panel->repairRow()->showHistory();
            QTest::qWait(300);
            dialog->grab().save(QString("%1/repair_history_%2_%3.png").arg(out, name, lang));
            // Closed before the next leak's turn, so that its dialog is not left open behind the
            // following one.
            dialog->close();
        }
        // The row with its two buttons where the window is narrow.
        f.app->resize(700, 800);
        QTest::qWait(300);
        // The narrow layout moves the rows, so the position is taken again after the wait, and the
        // panel is looked up anew.
        scrollTo(page, list->y() + list->rowTop(0) - 10);
        if (LeakPanel* panel = panelOf("L1"))
            saveShot(panel->repairRow(), QString("%1/repair_history_row_700_%2.png").arg(out, lang));
    }
});

// A leak whose repair the crew photographed twice from a phone: the thumbnails in its repair row,
// wide and narrow, the first with the keyboard focus in the wide one.
static RegisterShots repairPhotos("repair_photos", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1280, 800));
        f.pickLanguage(lang);
        seedProject(f, 3, false);
        seedRepairs(*f.states);
        const QString media = f.dir.appFolder() + "/storage/P1/";
        for (int slot = 1; slot <= 2; ++slot) {
            // The record stores the path relative to the project's folder, and the same string is
            // used to write the file, so the two can't drift apart: slot 1 is "repairs/L1_r1.jpg".
            const QString relative = QString("repairs/L1_r%1.jpg").arg(slot);
            writePhoto(media + relative, QString("R%1").arg(slot), QSize(1600, 1200),
                slot == 1 ? QColor(60, 140, 90) : QColor(90, 90, 160));
            FieldPhoto photo;
            photo.id = "up-" + std::to_string(slot);
            photo.project_id = "P1";
            photo.leak_id = "L1";
            photo.slot = slot;
            photo.path = relative.toStdString();
            photo.created_at = "1752432078";
            photo.device_id = "D1";
            // Written straight to the table, as an upload would leave it, and before the page is
            // opened, so the row is built with both photos.
            Table<FieldPhoto>(f.states->data.db()).create(photo);
        }
        ProjectDetailPage* page = openDetail(f);
        LeakListView* list = page->leakList();
        scrollTo(page, list->y() + list->rowTop(0) - 10);
        QTest::qWait(300);
        if (LeakPanel* panel = list->panelAt(0)) {
            // front() needs at least one thumbnail; the two records stored above for L1 provide
            // it. Row 0 is expected to show that leak.
            panel->repairRow()->thumbnails().front()->setFocus(Qt::TabFocusReason);
            QTest::qWait(100);
            saveShot(panel->repairRow(), QString("%1/repair_photos_row_%2.png").arg(out, lang));
        }
        f.app->resize(700, 800);
        QTest::qWait(300);
        scrollTo(page, list->y() + list->rowTop(0) - 10);
        QTest::qWait(200);
        // The panel is fetched again and tested for null, since the resize and the scroll lie
        // between this and the first lookup.
        if (LeakPanel* panel = list->panelAt(0))
            saveShot(panel->repairRow(), QString("%1/repair_photos_row_700_%2.png").arg(out, lang));
    }
});
