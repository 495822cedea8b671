/*
 * Builds the scrolling screen of one project and links its panels, dialogs and document commands
 * to two pieces of state: m_data, replaced at each reload, and m_detail, which holds the filter,
 * the ticks and the typed edits across reloads. A change in a state holder leads to refresh(),
 * which loads m_data, then to showData(), which feeds the panels, and to showLeaks(), which
 * filters the leaks for the list. A filter change or the select-all box enters at showLeaks(),
 * without a reload. Documents are written from m_data and the ticks, some after a dialog that
 * stays open while the page goes on. Leaving the page passes through confirmLeave(), which saves
 * or drops the typed edits.
 */
#include "ui/pages/project_detail/project_detail_page.h"

#include <algorithm>
#include <unordered_set>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "commands/document_output.h"
#include "commands/export_command.h"
#include "commands/labels_command.h"
#include "commands/leak_commands.h"
#include "commands/report_command.h"
#include "commands/work_order_command.h"
#include "ui/frame/theme.h"
#include "ui/pages/choice_field.h"
#include "ui/pages/flow_layout.h"
#include "ui/pages/project_detail/compare_dialog.h"
#include "ui/pages/project_detail/customer_panel.h"
#include "ui/pages/project_detail/detail_widgets.h"
#include "ui/pages/project_detail/document_dialogs.h"
#include "ui/pages/project_detail/energy_panel.h"
#include "ui/pages/project_detail/leak_filter_bar.h"
#include "ui/pages/project_detail/leak_list_view.h"
#include "ui/pages/project_detail/leak_panel.h"
#include "ui/pages/project_detail/media/thumbnail_cache.h"
#include "ui/pages/project_detail/repair_row.h"
#include "ui/pages/project_detail/settings_panel.h"
#include "ui/pages/project_detail/summary_panel.h"
#include "ui/pages/routes.h"

// The cache exists from here on, since buildContent() hands a reference to it to the leak list.
// The widgets come later: a notification that arrives before buildContent() does nothing, because
// refresh() returns while m_stack is null.
ProjectDetailPage::ProjectDetailPage(AppContext& ctx, const std::shared_ptr<Project>& project, QWidget* parent)
    : ScaffoldPage(ctx, "/Leak", "/Leak", parent)
    , m_detail(openProjectDetail(ctx.states, project->id))
    , m_thumbnails(std::make_unique<ThumbnailCache>())
{
    setObjectName("projectDetailPage");
    // Before the screen listens: loading only reads, and no update asks for another.
    ensureProjectRecords(ctx.states, project->id);
    for (Notifier* holder : std::initializer_list<Notifier*> { &ctx.states.projectState, &ctx.states.leakState,
             &ctx.states.customerState, &ctx.states.serviceCompanyState, &ctx.states.unitSystemState,
             &ctx.states.repairState, &ctx.states.energyState })
        connect(holder, &Notifier::changed, this, &ProjectDetailPage::refresh);
}

// Defined here and not in the header, where ThumbnailCache is only declared: the unique_ptr needs
// the complete type to delete it.
ProjectDetailPage::~ProjectDetailPage() = default;

