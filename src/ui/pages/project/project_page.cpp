/*
 * Builds the project list and runs its commands. buildContent makes the widgets, retranslateUi
 * gives them their texts and column widths, and projectsChanged brings rows, count, empty state
 * and hint into line with the project state. Buttons in the rows and keys on the table end in the
 * same openProjectAt and deleteProjectAt. The states can report a change before the content
 * exists, so the handlers test m_model first.
 */
#include "ui/pages/project/project_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "commands/delete_project.h"
#include "commands/import_project.h"
#include "data/app_data.h"
#include "ui/frame/icons.h"
#include "ui/frame/navigator.h"
#include "ui/frame/theme.h"
#include "ui/pages/project/frozen_column_table_view.h"
#include "ui/pages/project/project_row_delegate.h"
#include "ui/pages/project/project_table_model.h"
#include "ui/pages/routes.h"

namespace {

// The hint on "/Leak" shows this long after every change of the list.
constexpr int kHintMs = 5000;

// Makes the label without text, which retranslateUi sets later. Wrapping is on by default here; a
// caller that wants a single line turns it off.
QLabel* accentLabel(const QString& name, bool bold)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Theme::accent);
    label->setPalette(p);
    return label;
}

// Enter opens the selected row's project and Delete deletes it, so the list works without a mouse.
class RowKeys : public QObject {
public:
    // The parent owns the filter. Given the watched table as parent, it lives as long as that
    // table does.
    RowKeys(QObject* parent, std::function<void()> open, std::function<void()> remove)
        : QObject(parent)
        , m_open(std::move(open))
        , m_remove(std::move(remove))
    {
    }

protected:
    // Returning true ends the event here, so the table does not act on the same key too. Every
    // other key goes on to the table, which keeps the arrows moving the selection.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Key_Return is the main key and Key_Enter the one on the number pad.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_open();
                return true;
            }
            if (key == Qt::Key_Delete) {
                m_remove();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
    std::function<void()> m_remove;
};

} // namespace

MyProjectPage::MyProjectPage(AppContext& ctx, bool showLeakHint)
    : ScaffoldPage(ctx, showLeakHint ? "/Leak" : "/Project", "/Project")
    , m_showLeakHint(showLeakHint)
{
    setObjectName(showLeakHint ? "LeakDetailPage" : "ProjectPage");
    // A change of the project list updates the rows, the count and the hint; a change of the
    // leaks only redraws the counts.
    connect(&ctx.states.projectState, &Notifier::changed, this, &MyProjectPage::projectsChanged);
    // Passing this as the context ends the connection with the page, so the lambda cannot run on a
    // deleted one.
    connect(&ctx.states.leakState, &Notifier::changed, this, [this] {
        if (m_model)
            m_model->leakCountsChanged();
    });
    // Follows the platform's own key for refreshing, which is F5 on Windows. A shortcut reacts
    // throughout the active window, whichever widget in it has the focus.
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, &MyProjectPage::refresh);
}

