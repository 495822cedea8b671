#include "cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "cli/console_dialogs.h"
#include "commands/delete_project.h"
#include "commands/document_output.h"
#include "commands/energy.h"
#include "commands/export_command.h"
#include "commands/field_devices.h"
#include "commands/import_project.h"
#include "commands/labels_command.h"
#include "commands/list_command.h"
#include "commands/output_file.h"
#include "commands/project_detail.h"
#include "commands/project_settings.h"
#include "commands/repair_commands.h"
#include "commands/report_command.h"
#include "commands/resurvey_commands.h"
#include "commands/service_company_commands.h"
#include "commands/work_order_command.h"
#include "data/app_data.h"
#include "data/migrate.h"
#include "l10n/app_localizations.h"
#include "report/tag_labels.h"
#include "rules/survey_comparison.h"
#include "serve/field_server.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/leak_format.h"
#include "utils/log.h"
#include "utils/number_format.h"

namespace {

// The arguments that were not valid UTF-8, by the text they were decoded to, with their bytes.
std::map<QString, QByteArray>& undecodedArguments()
{
    static std::map<QString, QByteArray> arguments;
    return arguments;
}

// The folders opened for paths given in bytes that are not UTF-8, by descriptor, with those bytes.
std::map<int, QByteArray>& openedFolders()
{
    static std::map<int, QByteArray> folders;
    return folders;
}

bool undecoded(const QString& argument)
{
    return undecodedArguments().count(argument) > 0;
}

// Bad usage: what is wrong when it is known ("unknown option '--foo'"), then the usage, on
// standard error.
int usage(const std::string& problem = std::string());

// The arguments after the verb: operands, and options that take a value or stand alone.
struct VerbArguments {
    QStringList operands;
    std::map<QString, QString> values;
    std::set<QString> flags;

    QString value(const QString& option) const
    {
        const auto it = values.find(option);
        return it == values.end() ? QString() : it->second;
    }
};

// nothing when an option is unknown (named in `problem`), given twice or lacks its value, or --lang
// names no catalogue.
std::optional<VerbArguments> parseVerbArguments(
    QStringList args, const QStringList& valueOptions, const QStringList& flagOptions, std::string& problem)
{
    VerbArguments parsed;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (valueOptions.contains(arg)) {
            if (args.isEmpty()) {
                problem = arg.toStdString() + " needs a value";
                return std::nullopt;
            }
            if (parsed.values.count(arg)) {
                problem = arg.toStdString() + " is given twice";
                return std::nullopt;
            }
            parsed.values[arg] = args.takeFirst();
        } else if (flagOptions.contains(arg)) {
            parsed.flags.insert(arg);
        } else if (arg.startsWith("--")) {
            problem = "unknown option '" + arg.toStdString() + "'";
            return std::nullopt;
        } else {
            parsed.operands << arg;
        }
    }
    if (parsed.values.count("--lang") && !supportedLanguageCodes().contains(parsed.values["--lang"])) {
        problem = "unknown language '" + parsed.values["--lang"].toStdString() + "': use en, de or zh";
        return std::nullopt;
    }
    return parsed;
}

// Exactly `count` operands, none empty.
bool operandsGiven(const VerbArguments& args, int count)
{
    return args.operands.size() == count
        && std::none_of(args.operands.begin(), args.operands.end(), [](const QString& o) { return o.isEmpty(); });
}

const AppLocalizations& localizationsFor(const QString& language)
{
    if (!language.isEmpty())
        return lookupAppLocalizations(AppLocale { language, QString() });
    return lookupAppLocalizations(resolveLocale(std::nullopt, systemPreferredLocales()));
}

// The options a form's fields are set with (FieldInfo::option), for a verb's table.
template <typename Field, typename Record, std::size_t N>
QStringList fieldOptions(const std::array<FieldInfo<Field, Record>, N>& fields)
{
    QStringList options;
    for (const FieldInfo<Field, Record>& info : fields) {
        if (info.option)
            options << info.option;
    }
    return options;
}

// The fields' options that were given go into `form`: what is not given stays as it was. An
// option's text must go into its field in the window as it is, no longer than the field lets one
// type and digits only where it takes only digits: the window never cuts what the user gave, and
// neither does the command line. False after "<label>: <message>", `label(field)` being the
// field's label on its panel.
template <typename Field, typename Record, std::size_t N, typename Label>
bool takeFieldOptions(const VerbArguments& args, const std::array<FieldInfo<Field, Record>, N>& fields,
    FormTexts<N>& form, const Label& label, const AppLocalizations& t)
{
    for (const FieldInfo<Field, Record>& info : fields) {
        if (!info.option || !args.values.count(info.option))
            continue;
        const QString text = args.value(info.option);
        if (const QString message = fieldLimitMessage(info, text, t); !message.isEmpty()) {
            std::cerr << label(info.field).toStdString() << ": " << message.toStdString() << std::endl;
            return false;
        }
        form[fieldIndex(info.field)] = text;
    }
    return true;
}

// The messages of a save's checks, the panel's own, one line each in the fields' order: after
// `name(field)`, or after "quor" where that is empty (a message that names its field itself).
template <typename Field, typename Record, std::size_t N, typename Name>
void sayCheckMessages(
    const std::array<FieldInfo<Field, Record>, N>& fields, const FormTexts<N>& messages, const Name& name)
{
    for (const FieldInfo<Field, Record>& info : fields) {
        const QString& message = messages[fieldIndex(info.field)];
        if (message.isEmpty())
            continue;
        const QString named = name(info.field);
        std::cerr << (named.isEmpty() ? std::string("quor") : named.toStdString()) << ": " << message.toStdString()
                  << std::endl;
    }
}

