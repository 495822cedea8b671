#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "models/leak.h"
#include "models/project.h"
#include "ui/frame/app_context.h"

class LeakPanel;
class ThumbnailCache;
struct ProjectDetailState;

// The leak list: one panel per leak, all of the same height, in the list's order. Only the panels
// in view (and one row around them) exist; scrolling binds them to other leaks, so a project of
// thousands of leaks costs what a few panels cost.
class LeakListView : public QWidget {
    Q_OBJECT
public:
    // Panels side by side down to this width; below it the photos go under the form.
    static constexpr int kWideWidth = 900;

    LeakListView(AppContext& ctx, ProjectDetailState& detail, ThumbnailCache& thumbnails, QScrollArea* scroll,
        QWidget* parent = nullptr);

    // The leaks of this update; panels in view show them at once.
    void setLeaks(const std::vector<std::shared_ptr<Leak>>& leaks, const std::shared_ptr<Project>& project,
        const QString& mediaFolder);
    void retranslate();
    // The control that Tab leaves for the first leak's panel.
    void setTabAnchor(QWidget* before) { m_tabAnchor = before; }
    // Shows the panels the scroll area shows now.
    void updatePanels();

    int rowHeight() const { return m_rowHeight; }
    int count() const { return static_cast<int>(m_leaks.size()); }
    // The panel showing leak `index`, when it is in view.
    LeakPanel* panelAt(int index) const;
    // The y position of leak `index` in this widget.
    int rowTop(int index) const { return index * m_rowHeight; }

signals:
    void printChanged();
    void reportRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LeakPanel* takePanel();
    void placePanels();
    // Hides panels taken out of view and keeps them for reuse.
    void putAway(const std::vector<LeakPanel*>& panels);
    void measure();
    void orderTabs();

    AppContext& m_ctx;
    ProjectDetailState& m_detail;
    ThumbnailCache& m_thumbnails;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_tabAnchor;
    std::vector<std::shared_ptr<Leak>> m_leaks;
    std::shared_ptr<Project> m_project;
    QString m_mediaFolder;
    std::map<int, LeakPanel*> m_shown; // by leak index
    std::vector<LeakPanel*> m_spare;
    std::vector<QWidget*> m_tabOrder; // the controls of the panels in view when the focus chain was last laid
    int m_rowHeight = 1;
    int m_repairRoom = 0; // the height of a repair row with its longest messages
    bool m_wide = true;
    bool m_placing = false;    // in updatePanels
    bool m_placeAgain = false; // updatePanels was called meanwhile
};
