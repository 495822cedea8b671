#pragma once

#include <array>

#include <QWidget>

#include "my_app/app_context.h"

class QLabel;
struct ProjectDetailData;

// "Project Summary": the number of leaks, the loss and cost totals and the project's start and end
// dates, as the screen computed them at its last update. No controls.
class SummaryPanel : public QWidget {
    Q_OBJECT
public:
    explicit SummaryPanel(AppContext& ctx, QWidget* parent = nullptr);
    void showData(const ProjectDetailData& data);
    void retranslate();

private:
    AppContext& m_ctx;
    std::array<QLabel*, 5> m_labels {};
    std::array<QLabel*, 5> m_values {};
};
