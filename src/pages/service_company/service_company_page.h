#pragma once

#include <array>

#include <QPixmap>
#include <QPointer>

#include "commands/service_company_commands.h"
#include "my_app/page.h"

class QLabel;
class QScrollArea;

// The service company's profile and logo. What the user typed, the check messages and the logo
// shown after an upload or a delete belong to the screen and survive every rebuild; they are
// dropped when the screen is closed.
class ServiceCompanyPage : public ScaffoldPage {
    Q_OBJECT
public:
    // Width of the logo area; a logo read from the file is scaled to it.
    static constexpr int kLogoWidth = 240;
    // Below this width the form's two columns stack into one.
    static constexpr int kTwoColumnWidth = 560;

    explicit ServiceCompanyPage(AppContext& ctx, QWidget* parent = nullptr);

    // The texts the fields show: typed ones, or the stored record's where nothing was typed.
    CompanyForm shownForm() const;

    // What the buttons do.
    void save();
    void upload();
    void deleteLogo();

protected:
    QWidget* buildContent() override;

private:
    // The scrolled element, made anew when the service company holder notifies.
    QWidget* buildBody();
    QWidget* buildField(const CompanyFieldInfo& info, const QString& text);
    QWidget* buildLogoArea();
    void showLogo();
    void rebuildBody();
    void edited(CompanyField field, const QString& text);

    CompanyForm m_typed;
    std::array<bool, kCompanyFieldCount> m_edited {};
    std::array<bool, kCompanyFieldCount> m_checkFailed {};
    const QString m_logoPath;
    // Once a logo was uploaded or deleted here, the screen shows m_logo instead of the file.
    bool m_updateImage = false;
    QPixmap m_logo;
    int m_scrollValue = 0;
    bool m_restoringScroll = false;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_logoLabel;
};
