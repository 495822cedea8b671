/*
 * Shows the project list with its import, open, delete and reload actions. The base class's
 * build() calls buildContent(), which makes the title, buttons, model and table anew each time, so
 * no widget inside the content may be relied on across builds. The delegate's signals carry a row
 * number, which the model turns into a project before a command runs or the detail page is pushed.
 * A change of projectState rebuilds everything, while one of leakState goes to the model alone.
 */
#include "pages/project/project_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "commands/delete_project.h"
#include "commands/import_project.h"
#include "my_app/navigator.h"
#include "my_app/theme.h"
#include "my_scaffold/icons.h"
#include "pages/project/frozen_column_table_view.h"
#include "pages/project/project_row_delegate.h"
#include "pages/project/project_table_model.h"
#include "pages/routes.h"

namespace {

QString yellowButtonStyle()
{
    return QStringLiteral("QPushButton { background: #FFE000; color: #222222; border: none; border-radius: 4px;"
                          " padding: 8px 18px; font-weight: bold; }"
                          "QPushButton:hover { background: #F2D500; }"
                          "QPushButton:pressed { background: #E0C600; }");
}

} // namespace

MyProjectPage::MyProjectPage(AppContext& ctx, bool showLeakHint)
    : ScaffoldPage(ctx, showLeakHint ? "/Leak" : "/Project", "/Project")
    , m_showLeakHint(showLeakHint)
{
    // The flag picks the route, this name and whether the hint appears; the list itself is the
    // same.
    setObjectName(showLeakHint ? "LeakDetailPage" : "ProjectPage");
    // A change of the project list rebuilds the whole content (and shows the hint again); a
    // change of the leaks only redraws the counts.
    connect(&ctx.states.projectState, &Notifier::changed, this, [this] { build(); });
    connect(&ctx.states.leakState, &Notifier::changed, this, [this] {
        if (m_model)
            m_model->leakCountsChanged();
    });
    // Belongs to the page and not to the content, so a rebuild adds no second shortcut; two on the
    // same key would be ambiguous and neither would fire activated().
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, &MyProjectPage::refresh);
}

