#pragma once

#include "ui/frame/app_context.h"

class Page;

// The screens of the route table; each returns a new page inside the navigation frame.
// One definition each, in the screen's own folder under src/pages.
Page* makeProjectPage(AppContext& ctx, bool showLeakHint);
Page* makeServiceCompanyPage(AppContext& ctx);
Page* makeHelpPage(AppContext& ctx);

struct Project;
#include <memory>
// The screen of one project, opened from a row of the project list (not a named route).
Page* makeProjectDetailPage(AppContext& ctx, const std::shared_ptr<Project>& project);