QWidget* MyProjectPage::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName("projectList");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    m_title = new QLabel;
    m_title->setObjectName("pageTitle");
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    // Where the data lives, not only in the window's title, which a maximised window or a task
    // bar may not show: whose surveys are edited here matters once a team shares a server.
    m_dataLocation = new QLabel;
    m_dataLocation->setObjectName("dataLocation");
    m_dataLocation->setWordWrap(true);
    QFont locationFont = m_dataLocation->font();
    locationFont.setPixelSize(12);
    m_dataLocation->setFont(locationFont);
    QPalette locationPalette = m_dataLocation->palette();
    locationPalette.setColor(QPalette::WindowText, Theme::secondaryText);
    m_dataLocation->setPalette(locationPalette);
    column->addWidget(m_dataLocation);

    // The label and its timer exist only in the "/Leak" form. In the other form both pointers stay
    // null, which is why retranslateUi and showHint test m_hint.
    if (m_showLeakHint) {
        m_hint = accentLabel("leakHint", true);
        column->addWidget(m_hint);
        m_hintTimer = new QTimer(content);
        m_hintTimer->setSingleShot(true);
        connect(m_hintTimer, &QTimer::timeout, m_hint, &QWidget::hide);
    }

    m_import = new QPushButton;
    m_import->setObjectName("importButton");
    m_import->setCursor(Qt::PointingHandCursor);
    m_import->setStyleSheet(Theme::yellowButtonStyle());
    connect(m_import, &QPushButton::clicked, this, &MyProjectPage::importProject);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(m_import);
    importRow->addStretch(1);
    column->addLayout(importRow);

    auto* countRow = new QHBoxLayout;
    m_count = accentLabel("projectCount", false);
    m_count->setWordWrap(false);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    m_refresh = new QToolButton;
    m_refresh->setObjectName("refreshButton");
    m_refresh->setIcon(Icons::icon("refresh", Theme::sideBarText, 18));
    m_refresh->setStyleSheet(Theme::barButtonStyle(16));
    m_refresh->setFixedSize(32, 32);
    // The button can be reached with Tab, but a click on it does not take the focus away from the
    // list.
    m_refresh->setFocusPolicy(Qt::TabFocus);
    m_refresh->setCursor(Qt::PointingHandCursor);
    connect(m_refresh, &QToolButton::clicked, this, &MyProjectPage::refresh);
    countRow->addWidget(m_refresh);
    column->addLayout(countRow);

    // A set m_model also stands for built content: projectsChanged and retranslateUi test it alone
    // and then use the other widgets, all of which are made within this one call.
    m_model = new ProjectTableModel(m_ctx, content);
    m_table = new FrozenColumnTableView;
    m_table->setObjectName("projectTable");
    // The table is the delegate's parent for two reasons: views do not own their delegates, and
    // the delegate reaches the viewport whose cursor it changes through its parent.
    auto* delegate = new ProjectRowDelegate(m_table);
    connect(delegate, &ProjectRowDelegate::openClicked, this, &MyProjectPage::openProjectAt);
    connect(delegate, &ProjectRowDelegate::deleteClicked, this, &MyProjectPage::deleteProjectAt);
    const QString tableStyle = QString("QTableView { background: white; border: none; outline: none; }"
                                       "QHeaderView::section { background: white; border: none;"
                                       " border-bottom: 1px solid %1; padding: 0 11px; font-weight: bold; }")
                                   .arg(Theme::css(Theme::border));
    // Both views get the same settings, since a difference in row height, header height or style
    // would show as a break between the frozen column and the rest.
    for (QTableView* view : { static_cast<QTableView*>(m_table), m_table->frozenView() }) {
        view->setItemDelegate(delegate);
        view->setShowGrid(false);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Without tracking, mouse moves arrive only while a button is held, and the delegate could
        // not light up its buttons under a resting hand.
        view->setMouseTracking(true);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(32);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setFixedHeight(36);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setSectionsClickable(false);
        view->setStyleSheet(tableStyle);
    }
    m_table->setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the table for the next widget instead of walking through the cells.
    m_table->setTabKeyNavigation(false);
    m_table->setFrameShape(QFrame::NoFrame);
    // Comes after the loop, because setting the model makes the frozen view copy the row and
    // header heights of the main table. The selection model used further on also comes into being
    // here.
    m_table->setModel(m_model);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setMinimumHeight(36);
    // The selected row is looked up at each key press, not when the filter is made. With nothing
    // selected it is -1, and the command stops if the model has no project for that row.
    m_table->installEventFilter(new RowKeys(
        m_table, [this] { openProjectAt(selectedRow()); }, [this] { deleteProjectAt(selectedRow()); }));
    // Tabbing into the list lands on the first row in view, so Enter and Delete have one to act
    // on and the list does not jump.
    connect(m_table, &FrozenColumnTableView::focusEntered, this, [this] {
        // An existing selection is left alone. rowAt(0) is the row at the viewport's upper edge:
        // scrolled down by 320 pixels with rows of 32, that is row 10. It gives -1 where there is
        // no row, which max turns into 0.
        if (selectedRow() < 0 && m_model->rowCount() > 0)
            selectRow(std::max(0, m_table->rowAt(0)));
    });
    column->addWidget(m_table, 1);

    m_emptyHint = new QLabel;
    m_emptyHint->setObjectName("emptyListHint");
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setContentsMargins(11, 4, 11, 0);
    QPalette hintPalette = m_emptyHint->palette();
    hintPalette.setColor(QPalette::WindowText, Theme::secondaryText);
    m_emptyHint->setPalette(hintPalette);
    column->addWidget(m_emptyHint);
    // This stretch has to stay the last item of the column, because updateEmptyState finds it as
    // count() - 1.
    column->addStretch(0);

    // These three come last: the texts need every widget, and the empty state needs the table and
    // the stretch in their final places in the column.
    retranslateUi();
    updateEmptyState();
    showHint();
    return content;
}

