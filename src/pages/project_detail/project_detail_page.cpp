/*
 * Builds a placeholder page for one project, whose name is copied into the page's callback.
 */
#include "models/project.h"
#include "pages/placeholder_page.h"
#include "pages/routes.h"

Page* makeProjectDetailPage(AppContext& ctx, const std::shared_ptr<Project>& project)
{
    QString name = QString::fromStdString(project->name);
    return new PlaceholderPage(ctx, "/Leak", "/Leak", [name] { return name; });
}
