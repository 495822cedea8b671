#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <QDateTime>
#include <QLineEdit>

#include "commands/field_devices.h"
#include "shots.h"
#include "ui/frame/field_access_dialog.h"
#include "ui/frame/field_serving.h"
#include "ui/frame/widget_dialogs.h"
#include "ui_support.h"

// The screen's top-left 1024x768, where the window and its dialogs are, once they have painted.
static void grabDialogs(const QString& file)
{
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).copy(QRect(QPoint(0, 0), QSize(1024, 768))).save(file);
}

// The window's own dialogs over the project list; they are windows of their own, so run this on
// a display (QT_QPA_PLATFORM=xcb under Xvfb).
static RegisterShots dialogs("dialogs", [](const QString& out) {
    for (const QString lang : { "en_US", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        const AppLocalizations& t = f.app->localizations();
        WidgetDialogs dialogs(f.app.get());
        auto grabScreen
            = [&](const QString& name) { grabDialogs(QString("%1/dialog_%2_%3.png").arg(out, name, lang)); };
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

// The report's progress dialog (laying out, pages written, cancelled) and the dialog that names
// the written file when no application can show it. Run on a display, as above.
static RegisterShots reportDialogs("report_dialogs", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        const AppLocalizations& t = f.app->localizations();
        WidgetDialogs dialogs(f.app.get());
        auto grabScreen
            = [&](const QString& name) { grabDialogs(QString("%1/report_%2_%3.png").arg(out, name, lang)); };
        dialogs.cancellableProgressStart(t.generatePdfReport(), t.cancel());
        dialogs.progressStep(0, 0, t.reportLayingOut());
        grabScreen("progress_layout");
        dialogs.progressStep(37, 120, t.reportPagesWritten().arg(37).arg(120));
        grabScreen("progress_pages");
        if (auto* modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Escape);
        grabScreen("progress_cancelled");
        dialogs.progressEnd();
        QTimer::singleShot(100, [&] {
            grabScreen("not_opened");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "messageDialog" && w->isVisible())
                    QTest::mouseClick(w->findChildren<QPushButton*>().first(), Qt::LeftButton);
        });
        const QString name = "report_Werk Nord – Halle 3_2021-06-01 14_05_09.pdf";
        dialogs.message(t.pdfNotOpenedTitle(),
            t.pdfNotOpened() + "\n\n" + t.file() + ": " + name + "\n" + t.folder() + ": /home/anwender/Dokumente",
            { t.ok() });
    }
});

// The export's save dialog, with its three kinds of file, and its progress. Run on a display, as
// above.
static RegisterShots exportDialogs("export_dialogs", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        const AppLocalizations& t = f.app->localizations();
        WidgetDialogs dialogs(f.app.get());
        auto grabScreen
            = [&](const QString& name) { grabDialogs(QString("%1/export_%2_%3.png").arg(out, name, lang)); };
        dialogs.cancellableProgressStart(t.exportLeaks(), t.cancel());
        dialogs.progressStep(37, 120, t.exportRowsWritten().arg(37).arg(120));
        grabScreen("progress");
        dialogs.progressEnd();
        QTimer::singleShot(500, [&] {
            grabScreen("save");
            if (QWidget* chooser = QApplication::activeModalWidget())
                chooser->close();
        });
        dialogs.chooseSaveFile(t.exportSaveTitle(), f.dir.documents() + "/leaks_Werk Nord_2026-03-14.xlsx",
            { t.exportXlsxFilter() + " (*.xlsx)", t.exportCsvFilter() + " (*.csv)",
                t.exportCsvSemicolonFilter() + " (*.csv)" },
            0);
    }
});

namespace {

class ShownServing : public FieldServing {
public:
    bool serving() const override { return m_on; }
    QString start(const QString&) override
    {
        m_on = true;
        return {};
    }
    void stop() override { m_on = false; }
    QString address() const override { return "http://0.0.0.0:8765"; }

private:
    bool m_on = false;
};

} // namespace

// "Field access": serving, the public address, a pairing code just made and two paired phones.
// Run on a display, as above.
static RegisterShots fieldAccess("field_access", [](const QString& out) {
    for (const QString lang : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.app->move(0, 0);
        f.pickLanguage(lang);
        DBManager& db = f.dir.db();
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        FieldDevices::setPublicUrl(db, "http://10.0.0.5:8765");
        for (const auto& [name, role] :
            { std::pair { "Crew Hall 3", "repair" }, std::pair { "Office tablet", "view" } })
            FieldDevices::redeemPairing(db, FieldDevices::createPairing(db, name, role, now - 3600).code, now - 3600);
        ShownServing serving;
        auto* dialog = new FieldAccessDialog(f.app->context(), &serving, f.app.get());
        dialog->findChild<QLineEdit*>("fieldListen")->setText("0.0.0.0:8765");
        dialog->toggleServing();
        dialog->findChild<QLineEdit*>("fieldDeviceName")->setText("Crew Hall 5");
        dialog->pair();
        dialog->show();
        dialog->move(40, 20);
        grabDialogs(QString("%1/field_access_%2.png").arg(out, lang));
        dialog->close();
        delete dialog;
    }
});
