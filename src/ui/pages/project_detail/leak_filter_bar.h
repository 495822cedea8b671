#pragma once

#include <QWidget>

#include "ui/frame/app_context.h"

class ChoiceBox;
class QGridLayout;
class QLabel;
class QLineEdit;
struct ProjectDetailState;

// Above the leak list: a search, a repair status to show and the order, written into the screen's
// state as they change, and how many of the project's leaks the list shows. The list is a view:
// the report and the print selection go on covering every leak, as the count's tool tip says.
class LeakFilterBar : public QWidget {
    Q_OBJECT
public:
    LeakFilterBar(AppContext& ctx, ProjectDetailState& detail, QWidget* parent = nullptr);

    void retranslate();
    void showCount(int shown, int total);

signals:
    void filterChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The search, the status and the order in one, two or three lines.
    void place(int rows);

    AppContext& m_ctx;
    ProjectDetailState& m_detail;
    QGridLayout* m_grid = nullptr;
    int m_rows = 1;
    QLineEdit* m_search = nullptr;
    QLabel* m_statusLabel = nullptr;
    ChoiceBox* m_status = nullptr;
    QLabel* m_sortLabel = nullptr;
    ChoiceBox* m_sort = nullptr;
    QLabel* m_count = nullptr;
    int m_shown = 0;
    int m_total = 0;
};
