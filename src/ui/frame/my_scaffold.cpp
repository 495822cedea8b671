/*
 * Builds the app bar, side bar and content area, and moves the side bar between two homes as the
 * width crosses kBreakpoint. Wide, it is the first item of the body's row; narrow, it is a child
 * of an overlay spread over the body. The overlay's progress, from 0 (closed) to 1 (open), drives
 * the drawer's position, the dimming and the overlay's visibility, and both drags and animations
 * go through setProgress(). resizeEvent() picks the mode before it sizes the overlay.
 */
#include "ui/frame/my_scaffold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/frame/database_dialog.h"
#include "ui/frame/field_access_dialog.h"
#include "ui/frame/icons.h"
#include "ui/frame/navigator.h"
#include "ui/frame/page.h"
#include "ui/frame/side_bar.h"
#include "ui/frame/theme.h"
#include "utils/assets.h"
#include "utils/log.h"

// The dimmed layer that carries the side bar as a drawer on narrow windows.
class DrawerOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    // Starts hidden and outside any layout: MyScaffold::resizeEvent() gives it the body's
    // rectangle, and setProgress() decides whether it shows.
    explicit DrawerOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName("drawerOverlay");
        hide();
    }

    void setDrawer(QWidget* drawer) { m_drawer = drawer; }
    qreal progress() const { return m_progress; }
    // With a 240-pixel drawer, 0.25 gives x = -180, so its right 60 pixels show. At 0 the overlay
    // hides, which lets clicks reach the content again. Drags that overshoot are clamped.
    void setProgress(qreal p)
    {
        m_progress = std::clamp(p, 0.0, 1.0);
        if (m_drawer) {
            m_drawer->setGeometry(int(-m_drawer->width() * (1.0 - m_progress)), 0, m_drawer->width(), height());
        }
        setVisible(m_progress > 0.0);
        update();
    }
    bool isOpen() const { return isVisible() && m_progress >= 1.0; }

    // Slides on from the current progress, so a released drag continues where the pointer left it.
    // The time shrinks with the distance: 221 ms for the full way, 111 ms from 0.5 to 0.
    void animateTo(qreal target)
    {
        auto* animation = new QPropertyAnimation(this, "progress", this);
        animation->setDuration(int(220 * std::abs(target - m_progress)) + 1);
        animation->setStartValue(m_progress);
        animation->setEndValue(target);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // Opening must show the overlay and lift it above the edge strip. Closing needs no hide
        // here, as setProgress(0) does that on the last step.
        if (target > 0) {
            show();
            raise();
        }
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, int(150 * m_progress)));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressX = event->position().x();
        m_dragged = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Only a move of more than 4 pixels to the left starts a drag, so a slightly shaky tap
        // stays a tap. Moving 60 pixels left on a 240-pixel drawer gives 1 - 60/240 = 0.75.
        const qreal dx = event->position().x() - m_pressX;
        if (dx < -4 && m_drawer) {
            m_dragged = true;
            setProgress(1.0 + dx / m_drawer->width());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A drag settles at the nearer end, with exactly 0.5 opening; a tap closes the drawer only
        // when it lands to the right of it.
        const bool outside = !m_drawer || event->position().x() > m_drawer->geometry().right();
        if (m_dragged)
            animateTo(m_progress < 0.5 ? 0.0 : 1.0);
        else if (outside)
            animateTo(0.0);
    }

private:
    QWidget* m_drawer = nullptr;
    qreal m_progress = 0;
    qreal m_pressX = 0;
    bool m_dragged = false;
};

