// Writes screenshots of the window in every language and at two sizes, for people to look at:
//   quor_shots <folder> [scenario ...]
// Scenarios: frame (default). Runs offscreen; the window is grabbed after each step.
#include <QApplication>
#include <QDir>
#include <QTest>

#include "my_app/theme.h"
#include "ui_support.h"

namespace {

void save(QWidget* w, const QString& file)
{
    QTest::qWait(300); // let fades and slides finish
    w->grab().save(file);
}

void frameShots(const QString& out)
{
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        for (const QSize size : { QSize(1024, 768), QSize(700, 700) }) {
            AppFixture f(size);
            f.pickLanguage(lang);
            const QString base = QString("%1/frame_%2_%3").arg(out, lang).arg(size.width());
            save(f.app.get(), base + ".png");
            f.scaffold()->toggleSideBar();
            save(f.app.get(), base + "_menu.png");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Theme::registerFonts();
    Theme::apply(app);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        qWarning("usage: quor_shots <folder> [frame ...]");
        return 2;
    }
    QDir().mkpath(args[0]);
    const QStringList scenarios = args.size() > 1 ? args.mid(1) : QStringList { "frame" };
    if (scenarios.contains("frame"))
        frameShots(args[0]);
    return 0;
}
