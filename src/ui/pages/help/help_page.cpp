/*
 * Works out the help address for the current language and offers it behind one button.
 * buildContent makes the heading and the button without text, and retranslateUi fills them in. The
 * address is put together anew at each click, so it follows the language in use at that moment and
 * nothing about it is stored.
 */
#include "ui/pages/help/help_page.h"

#include <stdexcept>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/frame/theme.h"
#include "ui/pages/routes.h"
#include "utils/log.h"

const char* const kHelpHost = QUOR_HELP_HOST;
const char* const kHelpHostCn = QUOR_HELP_HOST_CN;

// The name is compared whole and with its case: "en" gives the English page, while "en_US" matches
// neither test and ends at the German one.
QString helpPageAddress(const QString& localeName)
{
    if (localeName == "zh")
        return QString("https://%1/zh/products/quor-for-compressed-air-systems").arg(kHelpHostCn);
    if (localeName == "en")
        return QString("https://%1/en/products/quor-for-compressed-air-systems").arg(kHelpHost);
    return QString("https://%1/de/produkte/quor-fuer-druckluftsysteme").arg(kHelpHost);
}

HelpPage::HelpPage(AppContext& ctx, QWidget* parent)
    : ScaffoldPage(ctx, "/Help", "/Help", parent)
{
    setObjectName("helpPage");
}

QWidget* HelpPage::buildContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* heading = new QLabel;
    heading->setObjectName("helpHeading");
    QFont font = heading->font();
    font.setPixelSize(16);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading, 0, Qt::AlignLeft);

    auto* open = new QPushButton;
    open->setObjectName("openHelpPage");
    open->setStyleSheet(Theme::accentButtonStyle());
    open->setCursor(Qt::PointingHandCursor);
    connect(open, &QPushButton::clicked, this, &HelpPage::openHelpPage);
    column->addWidget(open, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Set before retranslateUi runs, which returns at once while m_heading is null.
    m_heading = heading;
    m_open = open;
    retranslateUi();
    return content;
}

void HelpPage::retranslateUi()
{
    // The pointer is null before the content is built and again once the label is destroyed. The
    // button is made in the same call and shares the label's parent, so one test does for both.
    if (!m_heading)
        return;
    m_heading->setText(m_ctx.tr().help());
    m_open->setText(m_ctx.tr().openHelpPageInBrowser());
}

void HelpPage::openHelpPage()
{
    const QString address = helpPageAddress(m_ctx.tr().localeName());
    // Stays false when openUrl throws, so an exception and a plain refusal both end in the log
    // line and the dialog below.
    bool opened = false;
    try {
        opened = m_ctx.dialogs.openUrl(address);
    } catch (const std::exception& e) {
        Log::line(std::string("The system's opening service failed: ") + e.what());
    }
    if (!opened)
        Log::line("Could not launch " + address.toStdString());
    // Without a browser the user still gets the address, selectable, to copy elsewhere.
    if (!opened)
        m_ctx.dialogs.message(
            m_ctx.tr().help(), m_ctx.tr().helpPageNotOpened() + "\n\n" + address, { m_ctx.tr().ok() });
}

Page* makeHelpPage(AppContext& ctx)
{
    return new HelpPage(ctx);
}
