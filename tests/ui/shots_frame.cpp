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
