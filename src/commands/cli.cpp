/*
 * Turns the program's arguments into one command and its exit code. The data folder option is
 * taken out first, the next word picks the verb, and the rest is parsed strictly, so that a
 * mistyped argument ends in the usage text before any list is loaded. Each verb loads the lists it
 * needs and then calls the command, with import and delete talking through console dialogs whose
 * answers are set beforehand.
 */
#include "commands/cli.h"

#include <iostream>

#include "commands/console_dialogs.h"
#include "commands/delete_project.h"
#include "commands/import_project.h"
#include "commands/list_command.h"
#include "data/app_data.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"

namespace {

// Returns the exit code for bad usage, so that callers can print and leave in one statement.
int usage()
{
    std::cerr << "usage: quor [--data-dir <dir>] <command>\n"
                 "  list                                       projects: id, name, leaks, start, end\n"
                 "  import <export-folder> [--lang en|de|zh]   import a detector export folder\n"
                 "  delete <project-id> --yes [--lang en|de|zh]\n"
                 "                                             delete a project with its leaks, customer and media\n";
    return 2;
}

int runList(AppStates& states)
{
    // Both lists are loaded before the first row is printed, so a failed load leaves standard
    // output empty.
    try {
        states.projectState.loadProjects();
        states.leakState.loadLeaks();
    } catch (const std::exception& e) {
        std::cerr << "exception: " << e.what() << std::endl;
        return 1;
    }
    for (const auto& row : listProjects(states.projectState, states.leakState))
        std::cout << formatProjectListRow(row) << "\n";
    return 0;
}

// The arguments after the verb: one operand, --lang <code> and, for delete, --yes.
struct VerbArguments {
    QString operand;
    QString language;
    bool yes = false;
};

// Options and operand may come in either order: "--yes 42" and "42 --yes" both give operand "42".
// Nothing is returned for a wrong argument, and the caller answers that with the usage text.
std::optional<VerbArguments> parseVerbArguments(QStringList args, bool allowYes)
{
    VerbArguments parsed;
    QStringList operands;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == "--lang") {
            // Refuses --lang as the last word and a second --lang.
            if (args.isEmpty() || !parsed.language.isEmpty())
                return std::nullopt;
            parsed.language = args.takeFirst();
            if (!supportedLanguageCodes().contains(parsed.language))
                return std::nullopt;
        } else if (arg == "--yes" && allowYes) {
            // For import this branch is skipped, and --yes is refused below like an unknown
            // option.
            parsed.yes = true;
        } else if (arg.startsWith("--")) {
            return std::nullopt;
        } else {
            operands << arg;
        }
    }
    // An empty operand is refused as well, for instance from an unset shell variable in quotes.
    if (operands.size() != 1 || operands.first().isEmpty())
        return std::nullopt;
    parsed.operand = operands.first();
    return parsed;
}

// Without --lang the language is empty, and the system's preferred locales decide.
const AppLocalizations& localizationsFor(const QString& language)
{
    if (!language.isEmpty())
        return lookupAppLocalizations(AppLocale { language, QString() });
    return lookupAppLocalizations(resolveLocale(std::nullopt, systemPreferredLocales()));
}

int runImport(AppStates& states, const VerbArguments& args)
{
    states.loadAll();
    ConsoleDialogs dialogs;
    // Set before the command runs, as this is the answer it gets when it asks for a folder.
    dialogs.folder = args.operand;
    return exitCodeOf(runImportProject(states, dialogs, localizationsFor(args.language)));
}

int runDelete(AppStates& states, const VerbArguments& args)
{
    states.loadAll();
    // The lookup works on the loaded lists, so loadAll() has to come first.
    const auto project = states.projectState.findProjectByID(args.operand.toStdString());
    if (!project) {
        std::cerr << "quor: no project with id \"" << args.operand.toStdString() << "\"" << std::endl;
        return 1;
    }
    ConsoleDialogs dialogs;
    // Without --yes no button confirms, and a question with several buttons gets an empty answer.
    if (args.yes)
        dialogs.confirmingButtons = QStringList { "yes" };
    const Outcome outcome = runDeleteProject(states, dialogs, localizationsFor(args.language), project);
    if (outcome == Outcome::Cancelled)
        std::cerr << "quor: nothing deleted" << (args.yes ? "" : " (confirm with --yes)") << std::endl;
    return exitCodeOf(outcome);
}

} // namespace

// Finds the option anywhere in the list, also after the verb, and leaves `folder` alone when it is
// absent. From "list --data-dir /d" it takes "/d" and leaves "list".
bool takeDataDirOption(QStringList& args, QString& folder)
{
    const int i = args.indexOf("--data-dir");
    if (i < 0)
        return true;
    if (i + 1 >= args.size())
        return false;
    folder = args[i + 1];
    args.remove(i, 2);
    return true;
}

int runCommandLine(const QStringList& arguments)
{
    QStringList args = arguments;
    QString dataDir;
    if (!takeDataDirOption(args, dataDir) || args.isEmpty())
        return usage();
    // The states are built on the data object, so it is declared first and destroyed last.
    AppData data(dataDir);
    AppStates states(data);
    const QString verb = args.takeFirst();
    if (verb == "list" && args.isEmpty())
        return runList(states);
    if (verb == "import" || verb == "delete") {
        const auto parsed = parseVerbArguments(args, verb == "delete");
        if (!parsed)
            return usage();
        return verb == "import" ? runImport(states, *parsed) : runDelete(states, *parsed);
    }
    return usage();
}
