#include "commands/database_choice.h"

#include "commands/background.h"
#include "commands/dialogs.h"
#include "data/app_data.h"
#include "data/pg_database.h"
#include "l10n/app_localizations.h"
#include "utils/log.h"

namespace {

// Why the setting cannot be used, in the user's language; empty when it can.
QString problemWith(const QString& server, const AppLocalizations& l10n)
{
    if (server.isEmpty())
        return l10n.enterServer();
    const std::string problem = PgDatabase::settingProblem(server.toStdString());
    if (problem.empty())
        return {};
    if (problem == "it holds a password")
        return l10n.serverPasswordRefused();
    return l10n.serverSettingUnreadable().arg(QString::fromStdString(problem));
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
        runInBackground([&] { where = PgDatabase::connect(text.toStdString())->path(); });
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
    }
    try {
        data.storeServer(text);
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        dialogs.message(title, l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    const QString where = text.isEmpty() ? l10n.thisComputer()
                                         : QString::fromStdString(PgDatabase::describeSetting(text.toStdString()));
    dialogs.message(title, l10n.databaseNextStart().arg(where), { l10n.ok() });
    return Outcome::Done;
}