// Makes the widgets without their texts; retranslateUi() and refresh() at the end fill them. Both
// test only m_stack before they use the other widgets, so whatever they touch must be made before
// those two calls.
QWidget* ProjectDetailPage::buildContent()
{
    m_stack = new QStackedWidget;
    m_stack->setObjectName("projectDetail");

    m_notFound = new QLabel;
    m_notFound->setObjectName("projectNotFound");
    m_notFound->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notFound->setContentsMargins(24, 16, 24, 16);
    m_stack->addWidget(m_notFound);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("projectDetailScroll");
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The screen's controls take the keyboard, and the area follows them; focused itself it would
    // be a stop that a screen reader can only call a filler.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget;
    body->setObjectName("projectDetailBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    m_title = DetailWidgets::header("pageTitle");
    column->addWidget(m_title);
    m_report = new QPushButton;
    m_report->setObjectName("generatePdf");
    m_report->setStyleSheet(Theme::yellowButtonStyle());
    m_report->setCursor(Qt::PointingHandCursor);
    connect(m_report, &QPushButton::clicked, this, &ProjectDetailPage::generateReport);
    // The actions go on in a second line where the window is too narrow for all of them.
    auto* actionRow = new QWidget;
    actionRow->setObjectName("projectActions");
    auto* actions = new FlowLayout(actionRow, 12);
    actions->addWidget(m_report);
    // `slot` is generic because the slots differ in type: some return nothing, others the dialog
    // they opened, which the connection ignores. The button gets its text in retranslateUi(). The
    // captures are references to locals, so the lambda must not outlive this method.
    const auto outlineAction = [&](const char* name, auto slot) {
        auto* button = new QPushButton;
        button->setObjectName(name);
        button->setStyleSheet(Theme::outlineButtonStyle());
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, slot);
        actions->addWidget(button);
        return button;
    };
    m_compare = outlineAction("compareWith", &ProjectDetailPage::openComparison);
    m_workOrder = outlineAction("workOrder", &ProjectDetailPage::generateWorkOrder);
    m_labels = outlineAction("labels", &ProjectDetailPage::generateLabels);
    m_export = outlineAction("exportLeaks", &ProjectDetailPage::exportLeaks);
    // Beside the buttons that write the documents, as the report asks nothing before it is written;
    // the labels' and the work order's questions start from it and change it.
    auto* paperField = new QWidget;
    paperField->setObjectName("documentsPaperField");
    auto* paperRow = new QHBoxLayout(paperField);
    paperRow->setContentsMargins(0, 0, 0, 0);
    paperRow->setSpacing(6);
    m_paperLabel = new QLabel;
    m_paperLabel->setObjectName("documentsPaperLabel");
    m_paper = new ChoiceBox;
    m_paper->setObjectName("documentsPaper");
    m_paperLabel->setBuddy(m_paper);
    connect(m_paper, &ChoiceBox::chosen, this, &ProjectDetailPage::keepPaper);
    paperRow->addWidget(m_paperLabel);
    paperRow->addWidget(m_paper);
    actions->addWidget(paperField);
    column->addWidget(actionRow);
    column->addWidget(DetailWidgets::divider());

    m_infoHeading = DetailWidgets::subHeader("projectInfoHeading");
    column->addWidget(m_infoHeading);
    m_settings = new SettingsPanel(m_ctx, m_detail);
    connect(m_settings, &SettingsPanel::unitsChosen, this, &ProjectDetailPage::refresh);
    column->addWidget(m_settings);
    column->addWidget(DetailWidgets::divider());

    m_energyHeading = DetailWidgets::subHeader("energyHeading");
    column->addWidget(m_energyHeading);
    m_energy = new EnergyPanel(m_ctx);
    column->addWidget(m_energy);
    column->addWidget(DetailWidgets::divider());

    m_summaryHeading = DetailWidgets::subHeader("projectSummaryHeading");
    column->addWidget(m_summaryHeading);
    m_summary = new SummaryPanel(m_ctx);
    column->addWidget(m_summary);
    column->addWidget(DetailWidgets::divider());

    m_customerHeading = DetailWidgets::subHeader("customerInfoHeading");
    column->addWidget(m_customerHeading);
    m_customer = new CustomerPanel(m_ctx);
    column->addWidget(m_customer);
    column->addWidget(DetailWidgets::divider());

    m_leaksHeading = DetailWidgets::subHeader("leakListHeading");
    column->addWidget(m_leaksHeading);
    m_filterBar = new LeakFilterBar(m_ctx, m_detail);
    // The filter works on the leaks already loaded, so the list is filtered again without a
    // reload.
    connect(m_filterBar, &LeakFilterBar::filterChanged, this, &ProjectDetailPage::showLeaks);
    column->addWidget(m_filterBar);
    m_printAll = new QCheckBox;
    m_printAll->setObjectName("printAll");
    m_printAll->setChecked(m_detail.printAllLeaks);
    // clicked comes from the user alone, unlike toggled: the setChecked() in showData() must not
    // run setPrintAll() and change the ticks of the leaks.
    connect(m_printAll, &QCheckBox::clicked, this, &ProjectDetailPage::setPrintAll);
    column->addWidget(m_printAll);
    m_noMatch = new QLabel;
    m_noMatch->setObjectName("noLeakMatches");
    m_noMatch->setWordWrap(true);
    m_noMatch->hide();
    column->addWidget(m_noMatch);
    m_leakList = new LeakListView(m_ctx, m_detail, *m_thumbnails, m_scroll);
    m_leakList->setTabAnchor(m_printAll);
    connect(m_leakList, &LeakListView::reportRequested, this, &ProjectDetailPage::generateReport);
    column->addWidget(m_leakList);
    // Takes the spare height, so a short page stays together at the top.
    column->addStretch(1);
    // The area must get the body after its layout is set, or the body would not show. It takes
    // ownership of the body.
    m_scroll->setWidget(body);
    m_stack->addWidget(m_scroll);

    retranslateUi();
    refresh();
    return m_stack;
}

