/*
 * Supplies what screens share: retranslation on a language change, the choice of the first focused
 * control, and a one-time build of the content inside the scaffold. The navigator calls build()
 * first and takeFocus() once the page is in place.
 */
#include "ui/frame/page.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/frame/my_scaffold.h"

Page::Page(AppContext& ctx, QString pageRoute, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_pageRoute(std::move(pageRoute))
{
    setAutoFillBackground(true);
}

void Page::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

ScaffoldPage::ScaffoldPage(AppContext& ctx, QString pageRoute, QString highlightRoute, QWidget* parent)
    : Page(ctx, std::move(pageRoute), parent)
    , m_scaffold(new MyScaffold(ctx, std::move(highlightRoute), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

void Page::takeFocus()
{
    QWidget* area = focusArea();
    // A ScaffoldPage has no content before build(), so there may be nothing to focus.
    if (!area)
        return;
    // Shown again: where the user was (the row a project was opened from).
    if (QWidget* last = focusWidget();
        last && area->isAncestorOf(last) && last->isVisibleTo(this) && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Walks the Tab order from the area until it leaves it or comes round again. isVisibleTo(this)
    // also accepts controls while the window itself is not shown yet.
    for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain()) {
        if (!area->isAncestorOf(w))
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QWidget* ScaffoldPage::focusArea()
{
    return m_scaffold->content();
}

void ScaffoldPage::build()
{
    if (m_built)
        return;
    // A second build would replace the content and lose what the user typed.
    m_built = true;
    m_scaffold->setContent(buildContent());
}

// The empty route makes pop() leave the page state alone when this page is shown again.
TextPage::TextPage(AppContext& ctx, const QString& text, QWidget* parent)
    : Page(ctx, QString(), parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text);
    label->setObjectName("routeText");
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label);
}
