/*
 * Makes plain screens that show a bold title inside the navigation frame. Each factory passes the
 * page route, the side-bar entry to highlight and a function for the title, which buildContent()
 * calls on every build so that the title follows the current language.
 */
#include "pages/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "my_app/page.h"

namespace {

// A screen whose content is not there yet: its title inside the frame.
class PlaceholderPage : public ScaffoldPage {
public:
    PlaceholderPage(AppContext& ctx, QString pageRoute, QString highlight, std::function<QString()> title)
        : ScaffoldPage(ctx, std::move(pageRoute), std::move(highlight))
        , m_title(std::move(title))
    {
    }

protected:
    QWidget* buildContent() override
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
        // Takes the spare height, which keeps the title at the top.
        column->addStretch(1);
        return content;
    }

private:
    // The factories' lambdas hold ctx by reference, so it must outlive the page.
    std::function<QString()> m_title;
};

} // namespace

Page* makeProjectPage(AppContext& ctx, bool showLeakHint)
{
    // The hint changes the route only; the highlighted entry stays /Project.
    return new PlaceholderPage(ctx, showLeakHint ? "/Leak" : "/Project", "/Project",
        [&ctx] { return ctx.tr().project(); });
}

Page* makeServiceCompanyPage(AppContext& ctx)
{
    return new PlaceholderPage(ctx, "/ServiceCompany", "/ServiceCompany", [&ctx] { return ctx.tr().serviceCompany(); });
}

Page* makeHelpPage(AppContext& ctx)
{
    return new PlaceholderPage(ctx, "/Help", "/Help", [&ctx] { return ctx.tr().help(); });
}