void MyProjectPage::retranslateUi()
{
    if (!m_model)
        return;
    const AppLocalizations& t = m_ctx.tr();
    m_title->setText(t.project());
    const DBManager& db = m_ctx.states.data.db();
    const QString location = QString::fromStdString(db.location());
    const QString where = db.onServer() ? t.dataOnServer().arg(location) : t.dataOnThisComputer().arg(t.thisComputer());
    // A server's address has no blank to wrap at: it may wrap after each of its parts.
    QString shown = where;
    // U+200B is a space of no width: it cannot be seen but permits a line break, so "a/b:c" may
    // wrap after "a/" and after "b:". The accessible name and the tool tip use the strings without
    // these marks.
    for (const QChar mark : { QChar('/'), QChar('@'), QChar(':') })
        shown.replace(mark, QString(mark) + QChar(0x200B));
    m_dataLocation->setText(shown);
    m_dataLocation->setAccessibleName(where);
    m_dataLocation->setToolTip(t.databaseInUse().arg(location));
    m_dataLocation->setAccessibleDescription(t.databaseInUse().arg(location));
    if (m_hint) {
        m_hint->setText(t.selectProjectHint());
        // Said when the page opens, not only found by reading on.
        setAccessibleDescription(t.selectProjectHint());
    }
    m_import->setText(t.importProject());
    m_count->setText(t.totalProjects() + ": " + QString::number(m_ctx.states.projectState.projectList().size()));
    m_refresh->setToolTip("F5");
    m_refresh->setAccessibleName(t.refreshProjectsName());
    m_table->setAccessibleName(t.projectTableName());
    m_emptyHint->setText(t.emptyProjectListHint().arg(t.importProject()));
    // The cast holds because buildContent gives the table this very kind of delegate; another kind
    // there needs a change here.
    static_cast<ProjectRowDelegate*>(m_table->itemDelegate())->setOpenText(t.openProject());
    m_model->retranslate();
    // The widths are the list's usual ones; a header that needs more (German) widens its column
    // rather than being cut off.
    QFont headerFont = m_table->horizontalHeader()->font();
    // The style sheet draws the headers bold, so they are measured in bold too; plain letters
    // would come out too narrow.
    headerFont.setBold(true);
    const QFontMetrics headerMetrics(headerFont);
    for (int c = 0; c < ProjectTableModel::ColumnCount; ++c) {
        const QString header = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // The 26 pixels hold the style's padding of 11 on either side with 4 to spare. A header
        // text 150 wide asks for 176, so a column usually 170 wide grows to 176, and one of 200
        // stays. A new width of column 0 reaches the frozen view through the header's
        // sectionResized signal.
        m_table->setColumnWidth(
            c, std::max(ProjectTableModel::kWidths[c], headerMetrics.horizontalAdvance(header) + 26));
    }
    // The text on the open buttons lives in the delegate and not in the model, so both views are
    // told to repaint.
    m_table->viewport()->update();
    m_table->frozenView()->viewport()->update();
}

