/*
 * Forwards reads, inserts, updates and deletes of `project` rows straight to TableIo: inserts and
 * updates hand over the record's JSON form, a delete only its id.
 */
#include "data/project_manager.h"

#include "data/table_io.h"

std::optional<std::vector<std::shared_ptr<Project>>> ProjectManager::getAllProject()
{
    return TableIo::readAll<Project>("project");
}

void ProjectManager::createProject(const Project& record)
{
    TableIo::insert("project", record.toJson());
}

void ProjectManager::updateProject(const Project& record)
{
    TableIo::update("project", record.toJson());
}

void ProjectManager::deleteProject(const Project& record)
{
    TableIo::remove("project", record.id);
}
