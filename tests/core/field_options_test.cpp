#include <gtest/gtest.h>

#include "run_quor.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/energy.h"
#include "commands/project_settings.h"
#include "commands/repair_commands.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "models/leak_repair.h"
#include "models/project_energy.h"
#include "state/app_states.h"

namespace {

// What the test gives one field a verb sets: a value that fits the field but that its panel's
// check refuses (none where the check refuses nothing that fits), a value it takes, and the stored
// text that one becomes.
struct FieldValues {
    std::optional<QString> refused;
    QString good;
    std::string stored;
};

// One option of a verb, as the verb's field table describes it.
struct FieldOption {
    QString verb;
    QString option;
    int maxLength = 0;
    bool digitsOnly = false;
    FieldValues values;
    // The field's label on its panel, and the line the command gives for the panel's check of a
    // text.
    std::function<QString(const AppLocalizations& t)> label;
    std::function<QString(const AppLocalizations& t, const QString& text)> checkLine;
    // The field as stored now.
    std::function<std::string()> read;
};

// The options of `table`, each with the values `values` gives its field; a field with an option
// and no values fails the test, so that a field given an option is tested with it.
template <typename Field, typename Record, std::size_t N, typename Label, typename CheckLine, typename Read>
void addOptions(std::vector<FieldOption>& out, const QString& verb,
    const std::array<FieldInfo<Field, Record>, N>& table, const std::map<Field, FieldValues>& values,
    const Label& label, const CheckLine& checkLine, const Read& read)
{
    for (const FieldInfo<Field, Record>& info : table) {
        if (!info.option)
            continue;
        const auto given = values.find(info.field);
        if (given == values.end()) {
            ADD_FAILURE() << verb.toStdString() << " " << info.option << " has no values in this test";
            continue;
        }
        const Field field = info.field;
        out.push_back({ verb, info.option, info.maxLength, info.digitsOnly, given->second,
            [=](const AppLocalizations& t) { return label(field, t); },
            [=](const AppLocalizations& t, const QString& text) { return checkLine(field, t, text); },
            [=] { return read(field); } });
    }
}

QString number(double value)
{
    return QString::number(value);
}

} // namespace

