#pragma once

#include <QPointer>
#include <QString>

#include "ui/frame/page.h"

class QLabel;
class QPushButton;

// The hosts of the help page, fixed when the program is built (QUOR_HELP_HOST, QUOR_HELP_HOST_CN).
extern const char* const kHelpHost;
extern const char* const kHelpHostCn;

// The help page for a catalogue's language: Chinese on the Chinese site, English in English,
// German for German and anything else.
QString helpPageAddress(const QString& localeName);

// One button that opens the help page of the current language in the system's browser.
class HelpPage : public ScaffoldPage {
    Q_OBJECT
public:
    explicit HelpPage(AppContext& ctx, QWidget* parent = nullptr);

    // Opens the help page; when the system cannot, the failure goes to the console and a dialog
    // shows the address.
    void openHelpPage();

protected:
    QWidget* buildContent() override;
    void retranslateUi() override;

private:
    QPointer<QLabel> m_heading;
    QPointer<QPushButton> m_open;
};
