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
    // For a batch that tells its listeners once, after its transaction went through.
    void updateProjectNoNotify(Ptr project) { updateRecord(std::move(project)); }
    // A batch rolled back: the stored project goes back into the list, nothing is written.
    void restoreProject(Ptr project) { restoreRecord(std::move(project)); }
    void notify() { notifyListeners(); }
    void deleteProject(const Ptr& project);
    Ptr findProjectByID(const std::string& id) const { return findById(id); }
};
