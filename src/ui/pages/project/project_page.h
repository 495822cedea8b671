#pragma once

#include <QPointer>

#include "ui/frame/page.h"

class ProjectTableModel;
class FrozenColumnTableView;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

// The project list: every stored project with its leak count and dates, the import, and per row
// "Open Project" and delete. Opened as "/" and "/Project" (ProjectPage) and as "/Leak"
// (LeakDetailPage: the same list with a hint to pick a project).
class MyProjectPage : public ScaffoldPage {
    Q_OBJECT
public:
    MyProjectPage(AppContext& ctx, bool showLeakHint);

    bool showLeakHint() const { return m_showLeakHint; }
    // The commands of the screen, as its buttons run them.
    void importProject();
    void deleteProjectAt(int row);
    void openProjectAt(int row);
    // F5 and the refresh button: every table is read again from the database, so projects that
    // another program (`quor import`) stored meanwhile show up.
    void refresh();

    FrozenColumnTableView* table() const { return m_table; }
    ProjectTableModel* model() const { return m_model; }

protected:
    QWidget* buildContent() override;
    void retranslateUi() override;

private:
    // The project list changed: rows, count, the empty-list line and the hint follow.
    void projectsChanged();
    void showHint();
    void updateEmptyState();
    int selectedRow() const;
    void selectRow(int row);

    bool m_showLeakHint;
    ProjectTableModel* m_model = nullptr;
    FrozenColumnTableView* m_table = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_dataLocation = nullptr;
    QLabel* m_hint = nullptr;
    QTimer* m_hintTimer = nullptr;
    QPushButton* m_import = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_refresh = nullptr;
    QLabel* m_emptyHint = nullptr;
};
