/*
 * Builds a read-only grid of captions and figures once, in the constructor, and afterwards only
 * rewrites the texts of those labels. Captions and tooltips come from the translations in
 * retranslate(); figures come from showData(), which formats totals that were computed elsewhere.
 * Both walk the same label arrays by index, so the key, caption and figure arrays must all keep
 * one row order. The constructor calls retranslate() last because it writes to labels that must
 * exist by then, and the figures stay blank until the first showData().
 */
#include "ui/pages/project_detail/summary_panel.h"

#include <QGridLayout>
#include <QLabel>

#include "commands/project_detail.h"
#include "utils/leak_format.h"

namespace {

// The index is the grid row, shared with `labels` in retranslate() and `values` in showData();
// "loss" at index 1 names the label "summary:loss".
const char* const kKeys[] = { "leaks", "loss", "cost", "start", "end" };
// After the statuses' own texts ("summary:status:open", ...).
const char* const kRepairKeys[] = { "openLoss", "openCost", "savings" };
// One entry for each of the kEnergyRows rows. Moving an entry means moving it in `energyLabels`
// and `energyFigures` too, and adjusting kEnergyCostRow and the hint ranges in retranslate().
const char* const kEnergyKeys[] = { "energy", "co2", "energyCost", "openEnergy", "openCo2", "savedEnergy", "savedCo2" };
// Index of "energyCost" in kEnergyKeys, the row showData() hides when there is no price.
constexpr int kEnergyCostRow = 2;

// The label has no parent yet; adding it to the panel's grid gives it one, and with it an owner.
QLabel* valueLabel(const QString& name)
{
    auto* value = new QLabel;
    value->setObjectName(name);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return value;
}

} // namespace

// Rows 0 to 4 hold the survey, row 5 the repair heading, and the repair rows start at 6. With four
// statuses, for example, kRepairRows is 7, so repairs fill rows 6 to 12, the energy heading takes
// row 13 and its figures rows 14 to 20.
SummaryPanel::SummaryPanel(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName("summaryPanel");
    // Labels and values in two columns of equal width, then twice that of empty space.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    for (int row = 0; row < 5; ++row) {
        m_labels[row] = new QLabel;
        m_labels[row]->setObjectName(QString("summaryLabel:") + kKeys[row]);
        m_values[row] = valueLabel(QString("summary:") + kKeys[row]);
        // The caption labels its figure for a screen reader, which otherwise meets a bare "8".
        m_labels[row]->setBuddy(m_values[row]);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(m_values[row], row, 1);
    }

    // The repairs, under a heading of their own so they read apart from the survey's totals.
    m_repairHeading = new QLabel;
    m_repairHeading->setObjectName("summaryLabel:repairs");
    QFont bold = m_repairHeading->font();
    bold.setBold(true);
    m_repairHeading->setFont(bold);
    // Bottom alignment in a row at least 32 pixels high puts the extra space above the heading,
    // away from the rows it introduces.
    grid->addWidget(m_repairHeading, 5, 0, 1, 2, Qt::AlignBottom);
    grid->setRowMinimumHeight(5, 32);
    for (int i = 0; i < kRepairRows; ++i) {
        // Status rows come first, then the three sums: i == kRepairStatusCount reads
        // kRepairKeys[0], "openLoss". The cast needs the RepairStatus values to run from 0 without
        // gaps.
        const QString key = i < kRepairStatusCount ? QString("status:") + repairStatusText(static_cast<RepairStatus>(i))
                                                   : QString(kRepairKeys[i - kRepairStatusCount]);
        m_repairLabels[i] = new QLabel;
        m_repairLabels[i]->setObjectName("summaryLabel:" + key);
        m_repairValues[i] = valueLabel("summary:" + key);
        // The statuses are indented under the heading.
        if (i < kRepairStatusCount)
            m_repairLabels[i]->setContentsMargins(16, 0, 0, 0);
        m_repairLabels[i]->setBuddy(m_repairValues[i]);
        grid->addWidget(m_repairLabels[i], 6 + i, 0);
        grid->addWidget(m_repairValues[i], 6 + i, 1);
    }

    m_energyHeading = new QLabel;
    m_energyHeading->setObjectName("summaryLabel:energyHeading");
    m_energyHeading->setFont(bold);
    // Derived from the row count, so an added status moves the energy block down instead of
    // overlapping it.
    const int energyTop = 6 + kRepairRows;
    grid->addWidget(m_energyHeading, energyTop, 0, 1, 2, Qt::AlignBottom);
    grid->setRowMinimumHeight(energyTop, 32);
    for (int i = 0; i < kEnergyRows; ++i) {
        m_energyLabels[i] = new QLabel;
        m_energyLabels[i]->setObjectName(QString("summaryLabel:") + kEnergyKeys[i]);
        m_energyValues[i] = valueLabel(QString("summary:") + kEnergyKeys[i]);
        m_energyLabels[i]->setBuddy(m_energyValues[i]);
        grid->addWidget(m_energyLabels[i], energyTop + 1 + i, 0);
        grid->addWidget(m_energyValues[i], energyTop + 1 + i, 1);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    retranslate();
}