// Also the first filling of the texts, called by buildContent(). Before that there are no widgets,
// hence the test of m_stack.
void ProjectDetailPage::retranslateUi()
{
    if (!m_stack)
        return;
    const AppLocalizations& t = m_ctx.tr();
    m_notFound->setText(t.cannotGetProjectError());
    m_title->setText(t.leakDetail());
    // A scroll bar is read by what it scrolls.
    m_scroll->verticalScrollBar()->setAccessibleName(t.leakDetail());
    m_scroll->horizontalScrollBar()->setAccessibleName(t.leakDetail());
    m_report->setText(t.generatePdf());
    m_compare->setText(t.compareWith());
    m_workOrder->setText(t.workOrderButton());
    m_labels->setText(t.labelsButton());
    m_export->setText(t.exportButton());
    m_paperLabel->setText(t.documentsPaperLabel());
    // The names are translated, the values "a4" and "letter" are not. The choices are replaced
    // first and showPaper() follows, so the kept paper is set on the new list.
    m_paper->setChoices({ { t.paperA4(), "a4" }, { t.paperLetter(), "letter" } });
    m_paper->setAccessibleName(t.documentsPaper());
    m_paper->setAccessibleDescription(t.documentsPaperHint());
    m_paper->setToolTip(t.documentsPaperHint());
    showPaper();
    m_infoHeading->setText(t.projectInfo());
    m_energyHeading->setText(t.energyHeading());
    m_summaryHeading->setText(t.projectSummary());
    m_customerHeading->setText(t.customerInfo());
    m_leaksHeading->setText(t.leakList());
    m_printAll->setText(t.selectToPrintAllLeaks());
    m_filterBar->retranslate();
    m_noMatch->setText(t.noLeakMatches());
    m_settings->retranslate();
    m_energy->retranslate();
    m_summary->retranslate();
    m_customer->retranslate();
    m_leakList->retranslate();
}

// The cache is emptied before refresh(), so pictures asked for from then on are decoded again,
// including those that failed earlier. The paper needs its own call: it is kept for all projects,
// can have changed on another screen, and refresh() does not touch its menu.
void ProjectDetailPage::becameTop()
{
    // Media may have been imported while another screen was on top.
    m_thumbnails->clear();
    refresh();
    showPaper();
}

// Reads the paper from the store and not from the menu, so the menu falls back to the kept value
// when a change was not stored.
void ProjectDetailPage::showPaper()
{
    if (m_paper)
        m_paper->setValue(QString::fromStdString(paperName(chosenPaper(m_ctx.states.data))));
}

