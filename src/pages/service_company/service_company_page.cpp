#include "pages/placeholder_page.h"
#include "pages/routes.h"

Page* makeServiceCompanyPage(AppContext& ctx)
{
    return new PlaceholderPage(ctx, "/ServiceCompany", "/ServiceCompany", [&ctx] { return ctx.tr().serviceCompany(); });
}
