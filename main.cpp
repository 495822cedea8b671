#include <iostream>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStringList>

#include "cli/cli.h"
#include "data/app_data.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "ui/frame/my_app.h"
#include "ui/frame/theme.h"
#include "utils/assets.h"

int main(int argc, char** argv)
{
    const QStringList args = decodeArguments(argc, argv);
    QStringList rest = args;
    GlobalOptions options;
    if (!takeGlobalOptions(rest, options))
        return runCommandLine(args);
    if (!rest.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runCommandLine(args);
    }

    // Without a display Qt would abort with its list of platform plugins; say what is wrong and
    // what works instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::cerr << "quor: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set); the commands run without one: quor --help"
                  << std::endl;
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("QUOR");
    // The menu entry's name (packaging/example.quor.quor.desktop, also the AppStream id), so a
    // desktop groups the window under the installed entry and icon.
    QGuiApplication::setDesktopFileName("example.quor.quor");
    QApplication::setWindowIcon(QIcon(Assets::path("images/quor.svg")));
    Theme::registerFonts();
    Theme::apply(app);
    // A data folder named in bytes that are not UTF-8 and cannot be reached is taken by its text,
    // as the command line would refuse it; the window then says what it cannot open.
    AppData data(pathArgument(options.dataDir).value_or(options.dataDir), options.database);
    qint64 holder = 0;
    if (!data.claim(&holder)) {
        const AppLocalizations& t = lookupAppLocalizations(resolveLocale(std::nullopt, systemPreferredLocales()));
        QMessageBox::warning(
            nullptr, t.alreadyRunningTitle(), t.alreadyRunning().arg(data.storage().appPath()).arg(holder));
        return 1;
    }
    AppStates states(data);
    MyApp window(states);
    window.resize(1280, 800);
    window.show();
    window.initState();
    window.start();
    return app.exec();
}
