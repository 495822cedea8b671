/*
 * Keeps the open screens in a list whose last element is the visible one, mirrored in a stacked
 * layout. Both push() and pop() update the list before they emit stackChanged(), so listeners can
 * read pages() at once.
 */
#include "ui/frame/navigator.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include "state/page_state.h"
#include "ui/frame/page.h"

Navigator::Navigator(PageState& pageState, QWidget* parent)
    : QWidget(parent)
    , m_pageState(pageState)
    , m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

Page* Navigator::pushNamed(const std::optional<QString>& name)
{
    // The lookup must have been set and must return a page, as push() uses the result unchecked.
    Page* page = m_lookup(name);
    push(page);
    return page;
}

void Navigator::push(Page* page)
{
    // The page enters the list before the layout shows it, because its scaffold searches the list
    // on being shown.
    page->build();
    m_pages.append(page);
    m_layout->addWidget(page);
    m_layout->setCurrentWidget(page);
    fadeIn(page);
    emit stackChanged();
    page->takeFocus();
}

bool Navigator::pop()
{
    if (!canPop() || !m_pages.last()->confirmLeave())
        return false;
    // Removing a widget from the layout does not delete it; deleteLater() does, once the running
    // handler, often the page's own back button, has returned.
    Page* closing = m_pages.takeLast();
    m_layout->removeWidget(closing);
    closing->hide();
    closing->deleteLater();
    Page* below = m_pages.last();
    m_layout->setCurrentWidget(below);
    // The screen shown again names its route once more.
    if (!below->pageRoute().isEmpty())
        m_pageState.setPage(below->pageRoute());
    below->becameTop();
    emit stackChanged();
    below->takeFocus();
    return true;
}

void Navigator::fadeIn(QWidget* page)
{
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    // The page owns the animation, so closing it during the fade ends both.
    auto* animation = new QPropertyAnimation(effect, "opacity", page);
    animation->setDuration(180);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect renders the page offscreen; drop it once the fade is over.
    connect(animation, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
