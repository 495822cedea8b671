/*
 * Saves pictures of the service company form, filled in and empty, and of the help screen. For the
 * filled form a company and its logo are stored before the route is pushed; the form is then taken
 * as it opens and again scrolled to its end. The empty form is made to show its checks by clicking
 * its save button. A new AppFixture for each case keeps the stored company out of the other ones.
 */
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "shots.h"
#include "ui_support.h"

namespace {

// A stored company and a logo file, as after a user filled in the screen once.
void seedCompany(AppStates& states)
{
    auto company = std::make_shared<ServiceCompany>();
    company->id = "0";
    company->create_at = company->update_at = "11111111111";
    company->name = "Air Audit Services GmbH";
    company->address1 = "Hafenstraße 112, Gebäude C";
    company->address2 = "Halle 3, 2. Obergeschoss";
    company->zip = "20457";
    company->city = "Hamburg";
    company->country = "Deutschland";
    company->contact_email = "service@air-audit.example";
    company->contact_phone = "+49 40 1234 5678";
    company->contact_name = "Jana Berg";
    company->logo_url = "logo.img";
    states.serviceCompanyState.createServiceCompany(company);

    QImage logo(480, 160, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before anything is drawn.
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x00, 0x5B, 0x96));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(20, 20, 120, 120));
    // Text is drawn with the pen, which was switched off for the circle.
    p.setPen(QColor(0x00, 0x5B, 0x96));
    QFont font("DejaVu Sans");
    font.setPixelSize(56);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(160, 20, 310, 120), Qt::AlignVCenter, "AIR AUDIT");
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString file = states.data.storage().getLogoPath();
    // QImage::save creates no folders. The format is passed by name, so it does not depend on the
    // suffix of the path.
    QDir().mkpath(QFileInfo(file).absolutePath());
    logo.save(file, "PNG");
}

void scrollToBottom(AppFixture& f)
{
    for (QScrollArea* scroll : f.top()->findChildren<QScrollArea*>("serviceCompanyScroll")) {
        if (scroll->isVisibleTo(f.top()))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
}

} // namespace

static RegisterShots serviceCompany("service_company", [](const QString& out) {
    const struct {
        const char* language;
        QSize size;
    } shots[] = {
        { "en_US", QSize(1024, 768) }, { "de_DE", QSize(1024, 768) }, { "zh_CH", QSize(1024, 768) },
        { "de_DE", QSize(700, 700) }, { "en_US", QSize(420, 700) }, // the form in one column
    };
    for (const auto& shot : shots) {
        AppFixture f(shot.size);
        seedCompany(*f.states);
        f.pickLanguage(shot.language);
        f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
        // The width keeps apart the shots that share a language, such as
        // service_company_de_DE_1024 and service_company_de_DE_700.
        const QString base = QString("%1/service_company_%2_%3").arg(out, shot.language).arg(shot.size.width());
        saveShot(f.app.get(), base + ".png");
        scrollToBottom(f);
        saveShot(f.app.get(), base + "_bottom.png");
        // Holds for the 420 pixel shot only, which is already scrolled to the bottom here.
        if (shot.size.width() < 500) {
            // A language change rebuilds the screen where the user had scrolled to.
            f.pickLanguage("zh_CH");
            saveShot(f.app.get(), base + "_bottom_then_zh_CH.png");
        }
    }
    {
        // The checks of an empty form, on a narrow window.
        AppFixture f(QSize(700, 700));
        // No company is seeded in this fixture, so the click on save meets empty fields.
        f.pickLanguage("zh_CH");
        f.app->navigator().pushNamed(QStringLiteral("/ServiceCompany"));
        QTest::qWait(1);
        for (QPushButton* b : f.top()->findChildren<QPushButton*>("saveCompany"))
            if (b->isVisibleTo(f.top()))
                b->click();
        saveShot(f.app.get(), out + "/service_company_checks_zh_CH_700.png");
    }
    for (const char* language : { "en_US", "de_DE", "zh_CH" }) {
        AppFixture f(QSize(1024, 768));
        f.pickLanguage(language);
        f.app->navigator().pushNamed(QStringLiteral("/Help"));
        saveShot(f.app.get(), QString("%1/help_%2_1024.png").arg(out, language));
    }
});
