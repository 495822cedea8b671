#include "pages/placeholder_page.h"
#include "pages/routes.h"

Page* makeProjectPage(AppContext& ctx, bool showLeakHint)
{
    return new PlaceholderPage(ctx, showLeakHint ? "/Leak" : "/Project", "/Project", [&ctx] { return ctx.tr().project(); });
}
