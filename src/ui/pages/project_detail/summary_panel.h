#pragma once

#include <array>

#include <QWidget>

#include "models/leak_repair.h"
#include "ui/frame/app_context.h"

class QLabel;
struct ProjectDetailData;

// "Project Summary": the number of leaks, the loss and cost totals and the project's start and end
// dates, then the leaks by repair status, the losses and costs of the open leaks and the savings of
// the fixed ones, then the energy and CO2 of the leaks, as the screen computed them at its last update. No controls.
class SummaryPanel : public QWidget {
    Q_OBJECT
public:
    explicit SummaryPanel(AppContext& ctx, QWidget* parent = nullptr);
    void showData(const ProjectDetailData& data);
    void retranslate();

private:
    // The rows under the survey's own five: a heading, one row per status, the open losses and
    // costs and the savings.
    static constexpr int kRepairRows = kRepairStatusCount + 3;

    AppContext& m_ctx;
    std::array<QLabel*, 5> m_labels {};
    std::array<QLabel*, 5> m_values {};
    QLabel* m_repairHeading = nullptr;
    std::array<QLabel*, kRepairRows> m_repairLabels {};
    std::array<QLabel*, kRepairRows> m_repairValues {};
    // Energy and CO2 of all leaks, the energy cost (only with a price), then of the open leaks and
    // of the fixed ones.
    static constexpr int kEnergyRows = 7;
    QLabel* m_energyHeading = nullptr;
    std::array<QLabel*, kEnergyRows> m_energyLabels {};
    std::array<QLabel*, kEnergyRows> m_energyValues {};
};
