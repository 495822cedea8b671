#include "state/project_state.h"

#include "data/project_manager.h"

void ProjectState::getAllProject()
{
    replaceAll(ProjectManager::getAllProject(), "project");
    notifyListeners();
}

void ProjectState::createProject(Ptr project)
{
    ProjectManager::createProject(*project);
    append(std::move(project));
    notifyListeners();
}

void ProjectState::updateProject(Ptr project)
{
    ProjectManager::updateProject(*project);
    replaceById(std::move(project));
    notifyListeners();
}

void ProjectState::deleteProject(const Ptr& project)
{
    ProjectManager::deleteProject(*project);
    removeIdentical(project);
    notifyListeners();
}

ProjectState::Ptr ProjectState::findProjectByID(const std::string& id) const
{
    return findById(id);
}
