#pragma once

// The project screen as the window tests open it: from a row of the project list.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "fixtures.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project/project_table_model.h"
#include "ui/pages/project_detail/leak_list_view.h"
#include "ui/pages/project_detail/leak_panel.h"
#include "ui/pages/project_detail/project_detail_page.h"
#include "ui_support.h"

// The window with project P1 (and `leaks` leaks L1, L2, ...) opened from the list.
struct DetailScreen {
    AppFixture& f;
    ProjectDetailPage* page = nullptr;

    // The screen of a project the test has stored and opened itself.
    explicit DetailScreen(AppFixture& fixture)
        : f(fixture)
    {
    }
    DetailScreen(AppFixture& fixture, int leaks)
        : f(fixture)
    {
        f.states->projectState.createProject(makeProject("P1", "North"));
        for (int i = 1; i <= leaks; ++i) {
            auto leak = makeLeak("L" + std::to_string(i), "P1");
            leak->tag = "T-" + std::to_string(i);
            f.states->leakState.createLeakNoNotify(leak);
        }
        f.states->leakState.notify();
        qobject_cast<MyProjectPage*>(f.top())->openProjectAt(0);
        page = qobject_cast<ProjectDetailPage*>(f.top());
        QTest::qWait(1);
    }

    // Opens the screen of a stored project from its row of the list.
    void open(const std::string& projectId)
    {
        auto* projects = qobject_cast<MyProjectPage*>(f.top());
        for (int row = 0; row < projects->model()->rowCount(); ++row) {
            if (projects->model()->projectAt(row)->id == projectId)
                projects->openProjectAt(row);
        }
        page = qobject_cast<ProjectDetailPage*>(f.top());
        QTest::qWait(1);
    }

    LeakListView* list() const { return page->leakList(); }
    // The panel of leak `index`, scrolled into view first.
    LeakPanel* panel(int index) const
    {
        page->scrollArea()->verticalScrollBar()->setValue(list()->y() + list()->rowTop(index));
        QTest::qWait(1);
        return list()->panelAt(index);
    }
    QString label(QWidget* in, const QString& name) const
    {
        auto* l = in->findChild<QLabel*>(name);
        return l ? l->text() : "<none>";
    }
    void type(QWidget* in, const QString& key, const QString& text) const
    {
        QWidget* editor = in->findChild<QWidget*>("field:" + key);
        editor->setFocus();
        // Typing goes after what is there.
        QTest::keyClick(editor, Qt::Key_End, qobject_cast<QLineEdit*>(editor) ? Qt::NoModifier : Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }
    QString text(QWidget* in, const QString& key) const
    {
        QWidget* editor = in->findChild<QWidget*>("field:" + key);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            return line->text();
        if (auto* multi = qobject_cast<QPlainTextEdit*>(editor))
            return multi->toPlainText();
        return "<none>";
    }
    void click(QWidget* in, const QString& name) const
    {
        QTest::mouseClick(in->findChild<QPushButton*>(name), Qt::LeftButton);
    }
};
