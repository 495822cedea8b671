#pragma once

#include <QPointer>

#include "my_app/page.h"

class ProjectTableModel;
class FrozenColumnTableView;
class QLabel;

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
    // F5: the rows show the state holders' lists again; nothing is read from the database.
    void refresh();

    FrozenColumnTableView* table() const { return m_table; }
    ProjectTableModel* model() const { return m_model; }

protected:
    QWidget* buildContent() override;

private:
    bool m_showLeakHint;
    QPointer<ProjectTableModel> m_model;
    QPointer<FrozenColumnTableView> m_table;
};
