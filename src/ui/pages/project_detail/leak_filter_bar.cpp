/*
 * Lets the user search, filter and sort the leak list, writing each change straight into the
 * screen's shared state and then emitting filterChanged(). The bar does no filtering itself: the
 * numbers of leaks come in through showCount(). The shared state is also what the controls are
 * filled from, so a new bar or a change of language shows the filter that is in force. On
 * resizing, the same widgets are moved into one, two or three lines according to the width.
 */
#include "ui/pages/project_detail/leak_filter_bar.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include "commands/project_detail.h"
#include "ui/frame/theme.h"
#include "ui/pages/choice_field.h"

namespace {

// Below this width the menus go under the search field.
constexpr int kOneRowWidth = 820;
// Below this the status and the order each get a line of their own.
constexpr int kTwoRowWidth = 560;

// The position matters: index 0 is the list's own order and index 1 the highest cost first, and
// both the slot and retranslate() rely on it.
const char* const kSortValues[] = { "list", "cost" };
// The status menu's entry for every status; no status has this text.
const char* const kAllStatuses = "all";

} // namespace

LeakFilterBar::LeakFilterBar(AppContext& ctx, ProjectDetailState& detail, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_detail(detail)
{
    setObjectName("leakFilterBar");
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);

    m_search = new QLineEdit;
    m_search->setObjectName("leakSearch");
    m_search->setStyleSheet(Theme::fieldStyle());
    m_search->setClearButtonEnabled(true);
    // Filled before the signal is connected, so restoring the search does not report a change.
    m_search->setText(detail.leakFilter.search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The state is written before the signal goes out, so a slot that reads the filter finds
        // the new value. The two menus keep the same order.
        m_detail.leakFilter.search = text;
        emit filterChanged();
    });

    m_statusLabel = new QLabel;
    m_status = new ChoiceBox;
    m_status->setObjectName("leakStatusFilter");
    m_statusLabel->setBuddy(m_status);
    connect(m_status, &ChoiceBox::chosen, this, [this](const QString& value) {
        // The entry for all statuses matches no status, so the filter's status becomes empty,
        // which retranslate() shows as that entry again.
        m_detail.leakFilter.status = repairStatusOf(value.toStdString());
        emit filterChanged();
    });

    m_sortLabel = new QLabel;
    m_sort = new ChoiceBox;
    m_sort->setObjectName("leakSort");
    m_sortLabel->setBuddy(m_sort);
    connect(m_sort, &ChoiceBox::chosen, this, [this](const QString& value) {
        m_detail.leakFilter.sort = value == kSortValues[1] ? LeakSort::CostHighestFirst : LeakSort::ListOrder;
        emit filterChanged();
    });

    m_count = new QLabel;
    m_count->setObjectName("leaksShown");
    QFont small = m_count->font();
    small.setPixelSize(13);
    m_count->setFont(small);
    QPalette p = m_count->palette();
    p.setColor(QPalette::WindowText, Theme::secondaryText);
    m_count->setPalette(p);

    // As narrow as the narrowest arrangement: the bar picks its arrangement by the width it gets,
    // so the widest one must not hold the page wider than the window.
    setMinimumWidth(240);
    // One line is only the starting point; the first resize event picks the arrangement that fits
    // the real width.
    place(1);
    // Needs all the widgets above, since it fills the menus and sets the texts.
    retranslate();
}

// Moves the existing widgets instead of making new ones, so their contents and connections survive
// a change of arrangement.
void LeakFilterBar::place(int rows)
{
    m_rows = rows;
    for (QWidget* w :
        std::initializer_list<QWidget*> { m_search, m_statusLabel, m_status, m_sortLabel, m_sort, m_count })
        m_grid->removeWidget(w);
    // Each arrangement stretches a different column: 0, 4 or 2. Without the reset, going from two
    // lines to three would leave column 4 stretching beside column 2.
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, 0);
    if (rows == 1) {
        m_grid->addWidget(m_search, 0, 0);
        m_grid->addWidget(m_statusLabel, 0, 1);
        m_grid->addWidget(m_status, 0, 2);
        m_grid->addWidget(m_sortLabel, 0, 3);
        m_grid->addWidget(m_sort, 0, 4);
        m_grid->addWidget(m_count, 1, 0, 1, 5);
        // The search field takes the spare width here.
        m_grid->setColumnStretch(0, 1);
    } else if (rows == 2) {
        m_grid->addWidget(m_search, 0, 0, 1, 5);
        m_grid->addWidget(m_statusLabel, 1, 0);
        m_grid->addWidget(m_status, 1, 1);
        m_grid->addWidget(m_sortLabel, 1, 2);
        m_grid->addWidget(m_sort, 1, 3);
        m_grid->addWidget(m_count, 2, 0, 1, 5);
        // Column 4 holds no menu, so it takes up the spare width and the menus stay together at
        // the left; column 2 does this for three lines.
        m_grid->setColumnStretch(4, 1);
    } else {
        m_grid->addWidget(m_search, 0, 0, 1, 3);
        m_grid->addWidget(m_statusLabel, 1, 0);
        m_grid->addWidget(m_status, 1, 1);
        m_grid->addWidget(m_sortLabel, 2, 0);
        m_grid->addWidget(m_sort, 2, 1);
        m_grid->addWidget(m_count, 3, 0, 1, 3);
        m_grid->setColumnStretch(2, 1);
    }
}

void LeakFilterBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width of 820 gives one line, 819 gives two and 559 gives three.
    const int rows = width() >= kOneRowWidth ? 1 : width() >= kTwoRowWidth ? 2 : 3;
    // The grid is rebuilt only when a limit is crossed, not at each step of a resize.
    if (rows != m_rows)
        place(rows);
}

void LeakFilterBar::retranslate()
{
    const AppLocalizations& t = m_ctx.tr();
    m_search->setPlaceholderText(t.searchLeaks());
    m_search->setAccessibleName(t.searchLeaks());
    m_statusLabel->setText(t.repairStatus() + ":");
    // The menu pairs a translated text with a fixed value, so the stored filter does not depend on
    // the language.
    QList<std::pair<QString, QString>> statuses { { t.allStatuses(), kAllStatuses } };
    for (int s = 0; s < kRepairStatusCount; ++s) {
        const auto status = static_cast<RepairStatus>(s);
        statuses.append({ repairStatusLabel(status, t), QString::fromLatin1(repairStatusText(status)) });
    }
    m_status->setChoices(statuses);
    // The choices have just been replaced, so the current one is set again from the state.
    m_status->setValue(m_detail.leakFilter.status ? repairStatusText(*m_detail.leakFilter.status) : kAllStatuses);
    m_sortLabel->setText(t.sortBy() + ":");
    m_sort->setChoices({ { t.sortListOrder(), kSortValues[0] }, { t.sortCostHighest(), kSortValues[1] } });
    m_sort->setValue(kSortValues[m_detail.leakFilter.sort == LeakSort::CostHighestFirst ? 1 : 0]);
    // Repeats the last numbers, as the count and the tool tips are translated texts too; before
    // the first count both are 0.
    showCount(m_shown, m_total);
}

void LeakFilterBar::showCount(int shown, int total)
{
    // Kept so that retranslate() can build the texts again without asking for the numbers.
    m_shown = shown;
    m_total = total;
    const AppLocalizations& t = m_ctx.tr();
    m_count->setText(t.leaksShown().arg(shown).arg(total));
    const QString view = t.filterIsAView().arg(shown).arg(total);
    for (QWidget* w : std::initializer_list<QWidget*> { m_count, m_search, m_status, m_sort })
        w->setToolTip(view);
}
