/*
 * Draws the column of route entries and turns a choice into routePicked(), which the scaffold acts
 * on. Mouse, keyboard and screen reader all end in SideBarEntry::pick(), and SideBar drops the
 * signal when the entry is the highlighted one. Titles are empty until retranslate() fills them.
 */
#include "ui/frame/side_bar.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "ui/frame/icons.h"
#include "ui/frame/theme.h"

namespace {

// A screen reader meets the entries as the tabs of the window's pages: named by their titles, the
// current page's selected, each pressed as with Enter.
class SideBarEntryAccessible : public QAccessibleWidget {
public:
    explicit SideBarEntryAccessible(SideBarEntry* entry)
        : QAccessibleWidget(entry, QAccessible::PageTab)
    {
    }

    // The name is read from the label at each request, so it follows the language; other kinds of
    // text come from the base class.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return entry()->title();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = entry()->isHighlighted();
        return s;
    }
    // Offers the press action alone, and doAction() ignores any other name.
    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            entry()->pick();
    }

private:
    // The cast holds because sideBarAccessible() creates this interface for SideBarEntry objects
    // only.
    SideBarEntry* entry() const { return static_cast<SideBarEntry*>(widget()); }
};

// Qt offers the factory objects of all classes. Returning null for the others lets Qt go on to its
// own interfaces for them.
QAccessibleInterface* sideBarAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("SideBarEntry") && object && object->isWidgetType())
        return new SideBarEntryAccessible(static_cast<SideBarEntry*>(object));
    return nullptr;
}

} // namespace

SideBarEntry::SideBarEntry(QString route, const QString& iconName, bool highlighted, QWidget* parent)
    : QWidget(parent)
    , m_route(std::move(route))
    , m_highlighted(highlighted)
    , m_icon(new QLabel)
    , m_title(new QLabel)
{
    // A function-local static runs its initializer once per process, so the factory is installed
    // with the first entry and not again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(sideBarAccessible);
        return true;
    }();
    Q_UNUSED(factory);
    setObjectName("sideBar:" + m_route);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setFixedHeight(48);
    setCursor(highlighted ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Reachable with Tab and picked with Enter or Space, like a button.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(24);
    const QColor color = highlighted ? Qt::white : Theme::sideBarText;
    // The icon is coloured once, here; applyColors() changes only the background and the title.
    m_icon->setPixmap(Icons::icon(iconName, color).pixmap(24, 24));
    m_icon->setFixedSize(24, 24);
    QFont f = m_title->font();
    f.setPixelSize(13);
    m_title->setFont(f);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    applyColors(false);
}

void SideBarEntry::setTitle(const QString& title)
{
    m_title->setText(title);
    // Sent after the label has changed, because a screen reader answers by asking for the name
    // again.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

QString SideBarEntry::title() const
{
    return m_title->text();
}

// Hover darkens only entries that can be picked. darker(106) divides the brightness by 1.06, so a
// value of 212 becomes 200.
void SideBarEntry::applyColors(bool hover)
{
    QPalette p = palette();
    QColor background = m_highlighted ? Theme::accent : Theme::sideBarBackground;
    if (hover && !m_highlighted)
        background = background.darker(106);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, m_highlighted ? QColor(Qt::white) : Theme::sideBarText);
    setPalette(p);
    m_title->setPalette(p);
}

void SideBarEntry::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt delivers the release to the widget that was pressed, even if the pointer has left it. The
    // rectangle test lets the user slide off the entry to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        pick();
}

void SideBarEntry::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        pick();
        return;
    default:
        // The base class ignores keys it does not use, so they travel on to the parent widgets.
        QWidget::keyPressEvent(event);
    }
}

void SideBarEntry::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QPen pen(m_highlighted ? QColor(Qt::white) : Theme::focus, 2);
    painter.setPen(pen);
    // The 2-pixel pen is centred on a rectangle inset by 2, so the ring covers the pixels from 1
    // to 3 inside the edge and is not clipped.
    painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
}

void SideBarEntry::enterEvent(QEnterEvent*)
{
    applyColors(true);
}

void SideBarEntry::leaveEvent(QEvent*)
{
    applyColors(false);
}

SideBar::SideBar(const QString& highlightRoute, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("sideBar");
    // The edge strip in the scaffold divides by this same width when it pulls the drawer in.
    setFixedWidth(240);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::sideBarBackground);
    setPalette(p);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const struct {
        const char* route;
        const char* icon;
    } entries[]
        = { { "/Project", "briefcase" }, { "/Leak", "leak" }, { "/ServiceCompany", "domain" }, { "/Help", "help" } };
    // At most one entry matches the highlight route: with "/Leak" the second is highlighted and
    // the other three can be picked. A route outside the table highlights none.
    for (const auto& e : entries) {
        auto* entry = new SideBarEntry(e.route, e.icon, highlightRoute == e.route);
        connect(entry, &SideBarEntry::picked, this, [this, entry](const QString& route) {
            // The highlighted entry is the screen already shown: picking it does nothing.
            if (!entry->isHighlighted())
                emit routePicked(route);
        });
        m_entries << entry;
        column->addWidget(entry);
        auto* line = new QWidget;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette lp = line->palette();
        lp.setColor(QPalette::Window, Theme::separator);
        line->setPalette(lp);
        column->addWidget(line);
    }
    column->addStretch(1);
}

void SideBar::retranslate(const AppLocalizations& l10n)
{
    // Titles pair with the entries by index, and the loop runs over the entries without checking
    // this array. A new entry in the constructor therefore needs its title here, at the same
    // position.
    const QString titles[] = { l10n.project(), l10n.leakDetail(), l10n.serviceCompany(), l10n.help() };
    for (int i = 0; i < m_entries.size(); ++i)
        m_entries[i]->setTitle(titles[i]);
}