// A thin strip at the left edge of a narrow window: dragging from it pulls the drawer in.
class EdgeDragArea : public QWidget {
    Q_OBJECT
public:
    EdgeDragArea(DrawerOverlay* overlay, QWidget* parent)
        : QWidget(parent)
        , m_overlay(overlay)
    {
        setObjectName("drawerEdge");
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    // The overlay now covers this strip, yet the strip keeps receiving the moves, because Qt sends
    // them to the pressed widget until the button is released.
    void mousePressEvent(QMouseEvent*) override
    {
        m_overlay->show();
        m_overlay->raise();
    }
    // The strip starts at the body's left edge, so x is the distance pulled. 240 is the width
    // SideBar fixes for itself, and the two must change together.
    void mouseMoveEvent(QMouseEvent* event) override { m_overlay->setProgress(event->position().x() / 240.0); }
    // After a press without movement progress is still 0, and animating to 0 hides the overlay
    // that the press showed.
    void mouseReleaseEvent(QMouseEvent*) override { m_overlay->animateTo(m_overlay->progress() < 0.5 ? 0.0 : 1.0); }

private:
    DrawerOverlay* m_overlay;
};

// Builds the wide arrangement; the first resizeEvent() applies the real mode. retranslate() comes
// last because it writes to widgets from all parts of the frame.
MyScaffold::MyScaffold(AppContext& ctx, QString highlightRoute, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_highlightRoute(std::move(highlightRoute))
{
    setObjectName("scaffold");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar
    auto* appBar = new QWidget;
    appBar->setObjectName("appBar");
    appBar->setFixedHeight(56);
    appBar->setAutoFillBackground(true);
    QPalette barPalette = appBar->palette();
    barPalette.setColor(QPalette::Window, Theme::primary);
    barPalette.setColor(QPalette::WindowText, Theme::onPrimary);
    appBar->setPalette(barPalette);
    auto* bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(4, 0, 0, 0);
    bar->setSpacing(4);

    auto makeToolButton = [](const QString& name, const QString& icon) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setIcon(Icons::icon(icon, Theme::onPrimary));
        b->setIconSize(QSize(24, 24));
        b->setFixedSize(48, 48);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        // Tab focuses the button and a click does not, so openDrawer() can read a focused menu
        // button as keyboard use.
        b->setFocusPolicy(Qt::TabFocus);
        b->setStyleSheet(Theme::barButtonStyle());
        return b;
    };
    m_menuButton = makeToolButton("menuButton", "menu");
    connect(m_menuButton, &QToolButton::clicked, this, &MyScaffold::toggleSideBar);
    bar->addWidget(m_menuButton);

    m_backButton = makeToolButton("backButton", "back");
    m_backButton->hide();
    connect(m_backButton, &QToolButton::clicked, this, [this] { m_ctx.navigator.pop(); });
    bar->addWidget(m_backButton);

    auto* logo = new QLabel;
    logo->setObjectName("logo");
    QPixmap logoPixmap(Assets::path("images/Logo_ARDEO_black.png"));
    const qreal dpr = devicePixelRatioF();
    // Scaled to device pixels, then tagged with the ratio, to stay sharp: at ratio 2 the pixmap
    // has 156 x 42 pixels and still covers 78 x 21.
    logoPixmap = logoPixmap.scaled(QSize(78, 21) * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    logoPixmap.setDevicePixelRatio(dpr);
    logo->setPixmap(logoPixmap);
    logo->setFixedSize(78, 21);
    bar->addSpacing(12);
    bar->addWidget(logo);
    bar->addStretch(1);

    const QString menuStyle
        = QString("QMenu { background: white; padding: 4px 0; border: 1px solid %1; border-radius: 4px; }"
                  "QMenu::item { font-size: 14px; padding: 13px 32px 13px 12px; color: %2; }"
                  "QMenu::item:selected { background: %3; }"
                  "QMenu::icon { padding-left: 12px; }")
              .arg(Theme::css(Theme::border), Theme::css(Theme::text), Theme::css(Theme::sideBarBackground));

    // While the connection to the server is being brought back, the window says so: its lists do
    // not follow the other workstations meanwhile.
    m_reconnecting = new QLabel;
    m_reconnecting->setObjectName("serverReconnecting");
    m_reconnecting->setStyleSheet(QString("QLabel { color: %1; font-size: 13px; font-weight: 600; padding: 0 6px; }"
                                          "QLabel:focus { border: 2px solid %1; border-radius: 4px; }")
                                      .arg(Theme::css(Theme::text)));
    m_reconnecting->setFocusPolicy(Qt::TabFocus);
    // On a narrow window the text takes two lines rather than pushing the buttons out.
    m_reconnecting->setWordWrap(true);
    m_reconnecting->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_reconnecting->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The link may already be down when this screen opens, and the signal reports only later
    // changes.
    m_reconnecting->setVisible(m_ctx.states.serverLink.reconnecting());
    connect(&m_ctx.states.serverLink, &Notifier::changed, m_reconnecting,
        [this] { m_reconnecting->setVisible(m_ctx.states.serverLink.reconnecting()); });
    bar->addWidget(m_reconnecting, 4);

    // Where the data lives: this computer's file or the team's server.
    m_databaseButton = makeToolButton("databaseButton", "database");
    connect(m_databaseButton, &QToolButton::clicked, this, [this] {
        // open() returns at once, so the dialog has to live on the heap and delete itself when
        // closed.
        auto* dialog = new DatabaseDialog(m_ctx, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    bar->addWidget(m_databaseButton);

    // The field page the repair crews open on their phones.
    m_fieldButton = makeToolButton("fieldAccessButton", "phone");
    connect(m_fieldButton, &QToolButton::clicked, this, [this] {
        auto* dialog = new FieldAccessDialog(m_ctx, m_ctx.fieldServing, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    bar->addWidget(m_fieldButton);

    // The unit system of the application: which units the project screens offer.
    m_unitButton = makeToolButton("unitSystemButton", "ruler");
    m_unitMenu = new QMenu(m_unitButton);
    m_unitMenu->setObjectName("unitSystemMenu");
    m_unitMenu->setStyleSheet(menuStyle);
    // The order matters: retranslate() and the aboutToShow handler take action 0 as Metric and
    // action 1 as Imperial.
    for (const char* system : { "Metric", "Imperial" }) {
        QAction* action = m_unitMenu->addAction(QString());
        action->setObjectName(QString("unitSystem:") + system);
        action->setCheckable(true);
        const std::string value = system;
        connect(action, &QAction::triggered, this, [this, value] { chooseUnitSystem(value); });
    }
    // A checkable action flips its own mark when picked, even if the choice is already active or
    // cannot be stored. Reading the state at each opening sets both marks right.
    connect(m_unitMenu, &QMenu::aboutToShow, this, [this] {
        const bool metric = m_ctx.states.unitSystemState.isMetricSystem();
        m_unitMenu->actions()[0]->setChecked(metric);
        m_unitMenu->actions()[1]->setChecked(!metric);
    });
    connect(m_unitButton, &QToolButton::clicked, this, [this] { popUnder(m_unitButton, m_unitMenu); });
    bar->addWidget(m_unitButton);

    m_languageButton = makeToolButton("languageButton", "globe");
    m_languageMenu = new QMenu(m_languageButton);
    m_languageMenu->setObjectName("languageMenu");
    m_languageMenu->setStyleSheet(menuStyle);
    const struct {
        const char* code;
        AppLocale locale;
    } languages[] = { { "en_US", { "en", "US" } }, { "zh_CH", { "zh", "CN" } }, { "de_DE", { "de", "DE" } } };
    // retranslate() assigns the titles by index, so its list must keep this order.
    for (const auto& language : languages) {
        QAction* action = m_languageMenu->addAction(Icons::icon("settings", Theme::sideBarText), QString());
        action->setObjectName(QString("language:") + language.code);
        action->setData(QString(language.code));
        const AppLocale locale = language.locale;
        connect(action, &QAction::triggered, this, [this, locale] { m_ctx.states.localeState.setLocale(locale); });
    }
    connect(m_languageButton, &QToolButton::clicked, this, &MyScaffold::showLanguageMenu);
    bar->addWidget(m_languageButton);
    bar->addSpacing(20);
    column->addWidget(appBar);

    // Body: side bar beside the content, or over it as a drawer.
    m_body = new QWidget;
    m_body->setObjectName("scaffoldBody");
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sideBar = new SideBar(m_highlightRoute);
    // The drawer starts to close whether or not the user then agrees to leave. Unlike pop(),
    // pushNamed() does not ask the top page, so the question is put here.
    connect(m_sideBar, &SideBar::routePicked, this, [this](const QString& route) {
        if (isNarrow())
            closeDrawer();
        // The screen below stays open, but a user who goes elsewhere means to leave it.
        if (Page* top = m_ctx.navigator.top(); top && !top->confirmLeave())
            return;
        m_ctx.navigator.pushNamed(route);
    });
    row->addWidget(m_sideBar);
    m_contentHost = new QWidget;
    m_contentHost->setObjectName("contentHost");
    m_contentHost->setAutoFillBackground(true);
    QPalette white = m_contentHost->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_contentHost->setPalette(white);
    auto* contentLayout = new QVBoxLayout(m_contentHost);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_contentHost, 1);
    column->addWidget(m_body, 1);

    // Both are children of the body but not in its layout, so they float over the content and
    // resizeEvent() sets their geometry.
    m_overlay = new DrawerOverlay(m_body);
    m_edge = new EdgeDragArea(m_overlay, m_body);
    m_edge->hide();

    // Escape closes an open drawer, as a tap on the dimmed content does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isNarrow() && m_overlay->isVisible())
            closeDrawer();
    });

    connect(&m_ctx.navigator, &Navigator::stackChanged, this, &MyScaffold::updateBackButton);
    retranslate();
}

// The old content is hidden at once but deleted only from the event loop, so a handler of its own
// that led here can still finish. Null leaves the area empty.
void MyScaffold::setContent(QWidget* content)
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        m_contentHost->layout()->addWidget(content);
}

void MyScaffold::showLanguageMenu()
{
    popUnder(m_languageButton, m_languageMenu);
}

void MyScaffold::popUnder(QToolButton* button, QMenu* menu)
{
    // Right-aligned under its button, so the menu stays inside the window.
    const QSize size = menu->sizeHint();
    // A 200-pixel menu under a 48-pixel button starts at x = -152 in the button's coordinates,
    // which lines up the right edges.
    menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), button->height())));
}

