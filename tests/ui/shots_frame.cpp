#include <QGuiApplication>
#include <QScreen>

#include "shots.h"
#include "ui_support.h"

static RegisterShots frame("frame", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1024, 768), QSize(700, 700) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            const QString base = QString("%1/frame_%2_%3").arg(out, lang).arg(size.width());
            saveShot(f.app.get(), base + ".png");
            f.scaffold()->toggleSideBar();
            saveShot(f.app.get(), base + "_menu.png");
        }
    }
});

// The language menu is a pop-up window of its own: it shows only in a grab of the whole screen,
// so run this one on a display (QT_QPA_PLATFORM=xcb under Xvfb).
static RegisterShots languageMenu("language_menu", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        QMenu* menu = f.scaffold()->languageMenu();
        QTest::mouseClick(f.scaffold()->findChild<QToolButton*>("languageButton"), Qt::LeftButton);
        QTest::qWait(400);
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0)
            .copy(QRect(QPoint(0, 0), f.app->frameSize()))
            .save(QString("%1/language_menu_%2.png").arg(out, lang));
        menu->hide();
    }
});