void ProjectDetailPage::keepPaper(const QString& name)
{
    try {
        m_ctx.states.data.storePaper(name);
    } catch (const std::exception& e) {
        m_ctx.dialogs.message(m_ctx.tr().paper(), QString::fromStdString(e.what()), { m_ctx.tr().ok() });
    }
    // What is kept, also when it could not be changed.
    showPaper();
}

// Replaces the loaded data as a whole. Typed edits survive because they live in m_detail and in
// the panels, not in m_data. Pointers or references into the old m_data.leaks must not be used
// after this call.
void ProjectDetailPage::refresh()
{
    if (!m_stack)
        return;
    m_data = loadProjectDetail(m_ctx.states, m_detail);
    showData();
}

// Without a project the page shows the message and the panels keep their last contents; they are
// filled again once a later load finds the project.
void ProjectDetailPage::showData()
{
    if (!m_data.project) {
        m_stack->setCurrentWidget(m_notFound);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    m_settings->showData(m_data);
    m_energy->showData(m_data);
    m_summary->showData(m_data);
    m_customer->showCustomer(m_data.customer);
    m_printAll->setChecked(m_detail.printAllLeaks);
    showLeaks();
}

// Needs m_data to be loaded and m_detail.leakFilter to be current; m_shownLeaks is then what the
// list, the report and the dialogs take as shown.
void ProjectDetailPage::showLeaks()
{
    if (!m_data.project)
        return;
    m_shownLeaks = filterLeaks(m_data.leaks, m_detail.leakFilter, m_ctx.states.repairState);
    m_filterBar->showCount(static_cast<int>(m_shownLeaks.size()), static_cast<int>(m_data.leaks.size()));
    // With 0 of 12 leaks shown the message appears; with 0 of 0 it does not, as no filter is to
    // blame for a project without leaks.
    m_noMatch->setVisible(m_shownLeaks.empty() && !m_data.leaks.empty());
    m_leakList->setLeaks(m_shownLeaks, m_data.project, m_data.mediaFolder);
}

// The `::` is needed: inside the class the method's own name hides the free function. The ticks
// change in m_detail, and showLeaks() brings them to the list.
void ProjectDetailPage::setPrintAll(bool print)
{
    // Every leak of the project, also those the filter hides: the filter is a view.
    ::setPrintAll(m_detail, print, m_data.leaks);
    showLeaks();
}

// Returns null without a project. The dialog deletes itself when closed, so a caller must not keep
// the plain pointer beyond that.
CompareDialog* ProjectDetailPage::openComparison()
{
    if (!m_data.project)
        return nullptr;
    auto* dialog = new CompareDialog(m_ctx, m_data.project, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void ProjectDetailPage::generateReport()
{
    if (!m_data.project)
        return;
    ReportRequest request;
    request.project = m_data.project;
    request.summary = m_data.summary;
    request.customer = m_data.customer;
    request.company = m_data.serviceCompany;
    request.leaks = m_data.leaks;
    // The ticked leaks are taken from the whole project, so a ticked leak that the filter hides
    // still counts. A result without a value ends here, before anything is written.
    const auto selected
        = reportLeaksToPrint(m_ctx.dialogs, m_ctx.tr(), selectedLeaks(m_detail, m_data.leaks), m_shownLeaks);
    if (!selected)
        return;
    request.selected = *selected;
    request.paper = chosenPaper(m_ctx.states.data);
    runGenerateReport(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr(), request);
}

// A snapshot for the dialogs, taken when they open. `filtered` compares counts: 5 shown of 12 is
// filtered, 12 of 12 is not, even when the list is in another order.
LeakChoices ProjectDetailPage::leakChoices() const
{
    LeakChoices choices;
    choices.all = m_data.leaks;
    choices.ticked = selectedLeaks(m_detail, m_data.leaks);
    choices.shown = m_shownLeaks;
    choices.filtered = m_shownLeaks.size() != m_data.leaks.size();
    return choices;
}

namespace {

// Opens the question before a document and leaves it open (not waited for); "Generate" keeps the
// paper chosen for the next documents, tells `kept`, and writes this one with the answers.
template <typename Dialog, typename Write, typename Kept>
Dialog* askThenWrite(Dialog* dialog, QObject* context, Write write, Kept kept)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The page is the context, so the connection ends with it and the callbacks, which capture the
    // page, cannot run after it is gone. A cancelled dialog keeps and writes nothing. The request
    // is copied out first, so writing does not depend on the dialog, which is on its way to
    // deletion.
    QObject::connect(dialog, &QDialog::accepted, context, [dialog, write, kept] {
        const auto request = dialog->request();
        dialog->keepPaperChosen();
        kept();
        write(request);
    });
    dialog->open();
    return dialog;
}

} // namespace

WorkOrderDialog* ProjectDetailPage::generateWorkOrder()
{
    if (!m_data.project)
        return nullptr;
    // The statuses (open and assigned unless the user ticks others), the leaks when the list is
    // filtered, the paper.
    return askThenWrite(
        new WorkOrderDialog(m_ctx, m_data.project, leakChoices(), this), this,
        [this](const WorkOrderRequest& r) {
            runGenerateWorkOrder(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr(), r);
        },
        [this] { showPaper(); });
}

// Goes the same way as generateWorkOrder(), with its own dialog and writer. Null without a
// project; otherwise the pointer is good until the dialog closes.
LabelsDialog* ProjectDetailPage::generateLabels()
{
    if (!m_data.project)
        return nullptr;
    return askThenWrite(
        new LabelsDialog(m_ctx, m_data.project, leakChoices(), this), this,
        [this](
            const LabelsRequest& r) { runGenerateLabels(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr(), r); },
        [this] { showPaper(); });
}

void ProjectDetailPage::exportLeaks()
{
    if (!m_data.project)
        return;
    // Every leak with its stored figures: the list's filter is a view, and edits not saved are not
    // the project's yet.
    ExportRequest request = exportRequest(m_ctx.states, m_data.project, SheetFormat::Xlsx);
    // The request is passed on for the choice of file before the export runs; false ends here with
    // nothing exported.
    if (!chooseExportFile(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr(), request))
        return;
    runExportLeaks(m_ctx.states.data.storage(), m_ctx.dialogs, m_ctx.tr(), request);
}

// True lets the page go. Edits are looked for in four places: the leaks' forms, their repair rows,
// the customer and the energy panel. With none, nothing is asked.
bool ProjectDetailPage::confirmLeave()
{
    if (!m_data.project)
        return true;
    const std::vector<std::shared_ptr<Leak>> leaks = leaksWithUnsavedEdits(m_detail, m_data.leaks);
    const std::vector<std::shared_ptr<Leak>> repairs
        = leaksWithUnsavedRepairs(m_detail, m_data.leaks, m_ctx.states.repairState);
    const bool customer = m_customer->hasUnsavedEdits();
    const bool energy = m_energy->hasUnsavedEdits();
    if (leaks.empty() && repairs.empty() && !customer && !energy)
        return true;

    const AppLocalizations& t = m_ctx.tr();
    // In the list's order: a leak's own fields, then its repair row.
    std::unordered_set<std::string> leakIds, repairIds;
    for (const auto& leak : leaks)
        leakIds.insert(leak->id);
    for (const auto& leak : repairs)
        repairIds.insert(leak->id);
    QStringList entries;
    // Walks all loaded leaks, also those the filter hides, as their edits would be lost too. A
    // leak with both kinds of edits gives two entries.
    for (const auto& leak : m_data.leaks) {
        const QString tag = QString::fromStdString(leak->tag);
        if (leakIds.count(leak->id))
            entries << t.tag() + ": " + tag;
        if (repairIds.count(leak->id))
            entries << t.repairOfTag().arg(tag);
    }
    // A handful of names say enough; a long list would push the buttons off the screen.
    constexpr qsizetype kNamed = 5;
    QStringList what;
    // With 7 entries, 5 are named and the next line counts the other 2. The customer and energy
    // lines come on top of this limit.
    for (qsizetype i = 0; i < entries.size() && i < kNamed; ++i)
        what << "• " + entries[i];
    if (entries.size() > kNamed)
        what << "• " + t.andMoreLeaks().arg(entries.size() - kNamed);
    if (customer)
        what << "• " + t.customerInfo();
    if (energy)
        what << "• " + t.energyHeading();
    const QString answer = m_ctx.dialogs.confirm(t.unsavedChanges(), t.unsavedChangesText() + "\n" + what.join("\n"),
        { t.save(), t.discard(), t.stay() }, t.stay());

    // The answer is the text of the button, so it is compared with the same translations that were
    // offered. Anything but save or discard keeps the user on the page.
    if (answer == t.save())
        return saveUnsavedEdits(leaks, repairs, customer, energy);
    if (answer == t.discard()) {
        // Leak and repair edits are dropped from m_detail, the other two by their panels.
        // showLeaks() then hands the leaks to the list again, now without the typed values.
        for (const auto& leak : leaks)
            m_detail.leakForms.erase(leak->id);
        for (const auto& leak : repairs)
            m_detail.repairEdits.erase(leak->id);
        m_customer->discardEdits();
        m_energy->discardEdits();
        showLeaks();
        return true;
    }
    return false;
}

// Saves in a fixed order: leaks, repairs, customer, energy. There is no rollback: what was saved
// before a failure stays saved, and the rest stays unsaved. A save can notify a state holder and
// so replace m_data during the loops, which is why the lists must be the caller's own vectors and
// not references into m_data.
bool ProjectDetailPage::saveUnsavedEdits(const std::vector<std::shared_ptr<Leak>>& leaks,
    const std::vector<std::shared_ptr<Leak>>& repairs, bool customer, bool energy)
{
    const AppLocalizations& t = m_ctx.tr();
    // Each save says whether it went through; the first that does not keeps the user here.
    for (const auto& leak : leaks) {
        const Outcome saved = saveTypedLeak(m_ctx.states.leakState, m_ctx.dialogs, t, m_detail, leak);
        if (saved != Outcome::Done)
            return false;
    }
    for (const auto& leak : repairs) {
        const SaveRepairResult saved = saveRepairRow(m_ctx.states, m_ctx.dialogs, t, m_detail, *leak);
        if (saved.outcome == Outcome::Done)
            continue;
        // The row whose checks failed comes into view with its messages.
        showLeaks();
        // Compares pointers, not ids. A leak that the filter hides is not found, and the page then
        // stays where it is.
        const auto shown = std::find(m_shownLeaks.begin(), m_shownLeaks.end(), leak);
        if (!saved.checksPassed && shown != m_shownLeaks.end()) {
            const int index = static_cast<int>(shown - m_shownLeaks.begin());
            // rowTop() counts from the top of the list, so the list's own position in the body is
            // added: a list at 900 with the row at 480 scrolls to 1380. The scroll bar limits the
            // value to its range.
            m_scroll->verticalScrollBar()->setValue(m_leakList->y() + m_leakList->rowTop(index));
            // And the keyboard to the value to correct, as after the row's own save.
            if (LeakPanel* panel = m_leakList->panelAt(index))
                panel->repairRow()->focusFirstMessage();
        }
        return false;
    }
    if (customer) {
        // Success is read from the panel afterwards: edits still unsaved mean the save did not go
        // through. The energy panel below is handled the same way.
        m_customer->save();
        if (m_customer->hasUnsavedEdits())
            return false;
    }
    if (energy) {
        m_energy->save();
        if (m_energy->hasUnsavedEdits())
            return false;
    }
    return true;
}

Page* makeProjectDetailPage(AppContext& ctx, const std::shared_ptr<Project>& project)
{
    // Made without a parent, so the caller takes ownership.
    return new ProjectDetailPage(ctx, project);
}
