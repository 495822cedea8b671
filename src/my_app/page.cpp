/*
 * Holds the base of the navigator's screens and two kinds built on it. ScaffoldPage keeps one
 * frame for its whole life and replaces only the content inside it, while TextPage sets its label
 * once in the constructor.
 */
#include "my_app/page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "my_scaffold/my_scaffold.h"

Page::Page(AppContext& ctx, QString pageRoute, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_pageRoute(std::move(pageRoute))
{
    setAutoFillBackground(true);
}

void Page::becameTop()
{
    // Only a page that was showing the short label needs building; the others keep their content.
    if (m_showsNoRefresh)
        build();
}

bool Page::coveredByAnotherRoute(const QStringList& ownRoutes) const
{
    // Until a locale is set this is false, so even a covered page builds in full.
    return m_ctx.states.localeState.locale().has_value() && !ownRoutes.contains(m_ctx.states.pageState.page());
}

QWidget* Page::noRefreshWidget()
{
    auto* label = new QLabel("NO refresh");
    label->setObjectName("noRefresh");
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(10, 10, 10, 10);
    return label;
}

ScaffoldPage::ScaffoldPage(AppContext& ctx, QString pageRoute, QString highlightRoute, QWidget* parent)
    : Page(ctx, std::move(pageRoute), parent)
    , m_scaffold(new MyScaffold(ctx, std::move(highlightRoute), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

void ScaffoldPage::build()
{
    // Cleared before buildContent(), which may set it again; clearing it afterwards would lose
    // that mark, and becameTop() would not rebuild.
    m_showsNoRefresh = false;
    m_scaffold->retranslate();
    m_scaffold->setContent(buildContent());
}

TextPage::TextPage(AppContext& ctx, const QString& text, QWidget* parent)
    : Page(ctx, QString(), parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text);
    label->setObjectName("routeText");
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label);
}