// Every field that `set-project`, `set-energy` and `repair` set from an option, as their field
// tables name them, is checked as its panel checks it: a value longer than the field lets one
// type, letters in a field of digits, or a value the panel's check refuses are told with the
// panel's label and message, in the language asked for, and store nothing; a good value is stored.
TEST(FieldOptions, EveryVerbChecksItsOptionsAsThePanelChecksItsFields)
{
    TempDataDir dir;
    const std::shared_ptr<Project> project = makeProject("P1");
    {
        AppStates states(dir.data());
        states.loadAll();
        states.projectState.createProject(project);
        states.leakState.createLeakNoNotify(makeLeak("L1", "P1"));
    }
    const std::string volume = project->volume_unit;
    const auto storedProject = [&dir] { return dir.stored<Project>().at(0); };
    const auto storedEnergy = [&dir] {
        const auto rows = dir.stored<ProjectEnergy>();
        return rows.empty() ? std::shared_ptr<ProjectEnergy>() : rows.at(0);
    };
    const auto storedRepair = [&dir] {
        const auto rows = dir.stored<LeakRepair>();
        return rows.empty() ? std::shared_ptr<LeakRepair>() : rows.at(0);
    };

    std::vector<FieldOption> options;
    using S = SettingsField;
    addOptions(
        options, "set-project", settingsFields(),
        std::map<S, FieldValues> {
            { S::Name, { "", "Halle 2", "Halle 2" } },
            { S::Cost, { "-1", "0.75", "0.75" } },
            { S::Currency, { "", "USD", "USD" } },
            { S::Hours, { "9000", "6000", "6000" } },
            { S::Note, { std::nullopt, "north wing", "north wing" } },
        },
        [&](S field, const AppLocalizations& t) { return settingsFieldLabel(field, t, volume); },
        [&](S field, const AppLocalizations& t, const QString& text) {
            return settingsFieldLabel(field, t, volume) + ": " + checkSettingsField(field, text, t, volume);
        },
        [&](S field) -> std::string {
            const auto p = storedProject();
            switch (field) {
            case S::Name:
                return p->name;
            case S::Cost:
                return number(p->cost_per_unit).toStdString();
            case S::Currency:
                return p->currency_unit;
            case S::Hours:
                return std::to_string(p->operating_hour_per_year);
            case S::Note:
                return p->note;
            }
            return {};
        });
    using E = EnergyField;
    addOptions(
        options, "set-energy", energyFields(),
        std::map<E, FieldValues> {
            { E::SpecificPower, { "0", "6", "6" } },
            { E::EmissionFactor, { "-1", "0.3", "0.3" } },
            { E::Price, { "cheap", "0.2", "0.2" } },
        },
        // The price's label names the currency, as set-project may have just set it.
        [&](E field, const AppLocalizations& t) {
            return energyFieldLabel(field, t, true, storedProject()->currency_unit);
        },
        // The energy checks name the value in their messages.
        [](E field, const AppLocalizations& t, const QString& text) {
            return "quor: " + checkEnergyField(field, text, t);
        },
        [&](E field) -> std::string {
            const auto e = storedEnergy();
            if (!e)
                return "none";
            switch (field) {
            case E::SpecificPower:
                return number(e->specific_power).toStdString();
            case E::EmissionFactor:
                return number(e->emission_factor).toStdString();
            case E::Price:
                return e->energy_price ? number(*e->energy_price).toStdString() : "none";
            }
            return {};
        });
    using R = RepairField;
    addOptions(
        options, "repair", repairFields(),
        std::map<R, FieldValues> {
            { R::Status, { "fixed", "repaired", "repaired" } },
            { R::Assignee, { std::nullopt, "Jana", "Jana" } },
            { R::DueDate, { "2027-13-01", "2027-01-31", "2027-01-31" } },
            { R::Note, { std::nullopt, "seal replaced", "seal replaced" } },
            { R::Cost, { "-1", "80", "80" } },
        },
        [](R field, const AppLocalizations& t) { return repairFieldLabel(field, t); },
        [](R field, const AppLocalizations& t, const QString& text) {
            return repairFieldLabel(field, t) + ": " + checkRepairField(field, text, t);
        },
        [&](R field) -> std::string {
            const auto r = storedRepair();
            if (!r)
                return "none";
            switch (field) {
            case R::Status:
                return r->status;
            case R::Assignee:
                return r->assignee;
            case R::DueDate:
                return r->due_date;
            case R::Note:
                return r->note;
            case R::Cost:
                return r->repair_cost ? number(*r->repair_cost).toStdString() : "none";
            }
            return {};
        });
    ASSERT_EQ(options.size(), 13u) << "five settings, three energy figures, five repair fields";

    const char* languages[] = { "en", "de", "zh" };
    std::size_t run = 0;
    for (const FieldOption& o : options) {
        // The messages in every language in turn.
        const QString language = languages[run++ % 3];
        SCOPED_TRACE((o.verb + " " + o.option + " --lang " + language).toStdString());
        const AppLocalizations& t = lookupAppLocalizations(AppLocale { language, QString() });
        const auto quorWith = [&](const QString& value) {
            QStringList args { "--data-dir", dir.documents(), o.verb, o.verb == "repair" ? "L1" : "P1" };
            args << o.option << value << "--lang" << language;
            // A repair is always given its status.
            if (o.verb == "repair" && o.option != "--status")
                args << "--status"
                     << "assigned";
            return quor(args);
        };

        // Digits, so that a field of digits is refused for its length.
        std::vector<std::pair<QString, QString>> refusals
            = { { QString(o.maxLength + 1, '7'), o.label(t) + ": " + t.tooLong().arg(o.maxLength) } };
        if (o.digitsOnly)
            refusals.push_back({ "12a", o.label(t) + ": " + t.digitsOnly().trimmed() });
        if (o.values.refused)
            refusals.push_back({ *o.values.refused, o.checkLine(t, *o.values.refused) });
        for (const auto& [value, line] : refusals) {
            SCOPED_TRACE(("refused: \"" + value + "\"").toStdString());
            const std::string before = o.read();
            const QuorRun r = quorWith(value);
            EXPECT_EQ(r.code, 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(line + "\n")) << r.err.toStdString() << "expected: " << line.toStdString();
            EXPECT_EQ(o.read(), before) << "nothing stored";
        }
        const QuorRun r = quorWith(o.values.good);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(o.read(), o.values.stored);
    }
}
