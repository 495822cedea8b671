/*
 * Builds the comparison dialog once in the constructor and afterwards only refills its widgets
 * from m_comparison. A choice in the menu runs chooseEarlier(), which computes a new comparison
 * and calls showComparison() to write the figures, the leak list, the savings and the state of the
 * mark button. A null m_comparison.earlier means that no survey has been chosen, and the methods
 * that use the comparison test for it first. Marking leaks goes through a command and then
 * repaints from the same comparison.
 */
#include "ui/pages/project_detail/compare_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/resurvey_commands.h"
#include "ui/frame/theme.h"
#include "ui/pages/choice_field.h"
#include "utils/leak_format.h"

namespace {

// Where a class has no leaks of one survey by its nature (fixed: none now; new: none before).
const QString kNone = QStringLiteral("–");

// Recolours the text in a copy of the label's own palette and returns the same pointer, so it can
// be wrapped around a new label or around heading().
QLabel* secondary(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::secondaryText);
    label->setPalette(p);
    return label;
}

QLabel* bold(QLabel* label)
{
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A frame without a border, one pixel high, whose whole area is the line. The Window colour is
// painted only because autoFillBackground is on.
QFrame* line()
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFixedHeight(1);
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, Theme::rowLine);
    frame->setPalette(p);
    return frame;
}

// The switch has no default, so a compiler can warn when a MatchClass value is added without a
// text here. The empty string after it covers a value outside the enum.
QString classLabel(MatchClass c, const AppLocalizations& t)
{
    switch (c) {
    case MatchClass::Fixed:
        return t.compareFixed();
    case MatchClass::Recurring:
        return t.compareRecurring();
    case MatchClass::FailedRepair:
        return t.compareFailedRepair();
    case MatchClass::New:
        return t.compareNew();
    case MatchClass::Untagged:
        return t.compareUntagged();
    }
    return {};
}

QString classHint(MatchClass c, const AppLocalizations& t)
{
    switch (c) {
    case MatchClass::Fixed:
        return t.compareFixedHint();
    case MatchClass::Recurring:
        return t.compareRecurringHint();
    case MatchClass::FailedRepair:
        return t.compareFailedRepairHint();
    case MatchClass::New:
        return t.compareNewHint();
    case MatchClass::Untagged:
        return t.compareUntaggedHint();
    }
    return {};
}

// Gives "name – date", with " · customer" after it when there is one: project "Hall 2" and
// customer " North " end in "· North". The customer is looked up by the project's id, and a name
// of blanks counts as none, so no separator is left dangling.
QString surveyName(const AppStates& states, const Project& project)
{
    QString name
        = QString::fromStdString(project.name) + " – " + QString::fromStdString(LeakFormat::date(project.create_at));
    const auto customer = states.customerState.findCustomerByID(project.id);
    if (customer && !QString::fromStdString(customer->name).trimmed().isEmpty())
        name += " · " + QString::fromStdString(customer->name).trimmed();
    return name;
}

} // namespace

