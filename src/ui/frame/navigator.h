#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QStackedLayout>
#include <QWidget>

class Page;
class PageState;

// The stack of screens. Named routes open on top of the current screen with a fade; going back
// closes the top screen and shows the one below, which becomes the page state's route again.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteLookup = std::function<Page*(const std::optional<QString>& name)>;

    Navigator(PageState& pageState, QWidget* parent = nullptr);
    void setRouteLookup(RouteLookup lookup) { m_lookup = std::move(lookup); }

    // Opens the screen of a named route on top (the lookup computes it once).
    Page* pushNamed(const std::optional<QString>& name);
    // Opens a screen that has no route name (e.g. one project's detail screen).
    void push(Page* page);
    // Closes the top screen once it agrees to be left; false when it is the only one or stays.
    bool pop();

    bool canPop() const { return m_pages.size() > 1; }
    Page* top() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }
    const QList<Page*>& pages() const { return m_pages; }

signals:
    void stackChanged();

private:
    void fadeIn(QWidget* page);

    PageState& m_pageState;
    QStackedLayout* m_layout;
    QList<Page*> m_pages;
    RouteLookup m_lookup;
};
