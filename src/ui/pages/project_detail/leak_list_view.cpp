#include "ui/pages/project_detail/leak_list_view.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/frame/theme.h"
#include "ui/pages/project_detail/leak_panel.h"
#include "ui/pages/project_detail/media/thumbnail_cache.h"
#include "ui/pages/project_detail/repair_row.h"

LeakListView::LeakListView(
    AppContext& ctx, ProjectDetailState& detail, ThumbnailCache& thumbnails, QScrollArea* scroll, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_detail(detail)
    , m_thumbnails(thumbnails)
    , m_scroll(scroll)
{
    setObjectName("leakList");
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LeakListView::updatePanels);
    scroll->viewport()->installEventFilter(this);
    connect(&thumbnails, &ThumbnailCache::ready, this, [this](const QString& path, QSize box, bool failed) {
        for (const auto& [index, panel] : m_shown)
            panel->thumbnailReady(path, box, failed);
    });
    measure();
}

LeakPanel* LeakListView::takePanel()
{
    if (!m_spare.empty()) {
        LeakPanel* panel = m_spare.back();
        m_spare.pop_back();
        return panel;
    }
    auto* panel = new LeakPanel(m_ctx, m_detail, m_thumbnails, this);
    panel->setWide(m_wide);
    panel->repairRow()->setReservedHeight(m_repairRoom);
    connect(panel, &LeakPanel::printChanged, this, &LeakListView::printChanged);
    connect(panel, &LeakPanel::reportRequested, this, &LeakListView::reportRequested);
    return panel;
}

void LeakListView::measure()
{
    // Every panel has the height of this one: a panel's content is the same for every leak, and
    // its repair row keeps room for the longest check messages at this width.
    LeakPanel* probe = takePanel();
    probe->setWide(m_wide);
    const int panelWidth = std::max(width(), 320);
    m_repairRoom = probe->repairRow()->heightWithMessages(panelWidth);
    for (const auto& [index, panel] : m_shown)
        panel->repairRow()->setReservedHeight(m_repairRoom);
    for (LeakPanel* panel : m_spare)
        panel->repairRow()->setReservedHeight(m_repairRoom);
    probe->repairRow()->setReservedHeight(m_repairRoom);
    probe->resize(panelWidth, 100);
    probe->layout()->activate();
    m_rowHeight = std::max(1, probe->sizeHint().height() + 1);
    probe->hide();
    m_spare.push_back(probe);
    setFixedHeight(m_rowHeight * count());
}

void LeakListView::setLeaks(const std::vector<std::shared_ptr<Leak>>& leaks, const std::shared_ptr<Project>& project,
    const QString& mediaFolder)
{
    m_leaks = leaks;
    m_project = project;
    m_mediaFolder = mediaFolder;
    setFixedHeight(m_rowHeight * count());
    // Panels in view are bound anew in place (their leak may have changed, moved or gone), so
    // the keyboard focus stays where it was.
    std::vector<LeakPanel*> leaving;
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it->first < count()) {
            it->second->bind(m_leaks[static_cast<std::size_t>(it->first)], m_project, m_mediaFolder);
            ++it;
        } else {
            leaving.push_back(it->second);
            it = m_shown.erase(it);
        }
    }
    putAway(leaving);
    updatePanels();
}

void LeakListView::putAway(const std::vector<LeakPanel*>& panels)
{
    // Hidden only once they are out of the list of panels in view: hiding the panel that holds the
    // keyboard focus moves the focus, which may scroll and so place the panels from inside.
    for (LeakPanel* panel : panels) {
        panel->hide();
        m_spare.push_back(panel);
    }
}

void LeakListView::retranslate()
{
    for (const auto& [index, panel] : m_shown)
        panel->retranslate();
    for (LeakPanel* panel : m_spare)
        panel->retranslate();
    measure();
    for (auto& [index, panel] : m_shown)
        panel->setGeometry(0, rowTop(index), width(), m_rowHeight - 1);
    updatePanels();
}

