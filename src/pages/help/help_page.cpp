/*
 * Makes the help screen; its title is looked up when asked for.
 */
#include "pages/placeholder_page.h"
#include "pages/routes.h"

Page* makeHelpPage(AppContext& ctx)
{
    return new PlaceholderPage(ctx, "/Help", "/Help", [&ctx] { return ctx.tr().help(); });
}