// Touches captions and tooltips only, so a language change needs no project data and leaves the
// figures standing.
void SummaryPanel::retranslate()
{
    const AppLocalizations& t = m_ctx.tr();
    const QString labels[] = { t.totalNumberOfLeaks(), t.totalEstimateLossesPerYear(), t.totalEstimateCostsPerYear(),
        t.projectStartTime(), t.projectEndTime() };
    for (int row = 0; row < 5; ++row)
        m_labels[row]->setText(labels[row] + ":");

    m_repairHeading->setText(t.leaksByRepairStatus());
    for (int i = 0; i < kRepairStatusCount; ++i)
        m_repairLabels[i]->setText(repairStatusLabel(static_cast<RepairStatus>(i), t) + ":");
    const QString repairLabels[] = { t.openLossesPerYear(), t.openCostsPerYear(), t.savingsPerYear() };
    const QString hints[] = { t.openLeaksHint(), t.openLeaksHint(), t.savingsHint() };
    // These three rows follow the statuses in the arrays, hence the offset. Caption and figure
    // carry the same tooltip, so pointing at either one shows it.
    for (int i = 0; i < 3; ++i) {
        QLabel* label = m_repairLabels[kRepairStatusCount + i];
        label->setText(repairLabels[i] + ":");
        label->setToolTip(hints[i]);
        m_repairValues[kRepairStatusCount + i]->setToolTip(hints[i]);
    }

    m_energyHeading->setText(t.energyHeading());
    const QString energyLabels[] = { t.energyPerYear(), t.co2PerYear(), t.energyCostPerYear(), t.openEnergyPerYear(),
        t.openCo2PerYear(), t.savedEnergyPerYear(), t.savedCo2PerYear() };
    for (int i = 0; i < kEnergyRows; ++i) {
        m_energyLabels[i]->setText(energyLabels[i] + ":");
        // Rows 0 to 2 cover all leaks and get an empty tooltip, rows 3 and 4 the open leaks, rows
        // 5 and 6 the savings. Row 4, "openCo2", thus gets the open-leaks hint.
        const QString hint = i < 3 ? QString() : i < 5 ? t.openLeaksHint() : t.savingsHint();
        m_energyLabels[i]->setToolTip(hint);
        m_energyValues[i]->setToolTip(hint);
    }
}

// `data.project` must not be null, as it is dereferenced unchecked. Its units go to the formatters
// along with the totals.
void SummaryPanel::showData(const ProjectDetailData& data)
{
    const Project& project = *data.project;
    // Same order as kKeys; the start date is taken from create_at and the end date from update_at.
    const std::string values[] = {
        std::to_string(data.summary.total_leak_num),
        LeakFormat::loss(data.summary.total_leak_loss, project.flow_unit),
        LeakFormat::cost(data.summary.total_leak_cost, project.currency_unit),
        LeakFormat::date(project.create_at),
        LeakFormat::date(project.update_at),
    };
    for (int row = 0; row < 5; ++row)
        m_values[row]->setText(QString::fromStdString(values[row]));

    const RepairTotals& repairs = data.repairs;
    // A status with a count of 0 keeps its row and shows "0".
    for (int i = 0; i < kRepairStatusCount; ++i)
        m_repairValues[i]->setText(QString::number(repairs.leaksWith(static_cast<RepairStatus>(i))));
    const std::string figures[] = {
        LeakFormat::loss(repairs.openLoss, project.flow_unit),
        LeakFormat::cost(repairs.openCost, project.currency_unit),
        LeakFormat::cost(repairs.savedCost, project.currency_unit),
    };
    for (int i = 0; i < 3; ++i)
        m_repairValues[kRepairStatusCount + i]->setText(QString::fromStdString(figures[i]));

    const EnergyTotals& energy = data.energyTotals;
    // The optional cost is read only when present; otherwise an empty text holds its place, so the
    // figures after it keep their index.
    const std::string energyFigures[] = {
        kWhText(energy.kWh),
        co2Text(energy.co2Kg),
        energy.energyCost ? LeakFormat::cost(*energy.energyCost, project.currency_unit) : std::string(),
        kWhText(energy.openKWh),
        co2Text(energy.openCo2Kg),
        kWhText(energy.realisedKWh),
        co2Text(energy.realisedCo2Kg),
    };
    for (int i = 0; i < kEnergyRows; ++i)
        m_energyValues[i]->setText(QString::fromStdString(energyFigures[i]));
    // Without a price there is no energy cost; the yearly cost above stays the cost of the leaks.
    m_energyLabels[kEnergyCostRow]->setVisible(energy.energyCost.has_value());
    // Caption and figure are hidden together, which lets the grid close the gap; the next update
    // with a price shows both again.
    m_energyValues[kEnergyCostRow]->setVisible(energy.energyCost.has_value());
}
