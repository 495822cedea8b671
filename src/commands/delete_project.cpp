#include "commands/delete_project.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDir>

#include "commands/background.h"
#include "commands/command_transaction.h"
#include "commands/dialogs.h"
#include "commands/progress_scope.h"
#include "data/media_files.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "utils/log.h"

Outcome deleteProject(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Project>& project)
{
    const QString title = l10n.deleteProject();
    // Enter keeps the project: only a deliberate "yes" deletes.
    const QString answer = dialogs.confirm(title + ": " + QString::fromStdString(project->name),
        l10n.areYouSureToDelete(), { "yes", l10n.cancel() }, l10n.cancel());
    if (answer != "yes")
        return Outcome::Cancelled;

    dialogs.progressStart(title + " ...");
    ProgressScope progress(dialogs);

    // Every step runs whatever happened in the steps before it.
    bool failed = false;
    const auto step = [&](const char* consoleLine, const QString& errorTitle, const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            failed = true;
            Log::line(consoleLine + std::string(e.what()));
            dialogs.message(errorTitle, l10n.exception() + ": " + QString::fromStdString(e.what()), { l10n.ok() });
        }
    };

    step("Delete files exception:", l10n.deleteFilesError(), [&] {
        // The id decides which folder goes; one that is not a plain folder name ("..", "")
        // would take the storage folder or more with it.
        MediaFiles::checkProjectFolderName(project->id);
        MediaFiles::checkAppFolderKnown(states.data.storage());
        // Named without the closing separator: a link in the folder's place is removed, not
        // followed.
        const QString folder = QDir::cleanPath(MediaFiles::projectMediaFolder(states.data.storage(), project->id));
        states.data.db().media().removeFolder(folder, runWorkInBackground);
    });

    // Without a database the record steps still run, and each reports that it cannot reach it.
    std::optional<CommandTransaction> transaction;
    try {
        transaction.emplace(states);
    } catch (const DatabaseError&) {
    }
    // A server drops the whole transaction at its first failure: the steps after it would only
    // repeat that; the last step tells that nothing was deleted.
    const auto recordStep = [&](const char* consoleLine, const QString& errorTitle, const std::function<void()>& work) {
        if (transaction && states.data.db().database().transactionFailed())
            return;
        step(consoleLine, errorTitle, work);
    };
    recordStep("Delete leaks exception:", l10n.deleteLeaksError(), [&] {
        // On a server an import or a settings save of the project on another workstation waits
        // for the deletion, or it for them: the leaks they added go too.
        holdProject(states, project->id, false);
        std::vector<std::shared_ptr<Leak>> leaks;
        for (const auto& leak : states.leakState.leakList()) {
            if (leak->project_id == project->id)
                leaks.push_back(leak);
        }
        for (const auto& leak : leaks)
            states.leakState.deleteLeakNoNotify(leak);
        states.leakState.notify();
        // The repairs go with their leaks; a re-import of the survey starts them open again.
        states.repairState.deleteRepairsOfProjectNoNotify(project->id);
        states.repairState.notify();
        states.energyState.deleteEnergyOfProjectNoNotify(project->id);
        states.energyState.notify();
        // The phones' repair photos are files of the folder that went above.
        states.data.db().database().run("DELETE FROM field_photo WHERE project_id = ?", { project->id });
        states.data.db().media().forgetProject(project->id);
    });
    recordStep("Delete project exception:", l10n.deleteCustomerError(), [&] {
        if (const auto customer = states.customerState.findCustomerByID(project->id))
            states.customerState.deleteCustomer(customer);
    });
    recordStep("Delete project exception:", l10n.deleteProjectError(), [&] {
        // The list's record, which the hold above may have read again.
        if (const auto current = states.projectState.findProjectByID(project->id))
            states.projectState.deleteProject(current);
    });
    step("Delete project exception:", l10n.deleteProjectError(), [&] {
        if (!transaction)
            return;
        if (const auto error = transaction->commit())
            throw std::runtime_error(*error);
    });
    return failed ? Outcome::Failed : Outcome::Done;
}

Outcome runDeleteProject(
    AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Project>& project)
{
    dialogs.progressStart(l10n.deleteProject() + " ...");
    ProgressScope progress(dialogs);
    return deleteProject(states, dialogs, l10n, project);
}
