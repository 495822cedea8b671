/*
 * Builds the two dialogs that collect the settings for labels and for a work order, then hands
 * them back as request structs without writing a document here. The shared base lays out the
 * choice of leaks first; each subclass adds its own controls and calls finish(), which creates the
 * paper menu and the buttons. Accepting or rejecting only closes the dialog, so the caller reads
 * request() and may call keepPaperChosen(). The widgets themselves hold the user's choices, and
 * the lists of leaks are copied in when a dialog opens.
 */
#include "ui/pages/project_detail/document_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "commands/dialogs.h"
#include "commands/document_output.h"
#include "commands/repair_commands.h"
#include "commands/service_company_commands.h"
#include "data/app_data.h"
#include "report/tag_labels.h"
#include "state/app_states.h"
#include "ui/pages/choice_field.h"

// Only the leak choices are laid out here. m_paper and m_buttons stay null until the subclass
// calls finish(), so nothing that reads the paper may run before that.
DocumentDialog::DocumentDialog(
    AppContext& ctx, const QString& title, const LeakChoices& leaks, bool offerTicked, QWidget* parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_leaks(leaks)
{
    const AppLocalizations& t = ctx.tr();
    setWindowTitle(title);
    setAccessibleName(title);
    m_layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(t.documentLeaks());
    group->setObjectName("leaksChoice");
    auto* column = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(this);
    const auto radio = [&](const char* name, const QString& text) {
        auto* button = new QRadioButton(text);
        button->setObjectName(name);
        buttons->addButton(button);
        column->addWidget(button);
        return button;
    };
    // The leak choice for the whole project always exists and starts checked. m_ticked and m_shown
    // stay null when they are not offered, and the methods below rely on that to tell which
    // choices exist.
    m_all = radio("leaksAll", t.leaksAllOfProject().arg(leaks.all.size()));
    if (offerTicked)
        m_ticked = radio("leaksTicked", t.leaksTicked().arg(leaks.ticked.size()));
    // The list's view is a choice only while it shows fewer than all.
    if (leaks.filtered)
        m_shown = radio("leaksShown", t.leaksOfTheList().arg(leaks.shown.size()));
    m_all->setChecked(true);
    m_layout->addWidget(group);
}

// Appends to the end of the layout, so whatever a subclass adds before the call stands above the
// paper menu.
void DocumentDialog::finish(const QString& a4, const QString& letter)
{
    const AppLocalizations& t = m_ctx.tr();
    auto* form = new QFormLayout;
    m_paper = new ChoiceBox;
    m_paper->setObjectName("paper");
    // The entry texts differ by dialog, but the values "a4" and "letter" are what paperChosen()
    // turns back into a Paper.
    m_paper->setChoices({ { a4, "a4" }, { letter, "letter" } });
    // Starts on the paper kept from earlier documents, which is also what keepPaperChosen()
    // compares with.
    m_paper->setValue(QString::fromStdString(paperName(chosenPaper(m_ctx.states.data))));
    m_paper->setAccessibleName(t.paper());
    form->addRow(t.paper(), m_paper);
    m_layout->addLayout(form);

    m_buttons = new QDialogButtonBox;
    QPushButton* generate = m_buttons->addButton(t.generate(), QDialogButtonBox::AcceptRole);
    generate->setObjectName("generate");
    generate->setDefault(true);
    m_buttons->addButton(t.cancel(), QDialogButtonBox::RejectRole)->setObjectName("cancel");
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_layout->addWidget(m_buttons);
}

DocumentDialog::Leaks DocumentDialog::leaksChosen() const
{
    // A choice that was not offered has a null button and is passed over, so the answer falls back
    // to all leaks.
    if (m_ticked && m_ticked->isChecked())
        return Leaks::Ticked;
    if (m_shown && m_shown->isChecked())
        return Leaks::Shown;
    return Leaks::All;
}

void DocumentDialog::chooseLeaks(Leaks leaks)
{
    // Asking for a choice that is not offered, such as Ticked in the work order dialog, leaves the
    // current one checked.
    QRadioButton* button = leaks == Leaks::Ticked ? m_ticked : leaks == Leaks::Shown ? m_shown : m_all;
    if (button)
        button->setChecked(true);
}

Paper DocumentDialog::paperChosen() const
{
    // A value that names no paper counts as A4.
    return paperOf(m_paper->value().toStdString()).value_or(Paper::A4);
}

void DocumentDialog::choosePaper(Paper paper)
{
    // As a user's choice: the labels' sheet follows it.
    m_paper->setValue(QString::fromStdString(paperName(paper)));
    // Emitted by hand so that the slots connected to the menu run as well, such as the one that
    // adjusts the range of used labels.
    emit m_paper->chosen(m_paper->value());
}

std::vector<std::shared_ptr<Leak>> DocumentDialog::chosenLeaks() const
{
    // All leaves the switch and shares the return at the end, so every path returns a list.
    switch (leaksChosen()) {
    case Leaks::Ticked:
        return m_leaks.ticked;
    case Leaks::Shown:
        return m_leaks.shown;
    case Leaks::All:
        break;
    }
    return m_leaks.all;
}

bool DocumentDialog::keepPaperChosen()
{
    const Paper paper = paperChosen();
    // Nothing is stored, and so nothing can fail, when the paper is already the kept one.
    if (paper == chosenPaper(m_ctx.states.data))
        return true;
    try {
        m_ctx.states.data.storePaper(QString::fromStdString(paperName(paper)));
    } catch (const std::exception& e) {
        // The document is still written on the paper chosen; only the next ones forget it.
        m_ctx.dialogs.message(m_ctx.tr().paper(), QString::fromStdString(e.what()), { m_ctx.tr().ok() });
        return false;
    }
    return true;
}

LabelsDialog::LabelsDialog(
    AppContext& ctx, const std::shared_ptr<Project>& project, const LeakChoices& leaks, QWidget* parent)
    : DocumentDialog(ctx, ctx.tr().labelsTitle(), leaks, true, parent)
    , m_project(project)
{
    const AppLocalizations& t = ctx.tr();
    setObjectName("labelsDialog");
    m_cutMarks = new QCheckBox(t.labelsCutMarks());
    m_cutMarks->setObjectName("cutMarks");
    m_layout->addWidget(m_cutMarks);
    // Creates m_paper and m_buttons, which the lines below need.
    finish(t.paperA4Labels(), t.paperLetterLabels());
    auto* form = new QFormLayout;
    m_skip = new QSpinBox;
    m_skip->setObjectName("skip");
    m_skip->setAccessibleName(t.labelsSkip());
    form->addRow(t.labelsSkip(), m_skip);
    // Beside the paper, above the buttons: how many of the chosen sheet's labels are used.
    m_layout->insertLayout(m_layout->count() - 1, form);
    connect(m_paper, &ChoiceBox::chosen, this, &LabelsDialog::paperChanged);
    // The connection covers later changes only, so the range for the paper shown at the start is
    // set here.
    paperChanged();
}

void LabelsDialog::paperChanged()
{
    // At least one label of the first sheet stays free: a sheet of 24 labels allows 0 to 23.
    // Moving to a smaller sheet lowers a number that is now too large, so 30 becomes 23 on that
    // sheet.
    m_skip->setRange(0, TagLabels::sheetOf(paperChosen()).perSheet() - 1);
}

void LabelsDialog::setSkip(int skip)
{
    // The spin box limits the number to the current sheet's range, so a paper set from code has to
    // be chosen before this.
    m_skip->setValue(skip);
}

void LabelsDialog::setCutMarks(bool on)
{
    m_cutMarks->setChecked(on);
}

LabelsRequest LabelsDialog::request() const
{
    LabelsRequest request;
    request.project = m_project;
    request.leaks = chosenLeaks();
    request.company = m_ctx.states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    request.cutMarks = m_cutMarks->isChecked();
    request.paper = paperChosen();
    request.skip = m_skip->value();
    return request;
}

WorkOrderDialog::WorkOrderDialog(
    AppContext& ctx, const std::shared_ptr<Project>& project, const LeakChoices& leaks, QWidget* parent)
    : DocumentDialog(ctx, ctx.tr().workOrder(), leaks, false, parent)
    , m_project(project)
{
    const AppLocalizations& t = ctx.tr();
    setObjectName("workOrderDialog");
    auto* group = new QGroupBox(t.workOrderListStatuses());
    group->setObjectName("statusChoice");
    auto* column = new QVBoxLayout(group);
    // Ticked at the start; the user's ticks replace these rather than add to them.
    const std::vector<RepairStatus> defaults = defaultWorkOrderStatuses();
    for (int i = 0; i < kRepairStatusCount; ++i) {
        const auto status = static_cast<RepairStatus>(i);
        auto* box = new QCheckBox(repairStatusLabel(status, t));
        box->setObjectName(QString("status:") + repairStatusText(status));
        // Set before the signal is connected, so statusesChanged() does not run for a half-filled
        // list.
        box->setChecked(std::find(defaults.begin(), defaults.end(), status) != defaults.end());
        connect(box, &QCheckBox::toggled, this, &WorkOrderDialog::statusesChanged);
        column->addWidget(box);
        // Kept in the order of the enum, which is also the order in which request() lists the
        // statuses.
        m_statuses.emplace_back(status, box);
    }
    m_layout->addWidget(group);
    finish(t.paperA4(), t.paperLetter());
    // Run once by hand after finish(), because the button it enables or disables exists only from
    // then on.
    statusesChanged();
}

void WorkOrderDialog::setStatus(RepairStatus status, bool listed)
{
    // A status without a box changes nothing.
    for (const auto& [s, box] : m_statuses) {
        if (s == status)
            box->setChecked(listed);
    }
}

void WorkOrderDialog::statusesChanged()
{
    // A work order of no status would list nothing.
    const bool any
        = std::any_of(m_statuses.begin(), m_statuses.end(), [](const auto& s) { return s.second->isChecked(); });
    if (m_buttons)
        m_buttons->buttons().first()->setEnabled(any);
}

WorkOrderRequest WorkOrderDialog::request() const
{
    // Starts from the request built from the application's states and replaces only what the
    // dialog lets the user choose.
    WorkOrderRequest request = workOrderRequest(m_ctx.states, m_project);
    // With all leaks chosen, the leaks that workOrderRequest() put in are kept as they are.
    if (leaksChosen() == Leaks::Shown)
        request.leaks = chosenLeaks();
    // The boxes alone decide the statuses, so those already in the request must go or unticked
    // ones would still be listed.
    request.statuses.clear();
    for (const auto& [status, box] : m_statuses) {
        if (box->isChecked())
            request.statuses.push_back(status);
    }
    request.paper = paperChosen();
    return request;
}