QWidget* MyProjectPage::buildContent()
{
    // Both routes lead to this list, so either counts as its own. With a locale chosen and /Help
    // as the current page, for example, the label is returned and no model or table is made; the
    // flag lets becameTop() build them later.
    if (coveredByAnotherRoute({ "/Project", "/Leak" })) {
        m_showsNoRefresh = true;
        return noRefreshWidget();
    }
    const AppLocalizations& t = m_ctx.tr();
    auto* content = new QWidget;
    content->setObjectName("projectList");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto* title = new QLabel(t.project());
    title->setObjectName("pageTitle");
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    if (m_showLeakHint) {
        // The hint is also the context object of its timer below, so if a rebuild deletes it
        // within the five seconds, the call is dropped and never reaches a deleted label.
        auto* hint = new QLabel(t.selectProjectHint());
        hint->setObjectName("leakHint");
        hint->setWordWrap(true);
        QFont f = hint->font();
        f.setBold(true);
        hint->setFont(f);
        hint->setStyleSheet("color: #00AB84;");
        column->addWidget(hint);
        // Shown for five seconds after every build, so it comes back after each change of the list.
        QTimer::singleShot(5000, hint, [hint] { hint->hide(); });
    }

    auto* import = new QPushButton(t.importProject());
    import->setObjectName("importButton");
    import->setCursor(Qt::PointingHandCursor);
    import->setStyleSheet(yellowButtonStyle());
    connect(import, &QPushButton::clicked, this, &MyProjectPage::importProject);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(import);
    importRow->addStretch(1);
    column->addLayout(importRow);

    auto* countRow = new QHBoxLayout;
    // Read once per build; it stays current because a change of projectState builds the content
    // again.
    auto* count
        = new QLabel(t.totalProjects() + ": " + QString::number(m_ctx.states.projectState.projectList().size()));
    count->setObjectName("projectCount");
    count->setStyleSheet("color: #00AB84;");
    countRow->addWidget(count);
    countRow->addStretch(1);
    auto* refreshButton = new QToolButton;
    refreshButton->setObjectName("refreshButton");
    refreshButton->setIcon(Icons::icon("refresh", Theme::sideBarText, 18));
    refreshButton->setAutoRaise(true);
    refreshButton->setToolTip("F5");
    connect(refreshButton, &QToolButton::clicked, this, &MyProjectPage::refresh);
    countRow->addWidget(refreshButton);
    column->addLayout(countRow);

    // Owned by the content, so the model is deleted together with the table that shows it.
    m_model = new ProjectTableModel(m_ctx, content);
    m_table = new FrozenColumnTableView;
    m_table->setObjectName("projectTable");
    // One delegate serves both views, so its signals are connected once and a click in either view
    // reaches the same slots.
    auto* delegate = new ProjectRowDelegate(m_table);
    delegate->setOpenText(t.openProject());
    connect(delegate, &ProjectRowDelegate::openClicked, this, &MyProjectPage::openProjectAt);
    connect(delegate, &ProjectRowDelegate::deleteClicked, this, &MyProjectPage::deleteProjectAt);
    // The frozen columns are a table view of their own. Row height, header height and style must
    // be the same in both, or their rows would not line up. The cast gives the list a single
    // element type.
    for (QTableView* view : { static_cast<QTableView*>(m_table), m_table->frozenView() }) {
        view->setItemDelegate(delegate);
        view->setShowGrid(false);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Without tracking, a view receives mouse moves only while a button is held down.
        view->setMouseTracking(true);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(32);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setFixedHeight(36);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setSectionsClickable(false);
        view->setStyleSheet("QTableView { background: white; border: none; }"
                            "QHeaderView::section { background: white; border: none;"
                            " border-bottom: 1px solid #BDBDBD; padding: 0 11px; font-weight: bold; }");
    }
    m_table->setFrameShape(QFrame::NoFrame);
    // Must come before the widths are set, since the header has no sections to size until it has a
    // model.
    m_table->setModel(m_model);
    // The widths are the list's usual ones; a header that needs more (German) widens its column
    // rather than being cut off.
    QFont headerFont = m_table->horizontalHeader()->font();
    // The style sheet draws headers in bold, so they are measured in bold; the regular font would
    // give widths that are too small.
    headerFont.setBold(true);
    const QFontMetrics headerMetrics(headerFont);
    for (int c = 0; c < ProjectTableModel::ColumnCount; ++c) {
        const QString header = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The 26 covers the style sheet's padding of 11 px on each side and leaves 4 px over. A
        // header text 100 px wide needs 126, so a usual width of 110 grows to 126 and one of 150
        // stays.
        m_table->setColumnWidth(
            c, std::max(ProjectTableModel::kWidths[c], headerMetrics.horizontalAdvance(header) + 26));
    }
    // Users cannot drag the columns, and the last one is not stretched, so the widths computed
    // above hold.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setMinimumHeight(200);
    // The stretch factor gives the table all the height the rows above it leave.
    column->addWidget(m_table, 1);
    return content;
}

void MyProjectPage::importProject()
{
    runImportProject(m_ctx.states, m_ctx.dialogs, m_ctx.tr());
}

void MyProjectPage::deleteProjectAt(int row)
{
    if (!m_model)
        return;
    // The row is looked up at the time of the click; if the model gives no project for it, nothing
    // runs.
    if (auto project = m_model->projectAt(row))
        runDeleteProject(m_ctx.states, m_ctx.dialogs, m_ctx.tr(), project);
}

void MyProjectPage::openProjectAt(int row)
{
    if (!m_model)
        return;
    // This page stays on the stack under the detail page, and becameTop() runs here once that is
    // closed.
    if (auto project = m_model->projectAt(row))
        m_ctx.navigator.push(makeProjectDetailPage(m_ctx, project));
}

void MyProjectPage::refresh()
{
    if (m_model)
        m_model->reload();
}

Page* makeProjectPage(AppContext& ctx, bool showLeakHint)
{
    return new MyProjectPage(ctx, showLeakHint);
}
