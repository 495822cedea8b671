/*
 * Sets up the main window: it fills the context that pages work with, hosts the navigator, turns
 * route names into pages and applies the language. The constructor ends with build(), which
 * supplies the texts the context starts without, so no page may be made before it. initState()
 * then loads the data and start() opens the first page, in that order, because start() reports the
 * load error. A later change of locale runs build() again and reaches the open screens as an
 * event.
 */
#include "ui/frame/my_app.h"

#include "ui/frame/window_field_serving.h"

#include "state/server_watch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QShortcut>
#include <QUrl>

#include "ui/frame/navigator.h"
#include "ui/frame/page.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/routes.h"
#include "utils/log.h"

namespace {

// Dialogs passed in stay the caller's; otherwise the window makes and owns a set. `own` is filled
// while m_ctx is being initialised, so m_ownDialogs must be declared before m_ctx, or its own
// initialisation would come later and drop the object.
Dialogs& chooseDialogs(Dialogs* given, std::unique_ptr<WidgetDialogs>& own)
{
    if (given)
        return *given;
    own = std::make_unique<WidgetDialogs>();
    return *own;
}

} // namespace

MyApp::MyApp(AppStates& states, Dialogs* dialogs, QWidget* parent)
    : QMainWindow(parent)
    , m_states(states)
    , m_navigator(new Navigator(states.pageState))
    , m_fieldServing(std::make_unique<WindowFieldServing>(states))
    , m_ctx { states, chooseDialogs(dialogs, m_ownDialogs), *m_navigator, nullptr, m_fieldServing.get() }
{
    setObjectName("myApp");
    // Data on a server is named in the title, so that a workstation shows whose surveys it edits;
    // the local file is the usual case and keeps the plain title.
    const DBManager& db = states.data.db();
    setWindowTitle(db.onServer() ? "QUOR – " + QString::fromStdString(db.location()) : QString("QUOR"));
    setMinimumSize(360, 400);
    if (m_ownDialogs)
        m_ownDialogs->setWindow(this);
    setCentralWidget(m_navigator);
    m_navigator->setRouteLookup([this](const std::optional<QString>& name) { return pageForRoute(name); });

    auto* back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, m_navigator, &Navigator::pop);

    connect(&m_states.localeState, &Notifier::changed, this, &MyApp::build);
    build();
}

MyApp::~MyApp()
{
    if (m_qtTranslatorInstalled)
        QCoreApplication::removeTranslator(&m_qtTranslator);
}

void MyApp::initState()
{
    m_states.loadAll();
    // Other workstations' changes to the same server reach the lists while the window is open.
    (new ServerWatch(m_states, this))->start();
}

void MyApp::start()
{
    m_navigator->pushNamed(QStringLiteral("/"));
    // An empty list must not pass for a database without projects.
    if (!m_states.loadError().empty())
        m_ctx.sayDataNotRead();
}

void MyApp::build()
{
    const QList<AppLocale> preferred = systemPreferredLocales();
    {
        // The resolution below decides; this only reports what it decides between.
        QStringList pref;
        for (const AppLocale& l : preferred)
            pref << l.toString();
        QStringList supported;
        for (const AppLocale& l : supportedLocales())
            supported << l.toString();
        Log::line("preferred locales: " + pref.join(", ") + "; supported locales: " + supported.join(", "));
    }
    m_locale = resolveLocale(m_states.localeState.locale(), preferred);
    // The delegate is a temporary, so the texts must live on elsewhere for this pointer to stay
    // valid. It is set before the event below, since retranslating through the context needs the
    // new texts.
    m_ctx.l10n = &AppLocalizationsDelegate().load(m_locale);
    installToolkitTranslations(m_locale);
    setLocale(QLocale(m_locale.toString()));

    // Every open screen, the covered ones too, retranslates its widgets in place.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(this, &languageChange);
}

void MyApp::closeEvent(QCloseEvent* event)
{
    const QList<Page*> pages = m_navigator->pages();
    // Goes from the last page to the first and stops at the first refusal: of three pages, if the
    // second refuses, the first is not asked and the window stays open.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        if (!(*page)->confirmLeave()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void MyApp::installToolkitTranslations(const AppLocale& locale)
{
    // One translator object serves all languages, so the old one is taken out before another file
    // is loaded. A language without a file here ends with none installed.
    if (m_qtTranslatorInstalled) {
        QCoreApplication::removeTranslator(&m_qtTranslator);
        m_qtTranslatorInstalled = false;
    }
    QString file;
    if (locale.languageCode == "de")
        file = "qtbase_de";
    else if (locale.languageCode == "zh")
        file = "qtbase_zh_CN";
    if (file.isEmpty())
        return;
    // The flag is set only when both loading and installing succeed, so it tells whether there is
    // something to remove.
    if (m_qtTranslator.load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_qtTranslatorInstalled = QCoreApplication::installTranslator(&m_qtTranslator);
}

Page* MyApp::pageForRoute(const std::optional<QString>& name)
{
    if (!name)
        return new TextPage(m_ctx, "name == null , No route");
    // Only the path counts: a query or fragment is ignored.
    const QString path = QUrl(*name).path();
    struct Route {
        const char* path;
        const char* page;
        std::function<Page*()> make;
    };
    // "/" is another name for the project page and is recorded as "/Project". "/Leak" opens the
    // same kind of page with the flag set.
    const Route table[] = {
        { "/", "/Project", [this] { return makeProjectPage(m_ctx, false); } },
        { "/Project", "/Project", [this] { return makeProjectPage(m_ctx, false); } },
        { "/Leak", "/Leak", [this] { return makeProjectPage(m_ctx, true); } },
        { "/ServiceCompany", "/ServiceCompany", [this] { return makeServiceCompanyPage(m_ctx); } },
        { "/Help", "/Help", [this] { return makeHelpPage(m_ctx); } },
    };
    for (const Route& route : table) {
        if (path == route.path) {
            // Recorded before the page is made, so code that runs while it is built already finds
            // the new name.
            m_states.pageState.setPage(route.page);
            return route.make();
        }
    }
    return new TextPage(m_ctx, "no match route , No route");
}
