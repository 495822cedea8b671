#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "ui/frame/app_context.h"

class QLabel;
class QMenu;
class QToolButton;
class SideBar;
class DrawerOverlay;
class EdgeDragArea;

// The frame around every routed screen: the app bar (menu button, back button, logo, language
// menu) and the side bar beside the content. Below 768 pixels of width the side bar is a drawer
// that slides in over the dimmed content; from 768 up it sits beside the content and the menu
// button folds it away and back.
class MyScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBreakpoint = 768;

    MyScaffold(AppContext& ctx, QString highlightRoute, QWidget* parent = nullptr);

    // Shows `content` (taking it over) in place of the previous one.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    bool isNarrow() const { return m_narrow.value_or(width() < kBreakpoint); }
    // Whether the side bar can be seen: beside the content, or as an open drawer.
    bool isSideBarShown() const;
    void toggleSideBar();
    void openDrawer();
    void closeDrawer();
    void showLanguageMenu();

    SideBar* sideBar() const { return m_sideBar; }
    QMenu* languageMenu() const { return m_languageMenu; }
    QMenu* unitSystemMenu() const { return m_unitMenu; }
    // Stores the application's unit system ("Metric" or "Imperial"); a failure is shown.
    void chooseUnitSystem(const std::string& system);
    const QString& highlightRoute() const { return m_highlightRoute; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Texts of the frame in the current language.
    void retranslate();
    void applyLayoutMode();
    void updateReconnectingLabel();
    void popUnder(QToolButton* button, QMenu* menu);
    void updateBackButton();

    AppContext& m_ctx;
    QString m_highlightRoute;
    std::optional<bool> m_narrow;
    QWidget* m_body;
    QWidget* m_contentHost;
    QPointer<QWidget> m_content;
    SideBar* m_sideBar;
    DrawerOverlay* m_overlay;
    EdgeDragArea* m_edge;
    QToolButton* m_menuButton;
    QToolButton* m_backButton;
    QToolButton* m_languageButton;
    QMenu* m_languageMenu;
    QToolButton* m_unitButton;
    QToolButton* m_databaseButton;
    QToolButton* m_fieldButton;
    QLabel* m_reconnecting;
    QMenu* m_unitMenu;
};
