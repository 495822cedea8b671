#include "commands/database_choice.h"

#include "commands/background.h"
#include "commands/dialogs.h"
#include "commands/progress_scope.h"
#include "data/app_data.h"
#include "data/migrate.h"
#include "data/server_setting.h"
#include "l10n/app_localizations.h"
#include "utils/log.h"

namespace {

// Why the setting cannot be used, in the user's language; empty when it can.
QString problemWith(const QString& server, const AppLocalizations& l10n)
{
    if (server.isEmpty())
        return l10n.enterServer();
    const std::string problem = ServerSetting::problem(server.toStdString());
    if (problem.empty())
        return {};
    if (problem == "it holds a password")
        return l10n.serverPasswordRefused();
    return l10n.serverSettingUnreadable().arg(QString::fromStdString(problem));
}

// How many projects this run's local file holds; none when the run is on a server.
std::int64_t localProjects(AppData& data)
{
    if (data.db().onServer())
        return 0;
    const std::vector<Json> rows = data.db().database().query("SELECT count(*) AS n FROM project", {});
    return rows.empty() ? 0 : rows.front()["n"].get<std::int64_t>();
}

// The first workstation to choose a server that holds nothing may take its projects along, as
// `quor migrate-to` does. Gives false when the move was asked for and failed: the choice is then
// not changed, so that the user can try again.
bool offerToMoveIn(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n, const QString& server)
{
    const std::int64_t projects = localProjects(data);
    if (projects == 0)
        return true;
    bool empty = false;
    try {
        runInBackground([&] { empty = holdsNoData(server.toStdString()); });
    } catch (const std::exception& e) {
        // The connection test went through a moment ago; a server that cannot be read now is
        // said by the next start.
        Log::line(std::string("exception ") + e.what());
    }
    if (!empty)
        return true;
    const QString title = l10n.databaseSettings();
    const QString move = l10n.moveProjectsButton();
    if (dialogs.confirm(title, l10n.moveProjectsQuestion().arg(projects), { move, l10n.notNow() }, l10n.notNow())
        != move)
        return true;
    MoveSummary moved;
    try {
        ProgressScope progress(dialogs);
        dialogs.progressStart(l10n.movingProjects());
        runInBackground([&] { moved = moveInto(data.storage(), server.toStdString()); });
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(title, l10n.moveFailed().arg(QString::fromUtf8(e.what())), { l10n.ok() });
        return false;
    }
    dialogs.message(title, l10n.projectsMoved().arg(moved.projects).arg(moved.leaks).arg(moved.files), { l10n.ok() });
    return true;
}

} // namespace

ConnectionTest testConnection(const QString& server, const AppLocalizations& l10n)
{
    const QString text = server.trimmed();
    // A setting that would be refused on saving is not tried either: the test says why it will
    // not be used, as the save would, and a password in it is never sent anywhere.
    if (const QString problem = problemWith(text, l10n); !problem.isEmpty())
        return { false, problem };
    try {
        std::string where;
        // Off the calling thread: a server far away or not there at all takes its time to answer.
        runInBackground([&] { where = ServerSetting::connect(text.toStdString())->path(); });
        return { true, l10n.connectedTo().arg(QString::fromStdString(where)) };
    } catch (const std::exception& e) {
        return { false, l10n.cannotConnect().arg(QString::fromUtf8(e.what())) };
    }
}

Outcome chooseDatabase(AppData& data, Dialogs& dialogs, const AppLocalizations& l10n, const QString& server)
{
    const QString text = server.trimmed();
    if (text == data.storedServer())
        return Outcome::Cancelled;
    const QString title = l10n.databaseSettings();
    if (!text.isEmpty()) {
        if (const ConnectionTest test = testConnection(text, l10n); !test.connected) {
            dialogs.message(title, test.text, { l10n.ok() });
            return Outcome::Failed;
        }
        if (!offerToMoveIn(data, dialogs, l10n, text))
            return Outcome::Failed;
    }
    try {
        data.storeServer(text);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(title, l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    const QString where
        = text.isEmpty() ? l10n.thisComputer() : QString::fromStdString(ServerSetting::describe(text.toStdString()));
    dialogs.message(title, l10n.databaseNextStart().arg(where), { l10n.ok() });
    return Outcome::Done;
}
