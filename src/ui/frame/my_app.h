#pragma once

#include <memory>
#include <optional>

#include <QMainWindow>
#include <QTranslator>

#include "ui/frame/app_context.h"

class WindowFieldServing;
class Navigator;
class Page;
class WidgetDialogs;

// The application root: one window whose content is the screen of the current route. It owns
// the current language's texts and rebuilds every open screen when the language changes.
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    // `dialogs` replaces the window's own dialogs (tests answer them in advance).
    explicit MyApp(AppStates& states, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~MyApp() override;

    // Loads every table into its state holder; a table that cannot be read is reported and the
    // others still load.
    void initState();
    // Opens the start route "/".
    void start();

    // The screen of a route: the route table lookup (path only, exact and case-sensitive).
    Page* pageForRoute(const std::optional<QString>& name);

    Navigator& navigator() const { return *m_navigator; }
    AppContext& context() { return m_ctx; }
    const AppLocalizations& localizations() const { return m_ctx.tr(); }
    const AppLocale& currentLocale() const { return m_locale; }

protected:
    // Every open screen, the top one first, is asked before the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void installToolkitTranslations(const AppLocale& locale);

    AppStates& m_states;
    std::unique_ptr<WidgetDialogs> m_ownDialogs;
    Navigator* m_navigator;
    std::unique_ptr<WindowFieldServing> m_fieldServing;
    AppContext m_ctx;
    AppLocale m_locale;
    QTranslator m_qtTranslator;
    bool m_qtTranslatorInstalled = false;
};