// Runs from a menu action, and an exception must not travel through Qt's event handling, so a
// failed save is logged and shown here.
void MyScaffold::chooseUnitSystem(const std::string& system)
{
    try {
        m_ctx.states.unitSystemState.saveUnitSystem(system);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        m_ctx.dialogs.message(
            m_ctx.tr().error(), m_ctx.tr().exception() + ": " + QString::fromUtf8(e.what()), { m_ctx.tr().ok() });
    }
}

void MyScaffold::retranslate()
{
    const AppLocalizations& l10n = m_ctx.tr();
    m_sideBar->retranslate(l10n);
    m_languageButton->setToolTip(l10n.languageSettings());
    m_unitButton->setToolTip(l10n.unitSystemSettings());
    m_databaseButton->setToolTip(l10n.databaseSettings());
    m_fieldButton->setToolTip(l10n.phoneAccess());
    m_fieldButton->setAccessibleName(l10n.phoneAccess());
    // Icons alone: a screen reader needs the name (the tool tips are only descriptions).
    m_languageButton->setAccessibleName(l10n.languageSettings());
    m_unitButton->setAccessibleName(l10n.unitSystemSettings());
    m_databaseButton->setAccessibleName(l10n.databaseSettings());
    m_menuButton->setAccessibleName(l10n.menuButtonName());
    m_backButton->setAccessibleName(l10n.backButtonName());
    updateReconnectingLabel();
    m_reconnecting->setToolTip(l10n.serverReconnectingHint());
    m_reconnecting->setAccessibleName(l10n.serverReconnecting());
    m_reconnecting->setAccessibleDescription(l10n.serverReconnectingHint());
    m_unitMenu->actions()[0]->setText(l10n.metricUnits());
    m_unitMenu->actions()[1]->setText(l10n.imperialUnits());
    const QString titles[] = { l10n.english(), l10n.simplifyChinese(), l10n.german() };
    const auto actions = m_languageMenu->actions();
    for (int i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setText(titles[i]);
    m_menuButton->setToolTip(QString());
}

bool MyScaffold::isSideBarShown() const
{
    // A press on the edge strip shows the overlay while progress is still 0, hence the second
    // test.
    if (isNarrow())
        return m_overlay->isVisible() && m_overlay->progress() > 0.0;
    return m_sideBar->isVisible();
}

void MyScaffold::toggleSideBar()
{
    if (isNarrow()) {
        if (m_overlay->isVisible())
            closeDrawer();
        else
            openDrawer();
    } else {
        m_sideBar->setVisible(!m_sideBar->isVisible());
    }
}

void MyScaffold::openDrawer()
{
    if (!isNarrow())
        return;
    m_overlay->animateTo(1.0);
    // Opened from the keyboard, the drawer takes the focus so its entries can be picked.
    if (m_menuButton->hasFocus() && !m_sideBar->entries().isEmpty())
        m_sideBar->entries().first()->setFocus(Qt::TabFocusReason);
}

void MyScaffold::closeDrawer()
{
    if (!isNarrow())
        return;
    // Read before the drawer goes away, since Qt moves the focus on its own once the focused entry
    // is hidden. Focus outside the drawer stays where it is.
    const bool focusInDrawer = m_sideBar->isAncestorOf(QApplication::focusWidget());
    m_overlay->animateTo(0.0);
    if (focusInDrawer)
        m_menuButton->setFocus(Qt::OtherFocusReason);
}

void MyScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kBreakpoint;
    // m_narrow starts empty, so the first resize always applies a mode. Later ones do so only on
    // crossing the limit: 767 is narrow, 768 is wide.
    if (m_narrow != narrow) {
        m_narrow = narrow;
        applyLayoutMode();
    }
    m_overlay->setGeometry(m_body->rect());
    // The progress stays the same, but setting it again stretches the drawer to the overlay's new
    // height.
    m_overlay->setProgress(m_overlay->progress());
    m_edge->setGeometry(0, 0, 16, m_body->height());
}

