#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "my_app/app_context.h"

class MyScaffold;

// A screen on the navigator's stack. build() makes its content anew from the current texts and
// state holders; what the user typed lives in the page's own members and survives rebuilds.
class Page : public QWidget {
    Q_OBJECT
public:
    Page(AppContext& ctx, QString pageRoute, QWidget* parent = nullptr);

    virtual void build() = 0;
    // The route the page state names while this page is on top ("" when it sets none).
    const QString& pageRoute() const { return m_pageRoute; }
    // Called by the navigator when the pages above this one have been closed.
    virtual void becameTop();

protected:
    // Once a language has been chosen, a screen covered by another route shows only "NO refresh"
    // so that a language change does not rebuild the screens below the top one.
    bool coveredByAnotherRoute(const QStringList& ownRoutes) const;
    static QWidget* noRefreshWidget();

    AppContext& m_ctx;
    bool m_showsNoRefresh = false;

private:
    QString m_pageRoute;
};

// A page inside the navigation frame, with one side-bar entry highlighted.
class ScaffoldPage : public Page {
    Q_OBJECT
public:
    ScaffoldPage(AppContext& ctx, QString pageRoute, QString highlightRoute, QWidget* parent = nullptr);
    void build() final;
    MyScaffold* scaffold() const { return m_scaffold; }

protected:
    virtual QWidget* buildContent() = 0;

private:
    MyScaffold* m_scaffold;
};

// A bare text as the whole window, without frame (unknown routes).
class TextPage : public Page {
    Q_OBJECT
public:
    TextPage(AppContext& ctx, const QString& text, QWidget* parent = nullptr);
    void build() override { }
};
