#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "my_app/widget_dialogs.h"
#include "shots.h"
#include "ui_support.h"

// The window's own dialogs over the project list; they are windows of their own, so run this on
// a display (QT_QPA_PLATFORM=xcb under Xvfb).
static RegisterShots dialogs("dialogs", [](const QString& out) {
    for (const QString lang : { "en_US", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        const AppLocalizations& t = f.app->localizations();
        WidgetDialogs dialogs(f.app.get());
        auto grabScreen = [&](const QString& name) {
            QTest::qWait(300);
            QGuiApplication::primaryScreen()
                ->grabWindow(0)
                .copy(QRect(QPoint(0, 0), f.app->frameSize()))
                .save(QString("%1/dialog_%2_%3.png").arg(out, name, lang));
        };
        dialogs.progressStart(t.importProject() + " ...");
        dialogs.progressStep(37, 120, t.progressLeakOf().arg(37).arg(120));
        grabScreen("progress");
        QTimer::singleShot(100, [&] {
            grabScreen("message");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "messageDialog" && w->isVisible())
                    QTest::mouseClick(w->findChildren<QPushButton*>().first(), Qt::LeftButton);
        });
        dialogs.message(t.deleteProject() + ": Werk Nord", t.areYouSureToDelete(), { "yes", t.cancel() });
        dialogs.progressEnd();
    }
});
