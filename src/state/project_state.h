#pragma once

#include "models/project.h"
#include "state/record_state.h"

class ProjectState : public RecordState<Project> {
    Q_OBJECT
public:
    using RecordState::RecordState;

    const List& projectList() const { return m_list; }

    // Reads the project table into the list, then notifies.
    void loadProjects();
    void createProject(Ptr project);
    void updateProject(Ptr project);
    void deleteProject(const Ptr& project);
    Ptr findProjectByID(const std::string& id) const { return findById(id); }
};
