#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QDialog>

#include "rules/survey_comparison.h"
#include "ui/frame/app_context.h"

class ChoiceBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Compare with…": the project's leaks against those of an earlier survey, matched by tag: how many
// are fixed, recurring, new or untagged, their losses (in this survey's flow unit) and yearly
// costs (each survey in its own currency, side by side, never added), and what the fixed leaks
// save a year. "Mark fixed leaks verified" records the earlier survey's fixed leaks as verified by
// this one. The earlier surveys offered are those of the same customer first.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(AppContext& ctx, const std::shared_ptr<Project>& later, QWidget* parent = nullptr);

    // The earlier surveys in the menu's order.
    const std::vector<std::shared_ptr<Project>>& earlierSurveys() const { return m_earlier; }
    // Compares with the earlier survey at `index` of the menu.
    void chooseEarlier(int index);
    const SurveyComparison& comparison() const { return m_comparison; }
    // "Mark fixed leaks verified".
    void markFixedVerified();

private:
    void showComparison();

    AppContext& m_ctx;
    std::shared_ptr<Project> m_later;
    std::vector<std::shared_ptr<Project>> m_earlier;
    SurveyComparison m_comparison;

    ChoiceBox* m_choice = nullptr;
    // Per class: count, earlier and later loss, earlier and later yearly cost.
    std::array<std::array<QLabel*, 5>, kMatchClassCount> m_cells {};
    QLabel* m_savings = nullptr;
    QTreeWidget* m_list = nullptr; // the leaks of each class
    QPushButton* m_mark = nullptr;
};