// The later survey must not be null, as it is dereferenced in the initialiser list. The :: before
// earlierSurveys picks the free function over the member of the same name. The widgets come first
// and the first comparison last, because showComparison() writes to the cells, the list, the
// savings label and the mark button.
CompareDialog::CompareDialog(AppContext& ctx, const std::shared_ptr<Project>& later, QWidget* parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_later(later)
    , m_earlier(::earlierSurveys(ctx.states, *later))
{
    const AppLocalizations& t = ctx.tr();
    // The style sheet below selects the dialog by this name, which keeps the border off child
    // widgets; change both together.
    setObjectName("compareDialog");
    setWindowTitle(t.compareTitle());
    setModal(true);
    // A frame of its own, as the window's messages have, for desktops that draw none.
    setStyleSheet(QString("QDialog#compareDialog { background: white; border: 1px solid %1; border-radius: 6px; }")
                      .arg(Theme::css(Theme::dialogBorder)));
    setMinimumWidth(680);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* title = bold(new QLabel(t.compareTitle()));
    title->setObjectName("dialogTitle");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* surveys = new QGridLayout;
    surveys->setHorizontalSpacing(12);
    surveys->setVerticalSpacing(8);
    auto* thisLabel = secondary(new QLabel(t.thisSurvey() + ":"));
    auto* thisName = new QLabel(surveyName(ctx.states, *later));
    thisName->setObjectName("thisSurvey");
    thisName->setWordWrap(true);
    surveys->addWidget(thisLabel, 0, 0);
    surveys->addWidget(thisName, 0, 1);
    auto* earlierLabel = secondary(new QLabel(t.earlierSurvey() + ":"));
    surveys->addWidget(earlierLabel, 1, 0);
    // Without earlier surveys m_choice stays null, which is why later code tests it before use.
    if (m_earlier.empty()) {
        auto* none = new QLabel(t.noEarlierSurvey());
        none->setObjectName("noEarlierSurvey");
        surveys->addWidget(none, 1, 1);
    } else {
        m_choice = new ChoiceBox;
        m_choice->setObjectName("earlierSurvey");
        // The width follows the minimum length of 30 characters instead of the longest entry, so a
        // long survey name does not widen the dialog.
        m_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_choice->setMinimumContentsLength(30);
        // Entries are added in the order of m_earlier, so a menu index is also an index into that
        // vector, as chooseEarlier() assumes.
        QList<std::pair<QString, QString>> choices;
        for (const auto& project : m_earlier)
            choices.append({ surveyName(ctx.states, *project), QString::fromStdString(project->id) });
        m_choice->setChoices(choices);
        m_choice->setAccessibleName(t.earlierSurvey());
        earlierLabel->setBuddy(m_choice);
        // Connected after the menu is filled: an index change during filling would otherwise reach
        // showComparison() before the widgets it writes to exist.
        connect(m_choice, &QComboBox::currentIndexChanged, this, &CompareDialog::chooseEarlier);
        surveys->addWidget(m_choice, 1, 1);
    }
    surveys->setColumnStretch(1, 1);
    column->addLayout(surveys);
    column->addWidget(secondary(new QLabel(t.matchedByTag())));

    // The figures: a class per row; the counts, then losses and yearly costs, each of the two
    // surveys side by side.
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(20);
    table->setVerticalSpacing(6);
    const auto heading = [](const QString& text) {
        auto* label = bold(new QLabel(text));
        label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        return label;
    };
    // Grid columns: 0 the class name, 1 the count, 2 and 3 the losses, 4 and 5 the costs. Rows 0
    // and 1 are headings, and the count's heading spans both because it has no pair of surveys
    // under it.
    table->addWidget(heading(t.numberOfLeaks()), 0, 1, 2, 1);
    auto* losses = heading(t.losses());
    losses->setAlignment(Qt::AlignCenter);
    table->addWidget(losses, 0, 2, 1, 2);
    auto* costs = heading(t.yearlyCosts());
    costs->setAlignment(Qt::AlignCenter);
    table->addWidget(costs, 0, 4, 1, 2);
    // Side 0 fills columns 2 and 3 under the losses, side 1 columns 4 and 5 under the costs, the
    // earlier survey on the left each time.
    for (int side = 0; side < 2; ++side) {
        table->addWidget(secondary(heading(t.earlierSurvey())), 1, 2 + side * 2);
        table->addWidget(secondary(heading(t.thisSurvey())), 1, 3 + side * 2);
    }
    table->addWidget(line(), 2, 0, 1, 6);
    // The order of these keys, of the captions below and of the cell indexes 0 to 4 in
    // showComparison() must agree, since all three are matched by position alone.
    const char* const cellKeys[] = { "count", "earlierLoss", "laterLoss", "earlierCost", "laterCost" };
    // What each figure is, for a screen reader that meets it without the headings above it.
    const QString and_ = t.listSeparator();
    const QString cellCaptions[]
        = { t.numberOfLeaks(), t.losses() + and_ + t.earlierSurvey(), t.losses() + and_ + t.thisSurvey(),
              t.yearlyCosts() + and_ + t.earlierSurvey(), t.yearlyCosts() + and_ + t.thisSurvey() };
    // Class c goes into grid row 3 + c, below the two heading rows and the line in row 2; the
    // closing line takes the row after the last class.
    for (int c = 0; c < kMatchClassCount; ++c) {
        const auto matchClass = static_cast<MatchClass>(c);
        auto* name = new QLabel(classLabel(matchClass, t));
        name->setObjectName(QString("compareClass:") + matchClassText(matchClass));
        name->setToolTip(classHint(matchClass, t));
        table->addWidget(name, 3 + c, 0);
        for (int k = 0; k < 5; ++k) {
            auto* cell = new QLabel;
            cell->setObjectName(QString("compare:%1:%2").arg(matchClassText(matchClass), cellKeys[k]));
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
            cell->setAccessibleDescription(classLabel(matchClass, t) + ": " + cellCaptions[k]);
            table->addWidget(cell, 3 + c, 1 + k);
            m_cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] = cell;
        }
    }
    table->addWidget(line(), 3 + kMatchClassCount, 0, 1, 6);
    table->setColumnStretch(0, 1);
    column->addLayout(table);

    // The leaks behind the figures, class by class: what the crew looks for on site.
    m_list = new QTreeWidget;
    m_list->setObjectName("comparedLeaks");
    m_list->setAccessibleName(t.compareLeakList());
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // The rows must stay in the order showComparison() adds them, which is what groups them by
    // class.
    m_list->setSortingEnabled(false);
    m_list->setMinimumHeight(160);
    m_list->setHeaderLabels({ t.compareClass(), t.tag(), t.location(), t.compareCostEarlier(), t.compareCostLater() });
    m_list->header()->setStretchLastSection(false);
    // The location column takes the spare width; the other columns are fitted to their contents
    // once the list is filled.
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    column->addWidget(m_list, 1);

    auto* savings = new QHBoxLayout;
    savings->setSpacing(8);
    auto* savingsLabel = new QLabel(t.savingsPerYear() + ":");
    savingsLabel->setToolTip(t.compareFixedHint());
    savings->addWidget(savingsLabel);
    m_savings = bold(new QLabel);
    m_savings->setObjectName("compareSavings");
    m_savings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    savings->addWidget(m_savings);
    savings->addStretch(1);
    column->addLayout(savings);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_mark = new QPushButton(t.markFixedVerified());
    m_mark->setObjectName("markFixedVerified");
    m_mark->setStyleSheet(Theme::accentButtonStyle());
    m_mark->setCursor(Qt::PointingHandCursor);
    // Enter presses the button the keyboard is on, so Tab to it and Enter marks (after a
    // confirmation); from anywhere else Enter closes the dialog.
    connect(m_mark, &QPushButton::clicked, this, &CompareDialog::markFixedVerified);
    buttons->addWidget(m_mark);
    auto* close = new QPushButton(t.close());
    close->setObjectName("closeCompare");
    close->setStyleSheet(Theme::outlineButtonStyle());
    close->setCursor(Qt::PointingHandCursor);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    column->addLayout(buttons);

    // Only a survey of the same customer is a likely guess; another plant's survey is chosen by
    // the user or not at all.
    if (!m_earlier.empty() && sameCustomer(ctx.states, *later, *m_earlier.front())) {
        chooseEarlier(0);
    } else {
        // Index -1 selects nothing, so the placeholder shows. chooseEarlier() ignores the -1 that
        // the menu may signal, hence the direct call to showComparison(), which fills the figures
        // with dashes.
        if (m_choice) {
            m_choice->setPlaceholderText(t.chooseEarlierSurvey());
            m_choice->setCurrentIndex(-1);
        }
        showComparison();
    }
}