void MyProjectPage::projectsChanged()
{
    if (!m_model)
        return;
    // The model goes first, because updateEmptyState reads its row count.
    m_model->sync();
    m_count->setText(
        m_ctx.tr().totalProjects() + ": " + QString::number(m_ctx.states.projectState.projectList().size()));
    updateEmptyState();
    // Every change of the list shows the hint again for its five seconds.
    showHint();
}

void MyProjectPage::showHint()
{
    if (!m_hint)
        return;
    m_hint->show();
    // Starting a running timer begins its time anew: a change three seconds after the last one
    // hides the hint at eight seconds, not at five.
    m_hintTimer->start(kHintMs);
}

void MyProjectPage::updateEmptyState()
{
    // An empty list is its header and, under it, how to start.
    const bool empty = m_model->rowCount() == 0;
    m_emptyHint->setVisible(empty);
    // The table's parent is the content widget, whose layout is the column made in buildContent.
    // The cast and the stretch calls hold only while the table sits directly in that column.
    auto* column = static_cast<QVBoxLayout*>(m_table->parentWidget()->layout());
    // Table and trailing stretch swap roles. With rows the table takes the spare height; without
    // any, the stretch takes it, so the hint stands right under the header.
    column->setStretchFactor(m_table, empty ? 0 : 1);
    column->setStretch(column->count() - 1, empty ? 1 : 0);
    // An empty table shrinks to its header, 36 + 2 = 38 pixels; QWIDGETSIZE_MAX lifts the limit
    // again. The horizontal bar is turned off along with it, as it would take its room from that
    // small height.
    m_table->setMaximumHeight(empty ? m_table->horizontalHeader()->height() + 2 : QWIDGETSIZE_MAX);
    m_table->setHorizontalScrollBarPolicy(empty ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

int MyProjectPage::selectedRow() const
{
    // Before a model is set there is no selection model to ask. The list allows one selected row
    // at most, so the first is the only one, and -1 means none.
    if (!m_table || !m_table->selectionModel())
        return -1;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MyProjectPage::selectRow(int row)
{
    if (!m_table || row < 0 || row >= m_model->rowCount())
        return;
    // Makes the row current as well as selected, so the arrow keys go on from it. The Rows flag
    // spreads the selection over all columns, which selectedRow depends on: selectedRows counts a
    // row only when it is selected in full.
    const QModelIndex index = m_model->index(row, ProjectTableModel::Name);
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MyProjectPage::importProject()
{
    runImportProject(m_ctx.states, m_ctx.dialogs, m_ctx.tr());
}

void MyProjectPage::deleteProjectAt(int row)
{
    if (!m_model)
        return;
    // Fetched before the command runs, because afterwards the same row number may stand for
    // another project.
    const auto project = m_model->projectAt(row);
    if (!project)
        return;
    // Has to be asked before the deletion, which can take the selection away. Of five rows,
    // deleting row 2 selects the new row 2, and deleting row 4 selects row 3, the last one left. A
    // row that is still there keeps its selection, and nothing is moved.
    const bool wasSelected = selectedRow() == row;
    runDeleteProject(m_ctx.states, m_ctx.dialogs, m_ctx.tr(), project);
    // The row that takes the deleted one's place is selected, so the list stays where it was.
    if (wasSelected && selectedRow() < 0 && m_model && m_model->rowCount() > 0)
        selectRow(std::min(row, m_model->rowCount() - 1));
}

void MyProjectPage::openProjectAt(int row)
{
    if (!m_model)
        return;
    if (auto project = m_model->projectAt(row))
        m_ctx.navigator.push(makeProjectDetailPage(m_ctx, project));
}

void MyProjectPage::refresh()
{
    // No row is touched here; the table is brought up to date in projectsChanged alone. A failed
    // read is only reported.
    if (!m_ctx.states.loadAll())
        m_ctx.sayDataNotRead();
}

Page* makeProjectPage(AppContext& ctx, bool showLeakHint)
{
    return new MyProjectPage(ctx, showLeakHint);
}