void MyScaffold::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MyScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // During construction the page was not yet on the navigator's stack, so the button is settled
    // when the screen appears.
    updateBackButton();
}

// A QLabel holds either text or a pixmap, and setting one drops the other, so a mode switch needs
// no clearing. Before the first resize the sentence is used.
void MyScaffold::updateReconnectingLabel()
{
    // A narrow app bar has no room for the sentence: a sign says it, with the same name and hint.
    if (m_narrow.value_or(false)) {
        const int size = 22;
        m_reconnecting->setPixmap(Icons::icon("refresh", Theme::text, size).pixmap(size, size));
    } else {
        m_reconnecting->setText(m_ctx.tr().serverReconnecting());
    }
}

// m_narrow must hold a value here; resizeEvent() sets it just before the call.
void MyScaffold::applyLayoutMode()
{
    updateReconnectingLabel();
    auto* row = static_cast<QHBoxLayout*>(m_body->layout());
    if (*m_narrow) {
        // setParent() hides the side bar, hence the show(). The overlay must know its drawer
        // before setProgress(0), which parks it beyond the left edge. The strip is raised last so
        // that it gets the presses.
        row->removeWidget(m_sideBar);
        m_sideBar->setParent(m_overlay);
        m_sideBar->show();
        m_overlay->setDrawer(m_sideBar);
        m_overlay->setProgress(0.0);
        m_edge->show();
        m_edge->raise();
    } else {
        // The overlay closes while it still has the drawer, then lets go of it. Index 0 puts the
        // side bar left of the content, and show() is needed after the change of parent.
        m_overlay->setProgress(0.0);
        m_overlay->setDrawer(nullptr);
        m_sideBar->setParent(m_body);
        row->insertWidget(0, m_sideBar);
        m_sideBar->show();
        m_edge->hide();
    }
}

// Climbs from the scaffold to the Page around it and looks up that page's place in the stack. The
// bottom page is at 0 and gets no back button; a page that is not on the stack gives -1 and gets
// none either.
void MyScaffold::updateBackButton()
{
    const auto& pages = m_ctx.navigator.pages();
    QWidget* page = parentWidget();
    while (page && !qobject_cast<Page*>(page))
        page = page->parentWidget();
    const int index = pages.indexOf(static_cast<Page*>(page));
    m_backButton->setVisible(index > 0);
    m_backButton->setToolTip(QString());
}

#include "my_scaffold.moc"