// Reached from the menu's signal and from code. An index outside m_earlier, including the -1 of an
// empty selection, leaves the current comparison as it is.
void CompareDialog::chooseEarlier(int index)
{
    if (index < 0 || index >= static_cast<int>(m_earlier.size()))
        return;
    // With the menu at 0, a call with 2 moves the menu, whose signal calls this again with 2; now
    // the indexes agree and that inner call does the comparison. The return keeps the outer call
    // from doing it a second time.
    if (m_choice && m_choice->currentIndex() != index) {
        m_choice->setCurrentIndex(index); // comes back here through the menu's signal
        return;
    }
    m_comparison = compareWithEarlier(m_ctx.states, m_earlier[static_cast<std::size_t>(index)], m_later);
    showComparison();
}

// Rewrites all the variable parts from m_comparison and keeps nothing from the previous showing,
// so it can be called again at any time once the constructor has built the widgets.
void CompareDialog::showComparison()
{
    const auto& earlier = m_comparison.earlier;
    for (int c = 0; c < kMatchClassCount; ++c) {
        const auto matchClass = static_cast<MatchClass>(c);
        const ClassTotals& totals = m_comparison.of(matchClass);
        auto& cells = m_cells[static_cast<std::size_t>(c)];
        if (!earlier) {
            for (QLabel* cell : cells)
                cell->setText(kNone);
            continue;
        }
        // New leaks have no earlier side, so cells 1 and 3 get a dash; fixed leaks have no later
        // side, so cells 2 and 4 do. The other classes fill all five cells.
        const bool before = matchClass != MatchClass::New;
        const bool now = matchClass != MatchClass::Fixed;
        const auto loss
            = [&](double value) { return QString::fromStdString(LeakFormat::loss(value, m_later->flow_unit)); };
        const auto cost = [](double value, const Project& project) {
            return QString::fromStdString(LeakFormat::cost(value, project.currency_unit));
        };
        cells[0]->setText(QString::number(totals.count));
        cells[1]->setText(before ? loss(totals.earlierLoss) : kNone);
        cells[2]->setText(now ? loss(totals.laterLoss) : kNone);
        cells[3]->setText(before ? cost(totals.earlierCost, *earlier) : kNone);
        cells[4]->setText(now ? cost(totals.laterCost, *m_later) : kNone);
    }
    // Cleared before the test, so that no rows from a previous comparison remain when there is no
    // earlier survey.
    m_list->clear();
    if (earlier) {
        const AppLocalizations& t = m_ctx.tr();
        // Grouped by class in the order of the figures, each in the comparison's leak order.
        for (int c = 0; c < kMatchClassCount; ++c) {
            const auto matchClass = static_cast<MatchClass>(c);
            for (const ComparedLeak& leak : m_comparison.leaks) {
                if (leak.matchClass != matchClass)
                    continue;
                // The location comes from this survey where the leak is in it and from the earlier
                // one otherwise, as for a fixed leak. At least one side has to be set, because the
                // pointer is dereferenced below.
                const auto& shown = leak.later ? leak.later : leak.earlier;
                // Passing the tree as parent appends the item and hands it over; clear() deletes
                // it on the next refill.
                auto* item = new QTreeWidgetItem(m_list,
                    { classLabel(matchClass, t), QString::fromStdString(leak.tag),
                        QString::fromStdString(shown->location),
                        leak.earlier ? QString::fromStdString(
                            LeakFormat::cost(leak.earlier->calculate_costs, earlier->currency_unit))
                                     : kNone,
                        leak.later ? QString::fromStdString(
                            LeakFormat::cost(leak.later->calculate_costs, m_later->currency_unit))
                                   : kNone });
                item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
                item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
                // A repair that did not hold stands out.
                if (matchClass == MatchClass::FailedRepair) {
                    QFont font = item->font(0);
                    font.setBold(true);
                    item->setFont(0, font);
                    item->setForeground(0, Theme::error);
                }
            }
        }
        // Done after filling because the widths are measured from the contents. Column 2 is left
        // out, since its stretch mode sets its width.
        for (int k = 0; k < m_list->columnCount(); ++k) {
            if (k != 2)
                m_list->resizeColumnToContents(k);
        }
    }
    // Shown in the earlier survey's currency, the same one as the earlier cost cells.
    m_savings->setText(earlier
            ? QString::fromStdString(LeakFormat::cost(m_comparison.savingsPerYear(), earlier->currency_unit))
            : kNone);
    // The null test comes first, so the leaks to verify are looked up only for a real comparison.
    // The button is off when that lookup finds none.
    m_mark->setEnabled(earlier && !fixedLeaksToVerify(m_ctx.states, m_comparison).empty());
}

// Public, so it can be called without the button and needs its own test for a chosen survey. The
// repaint afterwards asks again which fixed leaks are left to verify and switches the button off
// when there are none.
void CompareDialog::markFixedVerified()
{
    if (!m_comparison.earlier)
        return;
    runMarkFixedVerified(m_ctx.states, m_ctx.dialogs, m_ctx.tr(), m_comparison);
    showComparison();
}
