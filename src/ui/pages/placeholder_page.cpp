/*
 * Shows a page with nothing but a bold title at its top. The title is a function called when the
 * content is built, not in the constructor.
 */
#include "ui/pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(AppContext& ctx, QString pageRoute, QString highlight, std::function<QString()> title)
    : ScaffoldPage(ctx, std::move(pageRoute), std::move(highlight))
    , m_title(std::move(title))
{
}

QWidget* PlaceholderPage::buildContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(m_title());
    title->setObjectName("pageTitle");
    QFont f = title->font();
    f.setPixelSize(22);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    // Takes up the spare height, which keeps the title at the top.
    column->addStretch(1);
    return content;
}
