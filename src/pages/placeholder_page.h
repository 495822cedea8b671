#pragma once

#include "my_app/app_context.h"

class Page;

// The screens of the route table. Each returns a new page inside the navigation frame.
Page* makeProjectPage(AppContext& ctx, bool showLeakHint);
Page* makeServiceCompanyPage(AppContext& ctx);
Page* makeHelpPage(AppContext& ctx);
