#pragma once

#include <QPixmap>
#include <QPointer>

#include "commands/service_company_commands.h"
#include "ui/frame/page.h"
#include "ui/pages/form_field.h"

class QLabel;
class QPushButton;
class QScrollArea;

// The service company's profile and logo. What the user typed, the check messages and the logo
// shown after an upload or a delete belong to the screen; they are dropped when the screen is
// closed. The form is made once: a notification of the holder refreshes the fields the user has
// not edited, a language change retranslates the texts.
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
    void retranslateUi() override;

private:
    QWidget* buildLogoArea();
    void showLogo();
    // The stored record changed: fields the user has not edited show its values.
    void companyChanged();

    FormFields<CompanyField, kCompanyFieldCount> m_fields; // made with the content
    const QString m_logoPath;
    // Once a logo was uploaded or deleted here, the screen shows m_logo instead of the file.
    bool m_updateImage = false;
    QPixmap m_logo;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_logoLabel;
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_infoHeading;
    QPointer<QLabel> m_logoHeading;
    QPointer<QLabel> m_logoHint;
    QPointer<QLabel> m_logoRule;
    QPointer<QPushButton> m_save;
    QPointer<QPushButton> m_delete;
    QPointer<QPushButton> m_upload;
};