void LeakListView::updatePanels()
{
    if (!m_scroll || !m_project)
        return;
    // A call from inside (a panel put away moved the focus and scrolled) is made after this one.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    do {
        m_placeAgain = false;
        placePanels();
    } while (m_placeAgain);
    m_placing = false;
}

void LeakListView::placePanels()
{
    QWidget* viewport = m_scroll->viewport();
    const int top = mapFrom(viewport, QPoint(0, 0)).y();
    const int bottom = top + viewport->height();
    const int first = std::max(0, top / m_rowHeight - 1);
    const int last = std::min(count() - 1, bottom / m_rowHeight + 1);

    // Panels that left the view go back to the spares, unless the keyboard focus is in one.
    QWidget* focus = QApplication::focusWidget();
    std::vector<LeakPanel*> leaving;
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        const bool away = it->first < first || it->first > last || it->first >= count();
        if (away && !(focus && it->second->isAncestorOf(focus) && it->first < count())) {
            leaving.push_back(it->second);
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    putAway(leaving);
    // Photos asked for earlier but now out of view are not decoded; those still in view are
    // asked for again.
    m_thumbnails.forgetPending();
    for (int index = first; index <= last; ++index) {
        if (const auto shown = m_shown.find(index); shown != m_shown.end()) {
            shown->second->showPhotos();
            continue;
        }
        LeakPanel* panel = takePanel();
        panel->bind(m_leaks[static_cast<std::size_t>(index)], m_project, m_mediaFolder);
        panel->setGeometry(0, rowTop(index), width(), m_rowHeight - 1);
        panel->show();
        m_shown[index] = panel;
    }
    orderTabs();
}

void LeakListView::orderTabs()
{
    // Tab goes from leak to leak in the list's order, starting at the control before the list. A
    // panel made or reused later sits anywhere in the window's focus chain (a new one at its end,
    // after the frame's controls), so the chain is laid anew whenever the panels in view change.
    // Qt orders only controls that take the focus, not the panels holding them. With one panel
    // beyond the view on either side, the panel that Tab reaches next always exists.
    // A panel's controls change too: its repair row makes its photos' thumbnails when it first
    // shows a leak with some.
    std::vector<QWidget*> order;
    for (const auto& [index, panel] : m_shown) {
        const std::vector<QWidget*> widgets = panel->tabWidgets();
        order.insert(order.end(), widgets.begin(), widgets.end());
    }
    if (order == m_tabOrder)
        return;
    m_tabOrder = order;
    QWidget* previous = m_tabAnchor.data();
    for (QWidget* w : order) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

LeakPanel* LeakListView::panelAt(int index) const
{
    const auto it = m_shown.find(index);
    return it == m_shown.end() ? nullptr : it->second;
}

void LeakListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideWidth;
    if (wide != m_wide) {
        m_wide = wide;
        for (const auto& [index, panel] : m_shown)
            panel->setWide(wide);
        for (LeakPanel* panel : m_spare)
            panel->setWide(wide);
    }
    // The check messages of the repair rows wrap by the width, so the row height follows it.
    if (event->size().width() != event->oldSize().width())
        measure();
    for (const auto& [index, panel] : m_shown)
        panel->setGeometry(0, rowTop(index), width(), m_rowHeight - 1);
    updatePanels();
}

void LeakListView::moveEvent(QMoveEvent* event)
{
    // Content above the list that grows or shrinks (a message shown, say) moves it in the view.
    QWidget::moveEvent(event);
    updatePanels();
}

void LeakListView::paintEvent(QPaintEvent*)
{
    // The line under each leak's panel.
    QPainter painter(this);
    painter.setPen(Theme::separator);
    for (const auto& [index, panel] : m_shown) {
        const int y = rowTop(index) + m_rowHeight - 1;
        painter.drawLine(0, y, width(), y);
    }
}

bool LeakListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        updatePanels();
    return QWidget::eventFilter(watched, event);
}