int runList(AppStates& states, const VerbArguments&)
{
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

// Loads every table; false (said once) when a server cannot be reached at all, so that the
// command does not wait for its time-out again. A table that cannot be read is said and the
// command goes on, as in the window; so does a local file that cannot be opened, which the
// command reports in its own words.
bool loadForCommand(AppStates& states)
{
    return states.loadAll() || states.data.db().isOpen() || !states.data.db().onServer();
}

int runImport(AppStates& states, const VerbArguments& args)
{
    if (!loadForCommand(states))
        return 1;
    ConsoleDialogs dialogs;
    dialogs.folder = args.operands.first();
    return exitCodeOf(runImportProject(states, dialogs, localizationsFor(args.value("--lang"))));
}

// "quor: " and the message in the language of --lang, on standard error.
void sayError(const QString& message)
{
    std::cerr << "quor: " << message.toStdString() << std::endl;
}

QString quoted(const QString& text)
{
    return "\"" + text + "\"";
}

std::shared_ptr<Project> findProject(AppStates& states, const QString& id, const AppLocalizations& t)
{
    auto project = states.projectState.findProjectByID(id.toStdString());
    if (!project)
        sayError(t.cliNoProject().arg(quoted(id)));
    return project;
}

// The operand's project once every table is read; null (and said) when either fails.
std::shared_ptr<Project> loadedProject(AppStates& states, const VerbArguments& args)
{
    if (!states.loadAll())
        return nullptr;
    return findProject(states, args.operands.first(), localizationsFor(args.value("--lang")));
}

int runDelete(AppStates& states, const VerbArguments& args)
{
    if (!loadForCommand(states))
        return 1;
    const auto project = findProject(states, args.operands.first(), localizationsFor(args.value("--lang")));
    if (!project)
        return 1;
    ConsoleDialogs dialogs;
    const bool yes = args.flags.count("--yes") > 0;
    if (yes)
        dialogs.confirmingButtons = QStringList { "yes" };
    const Outcome outcome = runDeleteProject(states, dialogs, localizationsFor(args.value("--lang")), project);
    if (outcome == Outcome::Cancelled)
        std::cerr << "quor: nothing deleted" << (yes ? "" : " (confirm with --yes)") << std::endl;
    return exitCodeOf(outcome);
}

// Tabs and line breaks would split a line of the output: they become spaces.
std::string oneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

int runShow(AppStates& states, const VerbArguments& args)
{
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    const auto leaks = states.leakState.leaksOfProject(project->id);
    const ProjectSummary summary = summarize(project, leaks);
    const auto line = [](const QString& label, const std::string& value) {
        std::cout << label.toStdString() << ": " << oneLine(value) << "\n";
    };
    line(t.projectName(), project->name);
    line(t.noteAdditionalSurveyInfo(), project->note);
    line(t.flowUnit(), project->flow_unit);
    line(t.pressureUnit(), project->pressure_unit);
    line(t.distance(), project->distance_unit);
    line(t.currency(), project->currency_unit);
    line(t.cost() + "/" + QString::fromStdString(project->volume_unit), Utils::realToString(project->cost_per_unit));
    line(t.operatingHoursPerYear(), std::to_string(project->operating_hour_per_year));
    line(t.totalNumberOfLeaks(), std::to_string(summary.total_leak_num));
    line(t.totalEstimateLossesPerYear(), LeakFormat::loss(summary.total_leak_loss, project->flow_unit));
    line(t.totalEstimateCostsPerYear(), LeakFormat::cost(summary.total_leak_cost, project->currency_unit));
    line(t.projectStartTime(), LeakFormat::date(project->create_at));
    line(t.projectEndTime(), LeakFormat::date(project->update_at));
    // The repair figures as the project summary shows them, from the same totals.
    const RepairTotals repairs = repairTotals(leaks, states.repairState);
    for (int i = 0; i < kRepairStatusCount; ++i) {
        const auto status = static_cast<RepairStatus>(i);
        line(t.cliLeaksWithStatus().arg(repairStatusLabel(status, t)), std::to_string(repairs.leaksWith(status)));
    }
    line(t.openLossesPerYear(), LeakFormat::loss(repairs.openLoss, project->flow_unit));
    line(t.openCostsPerYear(), LeakFormat::cost(repairs.openCost, project->currency_unit));
    line(t.savingsPerYear(), LeakFormat::cost(repairs.savedCost, project->currency_unit));
    const ProjectEnergy energy = states.energyState.energyOf(project->id);
    const EnergyTotals totals = energyTotals(leaks, *project, energy, states.repairState);
    line(t.energyPerYear(), kWhText(totals.kWh));
    line(t.co2PerYear(), co2Text(totals.co2Kg));
    if (totals.energyCost)
        line(t.energyCostPerYear(), LeakFormat::cost(*totals.energyCost, project->currency_unit));
    line(t.openEnergyPerYear(), kWhText(totals.openKWh));
    line(t.openCo2PerYear(), co2Text(totals.openCo2Kg));
    line(t.savedEnergyPerYear(), kWhText(totals.realisedKWh));
    line(t.savedCo2PerYear(), co2Text(totals.realisedCo2Kg));
    // One line per leak, its figures as the leak's panel shows them; the status stays last.
    std::cout << "\n";
    const std::string year = t.year().toStdString();
    const std::string months = t.months().toStdString();
    for (const auto& leak : leaks) {
        const LeakEnergy figures
            = leakEnergy(*leak, *project, energy, states.repairState.findRepairByLeakID(leak->id).get());
        const std::string cells[] = { leak->id, leak->tag, leak->location, leak->grp,
            LeakFormat::distance(leak->distance, project->distance_unit),
            LeakFormat::pressure(leak->pressure, project->pressure_unit), LeakFormat::soundLevel(leak->sound_level),
            std::to_string(leak->leakage_grade), LeakFormat::loss(leak->calculate_loss, project->flow_unit),
            LeakFormat::costPerYear(leak->calculate_costs, project->currency_unit, year),
            LeakFormat::dateTime(leak->create_at), LeakFormat::dateTime(leak->update_at), kWhText(figures.kWhPerYear),
            co2Text(figures.co2KgPerYear),
            figures.energyCostPerYear
                ? LeakFormat::costPerYear(*figures.energyCostPerYear, project->currency_unit, year)
                : std::string("-"),
            figures.paybackMonths ? monthsText(*figures.paybackMonths) + " " + months : std::string("-"),
            repairStatusText(states.repairState.statusOf(leak->id)) };
        std::string text;
        for (const std::string& cell : cells)
            text += (text.empty() ? "" : "\t") + oneLine(cell);
        std::cout << text << "\n";
    }
    return 0;
}

int runSetProject(AppStates& states, const VerbArguments& args)
{
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    ProjectDetailState detail = openProjectDetail(states, project->id);
    const bool metric = states.unitSystemState.isMetricSystem();
    SettingsForm form = settingsFormOf(*project);
    // A unit is taken only where the settings panel's menu offers it.
    for (const bool flow : { true, false }) {
        const QString option = flow ? "--flow-unit" : "--pressure-unit";
        if (!args.values.count(option))
            continue;
        const QString unit = args.value(option);
        const std::string shown = flow ? project->flow_unit : project->pressure_unit;
        const QStringList offered = flow ? flowUnitChoices(metric, shown) : pressureUnitChoices(metric, shown);
        if (unit.toStdString() == shown)
            continue;
        if (!offered.contains(unit)) {
            std::cerr << "quor: " << option.mid(2).toStdString() << " \"" << unit.toStdString() << "\" is not offered"
                      << (offered.isEmpty() ? std::string(" here")
                                            : " (choose from " + offered.join(", ").toStdString() + ")")
                      << std::endl;
            return 2;
        }
        // The price follows a new volume unit, unless --cost gives the new price.
        constexpr std::size_t cost = fieldIndex(SettingsField::Cost);
        if (flow)
            form[cost] = chooseFlowUnit(detail, *project, unit.toStdString(), form[cost]);
        else
            choosePressureUnit(detail, unit.toStdString());
    }
    const std::string volume = shownVolumeUnit(detail, *project);
    const auto label = [&](SettingsField field) { return settingsFieldLabel(field, t, volume); };
    if (!takeFieldOptions(args, settingsFields(), form, label, t))
        return 1;
    ConsoleDialogs dialogs;
    const auto leaks = states.leakState.leaksOfProject(project->id);
    const SaveSettingsResult result = saveProjectSettings(states, dialogs, t, detail, project, leaks, form);
    sayCheckMessages(settingsFields(), result.checkMessages, label);
    return exitCodeOf(result.outcome);
}

// A leak's repair history, oldest first: when (local time), status, who, note; tab-separated.
int runHistory(AppStates& states, const VerbArguments& args)
{
    if (!states.loadAll())
        return 1;
    const std::string id = args.operands.first().toStdString();
    if (!states.leakState.findLeakByID(id)) {
        sayError(localizationsFor(args.value("--lang")).cliNoLeak().arg(quoted(QString::fromStdString(id))));
        return 1;
    }
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    for (const RepairHistoryLine& line : repairHistoryLines(states, id, t)) {
        const std::string cells[] = { line.when, line.status, line.who, line.note };
        std::string text;
        for (const std::string& cell : cells)
            text += (text.empty() ? "" : "\t") + oneLine(cell);
        std::cout << text << "\n";
    }
    return 0;
}

int runRepair(AppStates& states, const VerbArguments& args)
{
    if (!states.loadAll())
        return 1;
    if (!args.values.count("--status"))
        return usage("repair needs --status");
    const std::string id = args.operands.first().toStdString();
    const auto leak = states.leakState.findLeakByID(id);
    if (!leak) {
        sayError(localizationsFor(args.value("--lang")).cliNoLeak().arg(quoted(QString::fromStdString(id))));
        return 1;
    }
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    // What is not given stays as stored.
    RepairForm form = repairFormOf(states.repairState.findRepairByLeakID(id).get());
    const auto label = [&t](RepairField field) { return repairFieldLabel(field, t); };
    if (!takeFieldOptions(args, repairFields(), form, label, t))
        return 1;
    ConsoleDialogs dialogs;
    const SaveRepairResult result = saveRepair(states, dialogs, t, *leak, form, true);
    sayCheckMessages(repairFields(), result.checkMessages, label);
    return exitCodeOf(result.outcome);
}

int runSetEnergy(AppStates& states, const VerbArguments& args)
{
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    const bool metric = states.unitSystemState.isMetricSystem();
    // What is not given stays as stored; the specific power is in the unit system's unit.
    EnergyForm form = energyFormOf(states.energyState.energyOf(project->id), metric);
    const auto label = [&](EnergyField field) { return energyFieldLabel(field, t, metric, project->currency_unit); };
    if (!takeFieldOptions(args, energyFields(), form, label, t))
        return 1;
    ConsoleDialogs dialogs;
    const SaveEnergyResult result = saveEnergy(states, dialogs, t, project->id, form, metric, true);
    // The energy checks name the value refused in their messages.
    sayCheckMessages(energyFields(), result.checkMessages, [](EnergyField) { return QString(); });
    return exitCodeOf(result.outcome);
}

// A path as the user gave it: a folder reached through its descriptor is named by its own bytes.
std::string shownPath(const QString& path)
{
    static const QRegularExpression opened("^/proc/self/fd/(\\d+)(/.*)?$");
    const QRegularExpressionMatch match = opened.match(path);
    if (match.hasMatch()) {
        const auto folder = openedFolders().find(match.captured(1).toInt());
        if (folder != openedFolders().end())
            return folder->second.toStdString() + match.captured(2).toStdString();
    }
    return path.toStdString();
}

// A command that writes a file, run with the console's dialogs: the file's path goes to standard
// output once it is written.
int runWritingCommand(const std::function<Outcome(Dialogs& dialogs, QString* written)>& command)
{
    ConsoleDialogs dialogs;
    QString written;
    const Outcome outcome = command(dialogs, &written);
    // A document sent to standard output is the output: its path would end up inside it.
    if (outcome == Outcome::Done && !isStandardOutput(written))
        std::cout << shownPath(written) << std::endl;
    return exitCodeOf(outcome);
}

// --paper a4|letter into `paper`, which keeps the chosen paper without it; false after the usage.
bool paperOption(const VerbArguments& args, Paper& paper)
{
    if (!args.values.count("--paper"))
        return true;
    const auto named = paperOf(args.value("--paper").toStdString());
    if (!named) {
        usage("unknown paper '" + args.value("--paper").toStdString() + "': use a4 or letter");
        return false;
    }
    paper = *named;
    return true;
}

int runReport(AppStates& states, const VerbArguments& args)
{
    // A paper of another name is a mistake in the command, whatever the data holds.
    ReportRequest request;
    request.paper = chosenPaper(states.data);
    if (!paperOption(args, request.paper))
        return 2;
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    mirrorProjectMedia(states, project->id);
    request.project = project;
    request.leaks = states.leakState.leaksOfProject(project->id);
    request.summary = summarize(project, request.leaks);
    // As the project screen would: an empty record where none is stored (the checks then stop).
    request.customer = states.customerState.findCustomerByID(project->id);
    if (!request.customer) {
        request.customer = std::make_shared<Customer>();
        request.customer->id = project->id;
    }
    request.company = states.serviceCompanyState.findServiceCompanyByID(kServiceCompanyId);
    if (!request.company)
        request.company = std::make_shared<ServiceCompany>();
    if (args.values.count("--leaks")) {
        for (const QString& id : args.value("--leaks").split(',', Qt::SkipEmptyParts)) {
            const auto it = std::find_if(request.leaks.begin(), request.leaks.end(),
                [&](const auto& leak) { return leak->id == id.toStdString(); });
            if (it == request.leaks.end()) {
                sayError(localizationsFor(args.value("--lang"))
                             .cliProjectHasNoLeak()
                             .arg(quoted(QString::fromStdString(project->id)), quoted(id)));
                return 1;
            }
            request.selected.push_back(*it);
        }
        // In the project's order, as the screen's print boxes give them.
        std::vector<std::shared_ptr<Leak>> ordered;
        for (const auto& leak : request.leaks) {
            if (std::find(request.selected.begin(), request.selected.end(), leak) != request.selected.end())
                ordered.push_back(leak);
        }
        request.selected = ordered;
    } else {
        request.selected = request.leaks;
    }
    request.outputPath = args.value("--out");
    return runWritingCommand([&](Dialogs& dialogs, QString* written) {
        return runGenerateReport(
            states.data.storage(), dialogs, localizationsFor(args.value("--lang")), request, written);
    });
}

int runCompare(AppStates& states, const VerbArguments& args)
{
    if (!states.loadAll())
        return 1;
    const auto earlier = findProject(states, args.operands[0], localizationsFor(args.value("--lang")));
    if (!earlier)
        return 1;
    const auto later = findProject(states, args.operands[1], localizationsFor(args.value("--lang")));
    if (!later)
        return 1;
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    // Read the wrong way round, the later survey's new leaks would count as fixed.
    if (const QString problem = comparisonOrderProblem(*earlier, *later, t); !problem.isEmpty()) {
        std::cerr << "quor: " << problem.toStdString() << std::endl;
        return 1;
    }
    const SurveyComparison comparison = compareWithEarlier(states, earlier, later);

    // Costs stay in each survey's own currency.
    const auto cost = [](const std::shared_ptr<Leak>& leak, const Project& project) {
        return leak ? LeakFormat::cost(leak->calculate_costs, project.currency_unit) : std::string("-");
    };
    for (const ComparedLeak& leak : comparison.leaks) {
        const std::string cells[] = { matchClassText(leak.matchClass), leak.tag, leak.earlier ? leak.earlier->id : "-",
            leak.later ? leak.later->id : "-", cost(leak.earlier, *earlier), cost(leak.later, *later) };
        std::string text;
        for (const std::string& cell : cells)
            text += (text.empty() ? "" : "\t") + oneLine(cell);
        std::cout << text << "\n";
    }
    std::cout << "\n";
    const auto line = [](const QString& label, const std::string& value) {
        std::cout << label.toStdString() << ": " << value << "\n";
    };
    const std::pair<MatchClass, QString> classes[]
        = { { MatchClass::Fixed, t.compareFixedLeaks() }, { MatchClass::Recurring, t.compareRecurringLeaks() },
              { MatchClass::FailedRepair, t.compareFailedRepairLeaks() }, { MatchClass::New, t.compareNewLeaks() },
              { MatchClass::Untagged, t.compareUntaggedLeaks() } };
    for (const auto& [matchClass, name] : classes) {
        const ClassTotals& totals = comparison.of(matchClass);
        line(name, std::to_string(totals.count));
        line(t.compareLossesEarlier().arg(name), LeakFormat::loss(totals.earlierLoss, later->flow_unit));
        line(t.compareLossesLater().arg(name), LeakFormat::loss(totals.laterLoss, later->flow_unit));
        line(t.compareCostsEarlier().arg(name), LeakFormat::cost(totals.earlierCost, earlier->currency_unit));
        line(t.compareCostsLater().arg(name), LeakFormat::cost(totals.laterCost, later->currency_unit));
    }
    line(t.compareSavingsPerYear(), LeakFormat::cost(comparison.savingsPerYear(), earlier->currency_unit));

    if (!args.flags.count("--mark-verified"))
        return 0;
    // Leaks verified already keep their history as it is: running the comparison again adds nothing.
    const std::vector<std::shared_ptr<Leak>> fixed = fixedLeaksToVerify(states, comparison);
    if (const auto failure = markVerified(states, fixed, *later, t)) {
        std::cerr << t.markVerifiedError().toStdString() << ": " << *failure << std::endl;
        return 1;
    }
    std::cerr << t.markVerified().toStdString() << ": "
              << t.compareMarkedVerified().arg(fixed.size()).arg(QString::fromStdString(earlier->name)).toStdString()
              << std::endl;
    return 0;
}

int runWorkOrder(AppStates& states, const VerbArguments& args)
{
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    const AppLocalizations& t = localizationsFor(args.value("--lang"));
    mirrorProjectMedia(states, project->id);
    WorkOrderRequest request = workOrderRequest(states, project);
    if (args.values.count("--status")) {
        request.statuses.clear();
        for (const QString& text : args.value("--status").split(',', Qt::SkipEmptyParts)) {
            const auto status = repairStatusOf(text.trimmed().toStdString());
            if (!status) {
                std::cerr << "quor: " << t.repairStatusUnknown().arg("\"" + text + "\"").toStdString() << std::endl;
                return 1;
            }
            if (std::find(request.statuses.begin(), request.statuses.end(), *status) == request.statuses.end())
                request.statuses.push_back(*status);
        }
        if (request.statuses.empty()) {
            std::cerr << "quor: " << t.repairStatusUnknown().arg("\"\"").toStdString() << std::endl;
            return 1;
        }
    }
    if (!paperOption(args, request.paper))
        return 2;
    request.outputPath = args.value("--out");
    return runWritingCommand([&](Dialogs& dialogs, QString* written) {
        return runGenerateWorkOrder(states.data.storage(), dialogs, t, request, written);
    });
}

int runLabels(AppStates& states, const VerbArguments& args)
{
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    LabelsRequest request = labelsRequest(states, project);
    if (args.values.count("--leaks")) {
        // In the order given: the sheet is printed for the leaks about to be tagged, in the order
        // they are walked to.
        std::vector<std::shared_ptr<Leak>> chosen;
        for (const QString& text : args.value("--leaks").split(',', Qt::SkipEmptyParts)) {
            const std::string id = text.trimmed().toStdString();
            const auto it = std::find_if(
                request.leaks.begin(), request.leaks.end(), [&](const auto& leak) { return leak->id == id; });
            if (it == request.leaks.end()) {
                sayError(localizationsFor(args.value("--lang"))
                             .cliProjectHasNoLeak()
                             .arg(quoted(QString::fromStdString(project->id)), quoted(QString::fromStdString(id))));
                return 1;
            }
            chosen.push_back(*it);
        }
        request.leaks = std::move(chosen);
    }
    if (!paperOption(args, request.paper))
        return 2;
    if (args.values.count("--skip")) {
        const int perSheet = TagLabels::sheetOf(request.paper).perSheet();
        bool number = false;
        const int skip = args.value("--skip").toInt(&number);
        if (!number || skip < 0 || skip >= perSheet)
            return usage("--skip takes the number of labels already used on the first sheet, 0 to "
                + std::to_string(perSheet - 1));
        request.skip = skip;
    }
    request.cutMarks = args.flags.count("--cut-marks") > 0;
    if (args.values.count("--public-url")) {
        const auto address = FieldDevices::addressOf(args.value("--public-url").toStdString());
        if (!address)
            return usage("--public-url takes an http or https address with a host and nothing after it");
        request.publicUrl = *address;
    }
    request.outputPath = args.value("--out");
    return runWritingCommand([&](Dialogs& dialogs, QString* written) {
        return runGenerateLabels(
            states.data.storage(), dialogs, localizationsFor(args.value("--lang")), request, written);
    });
}

int runExport(AppStates& states, const VerbArguments& args)
{
    // The format and the delimiter are checked before anything is read.
    const QString out = args.value("--out");
    const std::optional<SheetFormat> byName = out.isEmpty() ? std::nullopt : sheetFormatOf(out);
    const bool named = byName.has_value();
    const SheetFormat namedFormat = byName.value_or(SheetFormat::Xlsx);
    const QString name = args.value("--format");
    if (!name.isEmpty() && name != "csv" && name != "xlsx")
        return usage("unknown format '" + name.toStdString() + "': use csv or xlsx");
    if (name.isEmpty() && !named)
        return usage("--format csv|xlsx is needed (or --out naming a .csv or .xlsx file)");
    const SheetFormat format = name.isEmpty() ? namedFormat : name == "csv" ? SheetFormat::Csv : SheetFormat::Xlsx;
    if (named && namedFormat != format)
        return usage("--out '" + out.toStdString() + "' is not a " + name.toStdString() + " file");
    char delimiter = ',';
    if (args.values.count("--delimiter")) {
        const std::string text = args.value("--delimiter").toStdString();
        if (format != SheetFormat::Csv)
            return usage("--delimiter is for CSV files");
        if (text.size() != 1 || text == "\"" || text == "\r" || text == "\n")
            return usage("--delimiter takes one character other than a quote or a line break");
        delimiter = text.front();
    }
    const auto project = loadedProject(states, args);
    if (!project)
        return 1;
    ExportRequest request = exportRequest(states, project, format);
    request.delimiter = delimiter;
    request.outputPath = out;
    return runWritingCommand([&](Dialogs& dialogs, QString* written) {
        return runExportLeaks(states.data.storage(), dialogs, localizationsFor(args.value("--lang")), request, written);
    });
}

// What is wrong with a verb's operands that can be told before the data is looked at; empty when
// nothing is.
std::string operandProblem(const std::string& verb, const QStringList& operands)
{
    if (verb == "unit-system" && !operands.isEmpty() && operands.first() != "metric" && operands.first() != "imperial")
        return "unknown unit system '" + operands.first().toStdString() + "': use metric or imperial";
    if (verb == "migrate-to") {
        // Another database's address would be read as a database name on the local server.
        static const QRegularExpression scheme("^([A-Za-z][A-Za-z0-9+.-]*)://");
        const QString given = scheme.match(operands.first()).captured(1).toLower();
        if (!given.isEmpty() && given != "postgresql" && given != "postgres")
            return "migrate-to takes a PostgreSQL address (postgresql://… or a connection string such as "
                   "\"host=… dbname=…\"), not a "
                + given.toStdString() + ":// one";
    }
    return {};
}

int runMigrateTo(AppStates& states, const VerbArguments& args)
{
    try {
        std::cout << migrateTo(states.data.storage(), args.operands.first().toStdString()) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "quor: moving in failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

int runUnitSystem(AppStates& states, const VerbArguments& args)
{
    if (args.operands.size() > 1)
        return usage("unit-system takes at most one operand");
    try {
        states.unitSystemState.loadUnitSystems();
        if (args.operands.isEmpty()) {
            std::cout << (states.unitSystemState.isMetricSystem() ? "metric" : "imperial") << std::endl;
            return 0;
        }
        const QString system = args.operands.first();
        if (system != "metric" && system != "imperial")
            return usage();
        states.unitSystemState.saveUnitSystem(system == "metric" ? "Metric" : "Imperial");
    } catch (const std::exception& e) {
        std::cerr << "exception: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

} // namespace

bool takeGlobalOptions(QStringList& args, GlobalOptions& options)
{
    for (const auto& [name, value] :
        { std::pair { "--data-dir", &options.dataDir }, std::pair { "--database", &options.database } }) {
        const int i = args.indexOf(name);
        if (i < 0)
            continue;
        if (i + 1 >= args.size())
            return false;
        *value = args[i + 1];
        args.remove(i, 2);
    }
    return true;
}

namespace {

// When a verb changes the data (and so needs the data folder to itself).
enum class Changes {
    Never,
    Always,
    WithOperand, // when given an operand
    WithFlag,    // when given one of its flags
};

// Phones of the field page: `devices pair NAME [--role view|repair] [--public-url URL]` prints a
// one-time pairing link, `devices list` the devices (name, role, paired, last seen, revoked),
// `devices revoke NAME` ends a device's access. None of them claims the data folder: they must work
// beside a running `quor serve` (their rows are the field page's own).
int runDevices(AppStates& states, const VerbArguments& args)
{
    const QStringList& ops = args.operands;
    const QString action = ops.value(0);
    const bool named = action == "pair" || action == "revoke";
    if (!(named && ops.size() == 2) && !(action == "list" && ops.size() == 1))
        return usage("devices needs pair <name>, list or revoke <name>");
    if ((args.values.count("--role") || args.values.count("--public-url")) && action != "pair")
        return usage("--role and --public-url go with devices pair");
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    DBManager& db = states.data.db();
    try {
        if (action == "pair") {
            const QString role = args.values.count("--role") ? args.value("--role") : QStringLiteral("repair");
            const FieldDevices::NewPairing pairing
                = FieldDevices::createPairing(db, ops[1].toStdString(), role.toStdString(), now);
            switch (pairing.refusal) {
            case FieldDevices::Refusal::None:
                break;
            case FieldDevices::Refusal::NameTaken:
                sayError(QStringLiteral("a device named %1 is paired already: revoke it first or choose another name")
                             .arg(quoted(ops[1].trimmed())));
                return 1;
            case FieldDevices::Refusal::BadRole:
                return usage("--role is view or repair");
            case FieldDevices::Refusal::NameTooLong:
                return usage(
                    "a device name has at most " + std::to_string(FieldDevices::kMaxNameLength) + " characters");
            default:
                return usage("an empty id or name");
            }
            // The address the phone reaches: the one given, else the team's, else this computer's.
            QString address;
            if (args.values.count("--public-url")) {
                const auto given = FieldDevices::addressOf(args.value("--public-url").toStdString());
                if (!given)
                    return usage("--public-url takes an http or https address with a host and nothing after it");
                address = QString::fromStdString(*given);
            }
            if (address.isEmpty())
                address = QString::fromStdString(FieldDevices::publicUrl(db));
            if (address.isEmpty())
                address = QStringLiteral("http://127.0.0.1:8765");
            std::cout << FieldDevices::pairingLink(address.toStdString(), pairing.code) << "\n";
            return 0;
        }
        if (action == "revoke") {
            const int revoked = FieldDevices::revokeDevices(db, ops[1].toStdString(), now);
            if (revoked == 0) {
                sayError(QStringLiteral("no paired device is named %1").arg(quoted(ops[1].trimmed())));
                return 1;
            }
            return 0;
        }
        const auto stamp = [](const std::optional<std::string>& seconds) {
            return seconds ? Utils::formatDateFromSecondFromEpoch(*seconds) : std::string("-");
        };
        for (const FieldDevice& device : FieldDevices::listDevices(db)) {
            const std::string cells[] = { device.name, device.role,
                Utils::formatDateFromSecondFromEpoch(device.created_at), stamp(device.last_seen_at),
                device.revoked_at ? "revoked " + stamp(device.revoked_at) : "paired" };
            std::string text;
            for (const std::string& cell : cells)
                text += (text.empty() ? "" : "\t") + oneLine(cell);
            std::cout << text << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        sayError(QString::fromStdString(e.what()));
        return 1;
    }
}

// Ends the event loop when the process is asked to stop (SIGINT, SIGTERM): the handler only writes
// a byte into a pipe, whose other end the loop watches, so the loop ends between two requests and
// the server closes its connections and the database as it would after any command.
class QuitOnSignals {
public:
    QuitOnSignals()
    {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
            char byte = 0;
            while (::read(s_pipe[0], &byte, 1) > 0) { }
            QCoreApplication::quit();
        });
        struct sigaction action { };
        action.sa_handler = [](int) {
            const int saved = errno;
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
            errno = saved;
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : { SIGINT, SIGTERM })
            ::sigaction(signal, &action, &m_previous[signal == SIGINT ? 0 : 1]);
    }
    ~QuitOnSignals()
    {
        if (!m_notifier)
            return;
        ::sigaction(SIGINT, &m_previous[0], nullptr);
        ::sigaction(SIGTERM, &m_previous[1], nullptr);
        m_notifier.reset();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    static inline int s_pipe[2] = { -1, -1 };
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous[2] {};
};

// The field page's server: `serve [--listen ADDRESS:PORT] [--public-url URL] [--tls-cert FILE
// --tls-key FILE]`. It does not claim the data folder: the window may run beside it, and each
// reads what the other wrote.
int runServe(AppStates& states, const VerbArguments& args)
{
    if (!args.operands.isEmpty())
        return usage("serve takes no operand");
    FieldServerOptions options;
    if (args.values.count("--listen"))
        options.http.listen = args.value("--listen");
    if (!parseListenAddress(options.http.listen))
        return usage(quoted(options.http.listen).toStdString()
            + " is not an address and port such as 127.0.0.1:8765 or [::1]:8765");
    options.http.certificateFile = args.value("--tls-cert");
    options.http.keyFile = args.value("--tls-key");
    if (options.http.certificateFile.isEmpty() != options.http.keyFile.isEmpty())
        return usage("--tls-cert and --tls-key go together");
    if (QCoreApplication::instance() == nullptr) {
        sayError(QStringLiteral("serve needs the program's event loop"));
        return 1;
    }
    DBManager& db = states.data.db();
    try {
        if (args.values.count("--public-url")
            && !FieldDevices::setPublicUrl(db, args.value("--public-url").toStdString()))
            return usage(quoted(args.value("--public-url")).toStdString()
                + " is not an http or https address of a host, such as https://quor.example.com");
    } catch (const std::exception& e) {
        sayError(QString::fromStdString(e.what()));
        return 1;
    }

    QuitOnSignals quit;
    FieldServer server(states, options);
    QString error;
    if (!server.start(&error)) {
        sayError(error);
        return 1;
    }
    const QHostAddress address = server.http().address();
    const QString host
        = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]" : address.toString();
    std::cout << "quor serve: listening on " << (server.http().usesTls() ? "https" : "http") << "://"
              << host.toStdString() << ":" << server.port() << std::endl;
    try {
        if (const std::string shared = FieldDevices::publicUrl(db); !shared.empty())
            std::cout << "quor serve: the field page's public address is " << shared << std::endl;
    } catch (const std::exception&) {
    }
    QCoreApplication::exec();
    server.stop();
    std::cout << "quor serve: stopped" << std::endl;
    return 0;
}

// One verb of the command line: its arguments, whether it changes data, what it runs, and its line
// in the usage text.
struct Verb {
    const char* name;
    QStringList valueOptions;
    QStringList flagOptions;
    int operands; // exactly this many, none empty; -1: what the verb itself checks
    Changes changes;
    int (*run)(AppStates&, const VerbArguments&);
    const char* synopsis; // the arguments after the name; "\n" continues them on a new line
    const char* summary;  // "\n" continues it on a new line under its start
};

const std::vector<Verb>& verbs()
{
    static const std::vector<Verb> table = {
        { "list", {}, {}, 0, Changes::Never, runList, "", "projects: id, name, leaks, start, end" },
        { "import", { "--lang" }, {}, 1, Changes::Always, runImport, "<export-folder> [--lang en|de|zh]",
            "import a detector export folder" },
        { "delete", { "--lang" }, { "--yes" }, 1, Changes::Always, runDelete, "<project-id> --yes [--lang en|de|zh]",
            "delete a project with its leaks, customer and media" },
        { "show", { "--lang" }, {}, 1, Changes::Never, runShow, "<project-id> [--lang en|de|zh]",
            "a project's settings, totals and leaks" },
        { "set-project", QStringList { "--lang", "--flow-unit", "--pressure-unit" } + fieldOptions(settingsFields()),
            {}, 1, Changes::Always, runSetProject,
            "<project-id> [--name T] [--note T] [--currency T] [--cost X] [--hours N]\n"
            "[--flow-unit U] [--pressure-unit U] [--lang en|de|zh]",
            "save a project's settings, converting its leaks" },
        { "set-energy", QStringList { "--lang" } + fieldOptions(energyFields()), {}, 1, Changes::Always, runSetEnergy,
            "<project-id> [--specific-power X] [--emission-factor Y]\n[--energy-price Z] [--lang en|de|zh]",
            "save a project's energy figures: kW per m3/min (per 100 cfm\n"
            "when imperial), kg CO2 per kWh, price per kWh (\"\": none)" },
        { "unit-system", {}, {}, -1, Changes::WithOperand, runUnitSystem, "[metric|imperial]",
            "show or set the units the application offers" },
        { "report", { "--lang", "--out", "--leaks", "--paper" }, {}, 1, Changes::Never, runReport,
            "<project-id> [--out <file.pdf>] [--lang en|de|zh] [--leaks <id>,<id>...]\n[--paper a4|letter]",
            "write a project's PDF report (all leaks unless --leaks)" },
        { "repair", QStringList { "--lang" } + fieldOptions(repairFields()), {}, 1, Changes::Always, runRepair,
            "<leak-id> --status S [--assignee T] [--due YYYY-MM-DD] [--note T] [--cost X]",
            "set a leak's repair status (S: open, assigned, repaired,\n"
            "verified or deferred); its history keeps the change" },
        { "history", { "--lang" }, {}, 1, Changes::Never, runHistory, "<leak-id> [--lang en|de|zh]",
            "a leak's repair history, oldest first: when, status, who,\nnote" },
        { "compare", { "--lang" }, { "--mark-verified" }, 2, Changes::WithFlag, runCompare,
            "<earlier-project-id> <later-project-id> [--lang en|de|zh] [--mark-verified]",
            "leaks fixed, recurring, failed-repair (found again after a\n"
            "repair), new and untagged since the earlier survey, matched\n"
            "by tag; --mark-verified verifies the fixed" },
        { "work-order", { "--lang", "--out", "--status", "--paper" }, {}, 1, Changes::Never, runWorkOrder,
            "<project-id> [--out <file.pdf>] [--lang en|de|zh] [--status S,S...]\n[--paper a4|letter]",
            "write a project's PDF work order, costliest leak first\n"
            "(its open and assigned leaks unless --status)" },
        { "labels", { "--lang", "--out", "--leaks", "--paper", "--skip", "--public-url" }, { "--cut-marks" }, 1,
            Changes::Never, runLabels,
            "<project-id> [--out <file.pdf>] [--lang en|de|zh]\n[--leaks <id>,<id>...] [--cut-marks] "
            "[--paper a4|letter]\n[--skip N] [--public-url <url>]",
            "write sheets of leak labels with QR codes: A4 3 x 8,\n"
            "Letter 3 x 10 (every leak of the project unless\n"
            "--leaks; --skip: labels used on the first sheet;\n"
            "codes open the field page at --public-url or the\n"
            "address stored by quor serve)" },
        { "export", { "--lang", "--out", "--format", "--delimiter" }, {}, 1, Changes::Never, runExport,
            "<project-id> --format csv|xlsx [--out <file>] [--lang en|de|zh]\n[--delimiter ';']",
            "write a project's leaks as a spreadsheet: CSV, or an Excel\n"
            "workbook with the settings and totals on a second sheet" },
        { "devices", { "--role", "--public-url" }, {}, -1, Changes::Never, runDevices,
            "pair <name> [--role view|repair] [--public-url <url>]\n| list | revoke <name>",
            "phones of the field page: a one-time pairing link\n(10 minutes), the paired devices, or revoke one" },
        { "serve", { "--listen", "--public-url", "--tls-cert", "--tls-key" }, {}, 0, Changes::Never, runServe,
            "[--listen <address:port>] [--public-url <url>]\n[--tls-cert <file> --tls-key <file>]",
            "serve the field page for the crews' phones until\n"
            "stopped (SIGINT, SIGTERM); 127.0.0.1:8765 unless\n"
            "--listen; --public-url stores the team's address" },
        { "migrate-to", {}, {}, 1, Changes::Always, runMigrateTo, "<postgresql-url>",
            "copy the local database with its media into an empty\n"
            "PostgreSQL database, checking counts and sizes after" },
    };
    return table;
}

// The usage text, one entry per verb: the summary beside a short synopsis, under a long one.
std::string usageText()
{
    constexpr std::size_t kSummaryColumn = 45;
    std::string text = "usage: quor [--data-dir <dir>] [--database <url>] <command>\n"
                       "       quor --help | -h | --version\n";
    for (const Verb& verb : verbs()) {
        std::string synopsis = verb.name;
        if (*verb.synopsis)
            synopsis += std::string(" ") + verb.synopsis;
        // A continued synopsis lines up under the verb's first argument.
        const std::string indent(2 + std::string(verb.name).size() + 1, ' ');
        for (std::size_t at = synopsis.find('\n'); at != std::string::npos; at = synopsis.find('\n', at + 1))
            synopsis.insert(at + 1, indent);
        std::string entry = "  " + synopsis;
        if (synopsis.find('\n') == std::string::npos && entry.size() + 3 <= kSummaryColumn)
            entry += std::string(kSummaryColumn - entry.size(), ' ');
        else
            entry += "\n" + std::string(kSummaryColumn, ' ');
        // A long summary goes on under its first line.
        std::string summary = verb.summary;
        for (std::size_t at = summary.find('\n'); at != std::string::npos; at = summary.find('\n', at + 1))
            summary.insert(at + 1, std::string(kSummaryColumn, ' '));
        text += entry + summary + "\n";
    }
    return text;
}

int usage(const std::string& problem)
{
    if (!problem.empty())
        std::cerr << "quor: " << problem << "\n";
    std::cerr << usageText();
    return 2;
}

int runVerb(const QStringList& arguments)
{
    QStringList args = arguments;
    GlobalOptions options;
    if (!takeGlobalOptions(args, options) || args.isEmpty())
        return usage();
    // Help and version are answered before the data folder is looked at.
    const QString name = args.takeFirst();
    if (name == "--help" || name == "-h") {
        std::cout << usageText();
        return 0;
    }
    if (name == "--version") {
        std::cout << "quor " QUOR_VERSION "\n";
        return 0;
    }
    if (name.startsWith("-"))
        return usage("unknown option '" + name.toStdString() + "'");
    const auto verb = std::find_if(verbs().begin(), verbs().end(), [&](const Verb& v) { return name == v.name; });
    if (verb == verbs().end())
        return usage("unknown verb '" + name.toStdString() + "'");

    std::string problem;
    auto parsed = parseVerbArguments(args, verb->valueOptions, verb->flagOptions, problem);
    if (parsed && verb->operands >= 0 && !operandsGiven(*parsed, verb->operands)) {
        const auto given = static_cast<int>(parsed->operands.size());
        if (given < verb->operands)
            problem = std::string(verb->name) + " needs " + std::to_string(verb->operands)
                + (verb->operands == 1 ? " operand" : " operands") + ", " + std::to_string(given) + " given";
        else if (given > verb->operands)
            problem = std::string(verb->name) + " takes " + std::to_string(verb->operands)
                + (verb->operands == 1 ? " operand" : " operands") + ", " + std::to_string(given) + " given";
        else
            problem = "an empty id or name";
        return usage(problem);
    }
    if (!parsed)
        return usage(problem);
    if (const std::string wrong = operandProblem(verb->name, parsed->operands); !wrong.empty())
        return usage(wrong);
    // A path is taken as the bytes given (a folder on a stick written in a legacy encoding);
    // any other text is refused rather than stored with its characters replaced.
    const auto refuse = [](const std::string& what) {
        std::cerr << "quor: " << what << std::endl;
        return 2;
    };
    for (const auto& [option, value] : parsed->values) {
        if (option != "--out" && undecoded(value))
            return refuse(option.toStdString() + ": the text is not valid UTF-8");
    }
    const bool folderOperand = std::string(verb->name) == "import";
    for (QString& operand : parsed->operands) {
        if (!folderOperand && undecoded(operand))
            return refuse("\"" + operand.toStdString() + "\" is not valid UTF-8");
        // A folder that cannot be reached is named as near as text can: the import says it is missing.
        if (folderOperand)
            operand = pathArgument(operand).value_or(operand);
    }
    if (undecoded(options.database))
        return refuse("--database: the text is not valid UTF-8");
    // A file or folder to write is made with exactly the name given, or not at all.
    const std::pair<const char*, QString*> written[]
        = { { "--data-dir", &options.dataDir }, { "--out", &parsed->values["--out"] } };
    for (const auto& [option, path] : written) {
        const std::optional<QString> reached = pathArgument(*path);
        if (!reached)
            return refuse(std::string(option) + ": \"" + path->toStdString()
                + "\" is not valid UTF-8, and only the names of folders that exist may be in another encoding");
        *path = *reached;
    }
    if (parsed->values["--out"].isEmpty())
        parsed->values.erase("--out");
    AppData data(options.dataDir, options.database);
    AppStates states(data);
    const bool changes = verb->changes == Changes::Always
        || (verb->changes == Changes::WithOperand && !parsed->operands.isEmpty())
        || (verb->changes == Changes::WithFlag && !parsed->flags.empty());
    qint64 holder = 0;
    if (changes && !data.claim(&holder)) {
        const AppLocalizations& t = localizationsFor(parsed->value("--lang"));
        std::cerr << t.alreadyRunningTitle().toStdString() << ": "
                  << t.alreadyRunning().arg(data.storage().appPath()).arg(holder).toStdString() << std::endl;
        return 1;
    }
    return verb->run(states, *parsed);
}

// Standard output holds the command's result: when it could not be written (a full disk, a closed
// output) the command fails, saying why on standard error.
int checkOutputWritten(int code)
{
    // After a write that failed earlier, flushing what is still buffered fails again and gives the
    // reason.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (std::cout && flushed && !std::ferror(stdout))
        return code;
    std::cerr << "quor: cannot write the output" << (error ? std::string(": ") + std::strerror(error) : std::string())
              << std::endl;
    return code == 0 ? 1 : code;
}

} // namespace

QStringList decodeArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            undecodedArguments()[text] = bytes;
        args << text;
    }
    return args;
}

std::optional<QString> pathArgument(const QString& argument)
{
    const auto found = undecodedArguments().find(argument);
    if (found == undecodedArguments().end())
        return argument;
    QByteArray bytes = found->second;
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const qsizetype slash = bytes.lastIndexOf('/');
    QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : bytes.left(slash);
    const QByteArray leaf = slash < 0 ? bytes : bytes.mid(slash + 1);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString leafText = utf8.decode(leaf);
    if (utf8.hasError()) {
        // The last name is not UTF-8 either: only a folder that exists can be reached.
        folder = bytes;
        leafText.clear();
    }
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    openedFolders()[fd] = folder;
    const QString reached = "/proc/self/fd/" + QString::number(fd);
    return leafText.isEmpty() ? reached : reached + "/" + leafText;
}

int runCommandLine(const QStringList& arguments)
{
    // The lines the application logs would mix with the result on standard output.
    Log::toStandardError();
    // A result that fits is written at the end in one piece (a file, a pipe), so that a write
    // that fails does so in checkOutputWritten, which tells why; glibc's own buffer is a block of
    // the output file (4 KiB), and the reason of a write that fails before is lost.
    if (!::isatty(STDOUT_FILENO)) {
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    }
    return checkOutputWritten(runVerb(arguments));
}
