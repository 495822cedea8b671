/*
 * Passes each load and write of projects to the base class first and notifies after it, so an
 * operation that throws tells nobody.
 */
#include "state/project_state.h"

void ProjectState::loadProjects()
{
    loadList();
    notifyListeners();
}

void ProjectState::createProject(Ptr project)
{
    createRecord(std::move(project));
    notifyListeners();
}

void ProjectState::updateProject(Ptr project)
{
    updateRecord(std::move(project));
    notifyListeners();
}

void ProjectState::deleteProject(const Ptr& project)
{
    deleteRecord(project);
    notifyListeners();
}
