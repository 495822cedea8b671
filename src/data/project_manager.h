#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "models/project.h"

// Rows of the `project` table as Project records.
class ProjectManager {
public:
    static std::optional<std::vector<std::shared_ptr<Project>>> getAllProject();
    static void createProject(const Project& record);
    static void updateProject(const Project& record);
    static void deleteProject(const Project& record);
};
