/*
 * Shows five project figures as rows of a label and a value. The constructor makes the labels and
 * fills in their captions, retranslate() sets the captions again after a language change, and
 * showData() writes the values. The two are independent, so a new language leaves the values as
 * they are until data is shown again.
 */
#include "pages/project_detail/summary_panel.h"

#include <QGridLayout>
#include <QLabel>

#include "commands/project_detail.h"
#include "utils/leak_format.h"

namespace {

// Row order for the whole panel: the captions in retranslate() and the values in showData() must
// list the same five things in this order. The keys only form object names, such as
// "summary:loss".
const char* const kKeys[] = { "leaks", "loss", "cost", "start", "end" };

} // namespace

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
        m_values[row] = new QLabel;
        m_values[row]->setObjectName(QString("summary:") + kKeys[row]);
        // Lets the user select and copy a figure with the mouse.
        m_values[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(m_values[row], row, 1);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);
    retranslate();
}

void SummaryPanel::retranslate()
{
    const AppLocalizations& t = m_ctx.tr();
    const QString labels[] = { t.totalNumberOfLeaks(), t.totalEstimateLossesPerYear(), t.totalEstimateCostsPerYear(),
        t.projectStartTime(), t.projectEndTime() };
    for (int row = 0; row < 5; ++row)
        m_labels[row]->setText(labels[row] + ":");
}

void SummaryPanel::showData(const ProjectDetailData& data)
{
    // Must not be null. The project supplies the units and dates, the summary the totals.
    const Project& project = *data.project;
    const std::string values[] = {
        std::to_string(data.summary.total_leak_num),
        LeakFormat::loss(data.summary.total_leak_loss, project.flow_unit),
        LeakFormat::cost(data.summary.total_leak_cost, project.currency_unit),
        LeakFormat::date(project.create_at),
        LeakFormat::date(project.update_at),
    };
    for (int row = 0; row < 5; ++row)
        m_values[row]->setText(QString::fromStdString(values[row]));
}
