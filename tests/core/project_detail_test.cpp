/*
 * Exercises the project detail screen's logic without a window: unit and price conversion of
 * leaks, the settings form, the customer and service company records, and saving and deleting
 * leaks. The larger tests build a DetailSession, which ties a temporary data directory, the state
 * holders, the screen's own choices and scripted dialogs together. A test changes a form or a
 * choice, runs a command, then compares four places: the returned outcome, the dialogs shown, the
 * objects in memory and the rows on disk. Failures are provoked by refusing writes to one table,
 * and this has to happen after the session has stored its own records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <QRegularExpression>

#include "commands/customer_commands.h"
#include "commands/leak_commands.h"
#include "commands/project_detail.h"
#include "commands/project_settings.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "temp_data_dir.h"
#include "utils/dates.h"
#include "utils/units.h"

namespace {

// The second AppLocale field stays empty, so a test picks its catalogue by language alone.
const AppLocalizations& catalogue(const char* language)
{
    return lookupAppLocalizations(AppLocale { language, "" });
}

// A leak as the import stores it: in the project's units, its cost computed from them.
std::shared_ptr<Leak> leakIn(const std::string& id, const std::string& projectId, double loss)
{
    // The loss is in l/min and the price 25 per 1000 m3, which is 1000000 litres. A loss of 10
    // gives 10 * 60 * 8760 = 5256000 litres a year, times 25 / 1000000 = 131.4.
    auto leak = makeLeak(id, projectId);
    leak->calculate_loss = loss;
    leak->calculate_costs = loss * 60 * 8760 * 25 / 1000000;
    return leak;
}

// Makes every write to `table` fail, as a full disk would.
void refuseWrites(TempDataDir& dir, const std::string& table)
{
    // Each operation gets a rule of its own, named like refuse_leak_DELETE. The delete test passes
    // that very name to allowWrites to lift a single rule, so the naming pattern must stay as it
    // is.
    for (const char* op : { "INSERT", "UPDATE", "DELETE" })
        dir.refuseWrites("refuse_" + table + "_" + op, op, table);
}

// A project with three leaks, loaded into the holders as the screen sees them.
struct DetailSession {
    // The order of the members matters: states is built from dir.data(), so dir has to be
    // constructed before it and destroyed after it.
    TempDataDir dir;
    AppStates states { dir.data() };
    ProjectDetailState detail;
    ScriptedDialogs dialogs;
    int projectNotifications = 0;
    int leakNotifications = 0;

    // The counters are connected last, after the session has created its project and leaks, so
    // they start at 0 and count just what a test causes.
    DetailSession()
    {
        states.loadAll();
        states.projectState.createProject(makeProject("P1", "North"));
        for (const char* id : { "L1", "L2", "L3" })
            states.leakState.createLeakNoNotify(leakIn(id, "P1", 10));
        // X1 belongs to another project. It shows that totals and conversions for P1 leave foreign
        // leaks out.
        states.leakState.createLeakNoNotify(leakIn("X1", "P2", 5));
        detail = openProjectDetail(states, "P1");
        QObject::connect(&states.projectState, &Notifier::changed, [this] { ++projectNotifications; });
        QObject::connect(&states.leakState, &Notifier::changed, [this] { ++leakNotifications; });
    }

    // Looks the project up on each call, since a successful save puts a new object into the
    // holder. A test that needs the earlier object must keep its own pointer from before the save.
    std::shared_ptr<Project> project() const { return states.projectState.findProjectByID("P1"); }
    std::vector<std::shared_ptr<Leak>> leaks() const { return states.leakState.leaksOfProject("P1"); }

    // Passes the project and leaks as they are at the moment of the call. The units chosen on the
    // screen are not in the form; they reach the save through detail.
    SaveSettingsResult save(const SettingsForm& form, const char* language = "en")
    {
        return saveProjectSettings(states, dialogs, catalogue(language), detail, project(), leaks(), form);
    }
};

// Works on a copy of the form, so the caller's form stays unchanged and calls can be nested or
// chained.
SettingsForm with(SettingsForm form, SettingsField field, const QString& text)
{
    form[static_cast<std::size_t>(field)] = text;
    return form;
}

} // namespace

// The conversions of a leak when its project's settings change, with the figures of the unit
// tables: each row is one leak brought onto one project.
TEST(ConvertLeak, BringsTheLeakOntoTheProjectsSettings)
{
    // The two functions change a default leak and a default project before the conversion; the
    // numbers are what the leak must hold afterwards. NaN in costPerUnit means that the leak must
    // have no cost per unit at all.
    struct Case {
        const char* name;
        std::function<void(Leak&)> leak;
        std::function<void(Project&)> project;
        double pressure, loss, distance, costPerUnit, costs;
        const char* units; // the leak's pressure, flow, distance and volume unit afterwards
    };
    const double metricCost = 10 * 60 * 8760 * 25 / 1000000.0; // 131.4
    // Two rules run through the rows. Each quantity is converted when its unit differs from the
    // project's, and the yearly cost is computed again only when the cost per unit, once
    // converted, or the operating hours differ from the project's.
    const Case cases[] = {
        { "nothing differs", [](Leak&) {}, [](Project&) {}, 6.5, 10, 3, 25, metricCost, "bar l/min cm 1000m3" },
        { "l/min to cfm: loss, cost per unit and cost", [](Leak& l) { l.calculate_loss = 100; },
            [](Project& p) {
                // The loss becomes 100 * 0.0353 = 3.53 cfm. At 0.7 per 1000 cubic feet the year
                // costs 3.53 * 60 * 8760 * 0.7 / 1000, about 1298.76.
                p.flow_unit = "cfm";
                p.volume_unit = "1000cf";
                p.cost_per_unit = 0.7;
            },
            6.5, 3.53, 3, 0.7, ((3.53 * 60) * 8760) * 0.7 / 1000, "bar cfm cm 1000cf" },
        { "cost per unit converted to exactly the project's: no new cost",
            [](Leak& l) {
                // A price of 1 per 1000cf is 35.31467 per 1000m3, exactly the project's, so the
                // price counts as unchanged. The cost of 42 fits no formula: a new computation
                // would overwrite it and show up here.
                l.flow_unit = "cfm";
                l.volume_unit = "1000cf";
                l.cost_per_unit = 1;
                l.calculate_costs = 42;
            },
            [](Project& p) {
                p.flow_unit = "cfm";
                p.volume_unit = "1000m3";
                p.cost_per_unit = 35.31467;
            },
            6.5, 10, 3, 35.31467, 42, "bar cfm cm 1000m3" },
        // The same leak costs the same in any flow unit: with cost per unit and hours unchanged
        // the cost is not computed again.
        { "m3/h to l/min",
            [](Leak& l) {
                // 6 m3/h becomes 100.02 l/min. The cost keeps the preset 131.4, while a
                // computation from the new loss would give about 1314, so this row tells the two
                // apart.
                l.flow_unit = "m3/h";
                l.calculate_loss = 6;
            },
            [](Project&) {}, 6.5, 100.02, 3, 25, metricCost, "bar l/min cm 1000m3" },
        { "bar to psi", [](Leak& l) { l.pressure = 7; }, [](Project& p) { p.pressure_unit = "psi"; }, 101.521, 10, 3,
            25, metricCost, "psi l/min cm 1000m3" },
        { "cm to ft", [](Leak& l) { l.distance = 100; }, [](Project& p) { p.distance_unit = "ft"; }, 6.5, 10,
            3.3000000000000003, 25, metricCost, "bar l/min ft 1000m3" },
        { "only the hours: cost again, nothing converted", [](Leak&) {},
            [](Project& p) { p.operating_hour_per_year = 4000; }, 6.5, 10, 3, 25, 10 * 60 * 4000 * 25 / 1000000.0,
            "bar l/min cm 1000m3" },
        { "only the currency: nothing", [](Leak&) {}, [](Project& p) { p.currency_unit = "USD"; }, 6.5, 10, 3, 25,
            metricCost, "bar l/min cm 1000m3" },
        { "a unit no table knows converts to 0", [](Leak& l) { l.pressure_unit = "atm"; }, [](Project&) {}, 0, 10, 3,
            25, metricCost, "bar l/min cm 1000m3" },
        { "no cost per unit: units converted, the cost stays",
            [](Leak& l) {
                // Without a price there is nothing to bring to the new volume unit, so the leak
                // keeps 1000m3 next to a flow in cfm, and its yearly cost is left as it was.
                l.cost_per_unit.reset();
                l.calculate_loss = 100;
            },
            [](Project& p) {
                p.flow_unit = "cfm";
                p.volume_unit = "1000cf";
                p.cost_per_unit = 0.7;
            },
            6.5, 3.53, 3, std::numeric_limits<double>::quiet_NaN(), metricCost, "bar cfm cm 1000m3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto leak = makeLeak("L", "P");
        // Set before the row's own change runs, so that a row can replace it, as the one with 42
        // does.
        leak->calculate_costs = metricCost;
        c.leak(*leak);
        auto project = makeProject("P");
        c.project(*project);
        Leak& converted = convertLeak(*leak, *project);
        // The returned reference is the leak passed in. Callers that need the old figures have to
        // copy them before converting.
        EXPECT_EQ(&converted, leak.get()) << "changed in place";
        EXPECT_DOUBLE_EQ(leak->pressure, c.pressure);
        EXPECT_DOUBLE_EQ(leak->calculate_loss, c.loss);
        EXPECT_DOUBLE_EQ(leak->distance, c.distance);
        // NaN is unequal even to itself, so the marker has to be recognised with isnan instead of
        // a comparison.
        if (std::isnan(c.costPerUnit)) {
            EXPECT_FALSE(leak->cost_per_unit.has_value());
        } else {
            ASSERT_TRUE(leak->cost_per_unit.has_value());
            EXPECT_DOUBLE_EQ(*leak->cost_per_unit, c.costPerUnit);
        }
        EXPECT_DOUBLE_EQ(leak->calculate_costs, c.costs);
        // An absent unit is written as "-", so a lost unit fails the comparison below instead of
        // ending in an access to an empty optional.
        const std::string units = leak->pressure_unit.value_or("-") + " " + leak->flow_unit.value_or("-") + " "
            + leak->distance_unit.value_or("-") + " " + leak->volume_unit.value_or("-");
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(leak->currency_unit, "EUR") << "the currency is never converted";
    }
}

// Decides whether a settings change has to touch the leaks. Name, note and update time do not
// count, so editing them must not rewrite a single leak.
TEST(NeedUpdateLeak, ComparesUnitsCurrencyCostAndHoursOnly)
{
    struct Case {
        const char* name;
        std::function<void(Project&)> change;
        bool needed;
    } cases[] = {
        { "same", [](Project&) {}, false },
        { "name", [](Project& p) { p.name = "Other"; }, false },
        { "note", [](Project& p) { p.note = "Other"; }, false },
        { "update_at", [](Project& p) { p.update_at = "1"; }, false },
        { "cost", [](Project& p) { p.cost_per_unit = 25.5; }, true },
        { "cost not a number", [](Project& p) { p.cost_per_unit = std::nan(""); }, true },
        { "hours", [](Project& p) { p.operating_hour_per_year = 8000; }, true },
        { "currency", [](Project& p) { p.currency_unit = "USD"; }, true },
        { "flow", [](Project& p) { p.flow_unit = "m3/h"; }, true },
        { "pressure", [](Project& p) { p.pressure_unit = "MPa"; }, true },
        { "volume", [](Project& p) { p.volume_unit = "1000cf"; }, true },
        { "distance", [](Project& p) { p.distance_unit = "ft"; }, true },
    };
    const auto old = makeProject("P");
    for (const auto& c : cases) {
        // Each row changes a fresh copy, so one row's difference cannot carry over into the next
        // and hide a wrong answer there.
        auto changed = std::make_shared<Project>(*old);
        c.change(*changed);
        EXPECT_EQ(needUpdateLeak(*changed, *old), c.needed) << c.name;
    }
}

TEST(ProjectSettings, FieldChecksAndLabelsInEveryLanguage)
{
    // An empty message means that the field passes. The checks judge the text alone, and a cost
    // that cannot be read as a number passes here and is refused later by the save.
    struct Case {
        const char* language;
        SettingsField field;
        QString text;
        QString message;
    } cases[] = {
        { "en", SettingsField::Name, "", "Name is required" },
        { "zh", SettingsField::Name, "", "公司名称 是必需的" },
        { "de", SettingsField::Currency, "", "Währung wird benötigt" },
        { "en", SettingsField::Cost, "", "Cost/1000cf is required" },
        { "en", SettingsField::Cost, "0,12", "" }, // not a number: the save says so
        { "en", SettingsField::Cost, "-0.5", "Cost/1000cf must not be negative" },
        { "de", SettingsField::Cost, " -3 ", "Kosten/1000cf darf nicht negativ sein" },
        { "zh", SettingsField::Cost, "-1e3", "成本/1000cf 不能为负数" },
        { "en", SettingsField::Cost, "0", "" },
        { "en", SettingsField::Cost, "-0", "" },
        { "en", SettingsField::Hours, "", "Operating hours/year is required" },
        { "en", SettingsField::Hours, "8783", "" },
        { "en", SettingsField::Hours, "8784", "hours/year should less than 8784(24*366) " },
        { "de", SettingsField::Hours, "9999", "Stunden/Jahr muss < 8784 sein" },
        { "en", SettingsField::Hours, "12a", "Input needs to be digits only " },
        { "en", SettingsField::Note, "", "" },
    };
    // The volume unit handed in becomes part of the cost field's name, which is why the expected
    // messages say Cost/1000cf. The hours rows pin the limit from both sides: 8783 passes and 8784
    // does not.
    for (const Case& c : cases) {
        EXPECT_EQ(checkSettingsField(c.field, c.text, catalogue(c.language), "1000cf"), c.message)
            << c.language << " '" << c.text.toStdString() << "'";
    }
    EXPECT_EQ(settingsFieldLabel(SettingsField::Cost, catalogue("de"), "1000m3"), "Kosten/1000m3 *");
    EXPECT_EQ(settingsFieldLabel(SettingsField::Hours, catalogue("zh"), "1000m3"), "运行小时数/年 *");
    EXPECT_EQ(settingsFieldLabel(SettingsField::Note, catalogue("en"), "1000m3"), "Note/Additional survey info");

    // The form holds texts, not numbers: the cost 25 appears as "25.0", while the hours appear as
    // a plain whole number.
    const SettingsForm form = settingsFormOf(*makeProject("P"));
    EXPECT_EQ(form[static_cast<std::size_t>(SettingsField::Cost)], "25.0") << "a whole cost keeps its .0";
    EXPECT_EQ(form[static_cast<std::size_t>(SettingsField::Hours)], "8760");
    // Surrounding spaces, an exponent and a minus sign are all readable. Refusing a negative cost
    // is the job of checkSettingsField, not of the reader.
    for (const char* text : { "0.12", " 1.5 ", "120", "-3", "1e3" })
        EXPECT_TRUE(readCost(text).has_value()) << text;
    // Besides malformed text, anything without a finite value is refused: the words nan and inf,
    // and 1e999, which is beyond the range of a double.
    for (const char* text : { "0,12", "", "abc", "1.2.3", "12 EUR", "nan", "inf", "-infinity", "1e999" })
        EXPECT_FALSE(readCost(text).has_value()) << text;
}

// Covers which units a menu offers, and how a choice that is not yet saved changes what the screen
// shows.
TEST(ProjectSettings, UnitMenusFollowTheApplicationsSystem)
{
    EXPECT_EQ(flowUnitChoices(true, "l/min"), (QStringList { "l/min", "m3/h" }));
    // With the first argument true, a project already in cfm gets an empty list. The reverse is
    // not symmetric: with false, a project in l/min is still offered cfm.
    EXPECT_EQ(flowUnitChoices(true, "cfm"), QStringList {}) << "shown without a menu";
    EXPECT_EQ(flowUnitChoices(false, "l/min"), QStringList { "cfm" });
    EXPECT_EQ(pressureUnitChoices(true, "bar"), (QStringList { "MPa", "bar" }));
    EXPECT_EQ(pressureUnitChoices(true, "psi"), QStringList {});
    EXPECT_EQ(pressureUnitChoices(false, "bar"), QStringList { "psi" });

    // A choice lives in the detail state until the save: choosePressureUnit is not even given the
    // project. The shown functions therefore need both, the choice and the project to fall back
    // on.
    ProjectDetailState detail;
    const auto project = makeProject("P");
    EXPECT_EQ(shownVolumeUnit(detail, *project), "1000m3");
    // The volume unit is not chosen separately but follows from the flow unit: cfm brings 1000cf,
    // and m3/h leads back to 1000m3.
    chooseFlowUnit(detail, *project, "cfm", "25");
    EXPECT_EQ(shownFlowUnit(detail, *project), "cfm");
    EXPECT_EQ(shownVolumeUnit(detail, *project), "1000cf") << "the cost label follows at once";
    chooseFlowUnit(detail, *project, "m3/h", "25");
    EXPECT_EQ(shownVolumeUnit(detail, *project), "1000m3");
    choosePressureUnit(detail, "MPa");
    EXPECT_EQ(shownPressureUnit(detail, *project), "MPa");
    EXPECT_EQ(shownVolumeUnit(detail, *project), "1000m3") << "pressure leaves the volume unit";
}

TEST(ProjectSettings, SaveWithAUnitChangeConvertsEveryLeakInMemoryAndOnDisk)
{
    DetailSession s;
    // The converted price that this returns is dropped on purpose: the form below carries 0.7,
    // which counts as typed after the choice and is taken as it stands.
    chooseFlowUnit(s.detail, *s.project(), "cfm", "25");
    // Kept to compare with after the save, since project() will then return a different object.
    const auto oldProject = s.project();
    // Taken before the save as a lower bound for the new update time. Both are texts of seconds,
    // so their text order is their time order while they have the same number of digits.
    const std::string before = Utils::nowSeconds();
    const auto result = s.save(with(settingsFormOf(*oldProject), SettingsField::Cost, "0.7"));
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(s.dialogs.messages(), QStringList { "message|Save Project|Done !|Ok" });
    EXPECT_EQ(s.projectNotifications, 1);
    // Three leaks are converted, but listeners hear of it once.
    EXPECT_EQ(s.leakNotifications, 1);

    const auto saved = s.project();
    // The save stores a changed copy instead of editing the old object, so whoever still holds the
    // old pointer keeps seeing the old values.
    ASSERT_NE(saved, oldProject);
    EXPECT_EQ(saved->flow_unit, "cfm");
    EXPECT_EQ(saved->volume_unit, "1000cf");
    EXPECT_EQ(saved->cost_per_unit, 0.7);
    EXPECT_EQ(saved->create_at, oldProject->create_at);
    EXPECT_GE(saved->update_at, before);
    // Read back from the database, not from the holder, so this loop proves what was written; the
    // last check in it then compares memory with that.
    for (const auto& leak : s.dir.stored<Leak>()) {
        SCOPED_TRACE(leak->id);
        if (leak->project_id != "P1") {
            EXPECT_EQ(leak->flow_unit, "l/min") << "another project's leak is left alone";
            continue;
        }
        // 10 l/min becomes 0.353 cfm, and the cost below is 0.353 * 60 * 8760 * 0.7 / 1000, about
        // 129.88 instead of the former 131.4.
        EXPECT_DOUBLE_EQ(leak->calculate_loss, 10 * 0.0353);
        EXPECT_EQ(leak->flow_unit, "cfm");
        EXPECT_EQ(leak->cost_per_unit, 0.7);
        EXPECT_DOUBLE_EQ(leak->calculate_costs, ((10 * 0.0353 * 60) * 8760) * 0.7 / 1000);
        // The project and its leaks carry the same time stamp, as they are saved in one go.
        EXPECT_EQ(leak->update_at, saved->update_at);
        EXPECT_EQ(s.states.leakState.findLeakByID(leak->id)->toJson(), leak->toJson()) << "memory as on disk";
    }

    // The same settings again convert nothing.
    const auto converted = s.dir.stored<Leak>();
    // Without this the first save's message would still be in the list of recorded dialogs.
    s.dialogs.events.clear();
    EXPECT_EQ(s.save(settingsFormOf(*saved)).outcome, Outcome::Done);
    EXPECT_DOUBLE_EQ(s.dir.stored<Leak>()[0]->calculate_loss, converted[0]->calculate_loss);
    EXPECT_EQ(s.dir.stored<Leak>()[0]->update_at, converted[0]->update_at);
}

// The price is per volume unit: a flow unit of another volume unit brings the price along, shown
// in the field at once and saved exactly, so every yearly cost stays what it was. A price typed
// before choosing is in the old unit and follows too; one typed after is taken as typed; going
// back gives the price exactly as it was. A currency alone converts nothing.
TEST(ProjectSettings, PriceFollowsANewVolumeUnit)
{
    // 25 per 1000m3 divided by 35.31467 is about 0.7079211 per 1000cf. The field shows that
    // rounded text, while the save has to store this unrounded value.
    const double perCf = Utils::convertCostPerUnit(25, "1000m3", "1000cf");
    // The steps are played in order against the cost field and the detail state. An empty
    // savedVolume marks a row whose save must be refused; its savedCost is then not looked at.
    struct Case {
        const char* name;
        std::vector<std::string> steps; // "unit:<flow unit>" or "type:<cost text>"
        QString shown;                  // in the cost field before saving
        double savedCost;
        std::string savedVolume;
        bool costsKept; // every leak's yearly cost as before
    } cases[] = {
        { "cfm, the price untouched", { "unit:cfm" }, "0.7079211", perCf, "1000cf", true },
        { "cfm and back", { "unit:cfm", "unit:l/min" }, "25", 25, "1000m3", true },
        { "m3/h has the same volume unit", { "unit:m3/h" }, "25.0", 25, "1000m3", true },
        { "typed before choosing", { "type:30", "unit:cfm" }, "0.84950532",
            Utils::convertCostPerUnit(30, "1000m3", "1000cf"), "1000cf", false },
        { "typed after choosing", { "unit:cfm", "type:0.7" }, "0.7", 0.7, "1000cf", false },
        { "typed, chosen and chosen back", { "type:30", "unit:cfm", "unit:l/min" }, "30", 30, "1000m3", false },
        { "no number converts nothing", { "type:0,5", "unit:cfm" }, "0,5", 0, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailSession s;
        const auto project = s.project();
        // The total and the single costs are noted as numbers before the save, because the leaks
        // may be converted in place.
        const double totalBefore = summarize(project, s.leaks()).total_leak_cost;
        std::vector<double> costsBefore;
        for (const auto& leak : s.leaks())
            costsBefore.push_back(leak->calculate_costs);
        SettingsForm form = settingsFormOf(*project);
        // A reference into the form: each step below writes straight into the text that
        // s.save(form) sends.
        QString& cost = form[fieldIndex(SettingsField::Cost)];
        for (const std::string& step : c.steps) {
            const std::string value = step.substr(step.find(':') + 1);
            // A unit step hands the current text to chooseFlowUnit and puts back what it returns,
            // as the screen does. A type step overwrites the text without telling the detail
            // state, so the save has to notice by itself that the price was typed.
            if (step.rfind("unit:", 0) == 0)
                cost = chooseFlowUnit(s.detail, *project, value, cost);
            else
                cost = QString::fromStdString(value);
        }
        EXPECT_EQ(cost, c.shown);
        const auto result = s.save(form);
        if (c.savedVolume.empty()) {
            EXPECT_EQ(result.outcome, Outcome::Failed) << "a cost that is no number is refused as before";
            continue;
        }
        ASSERT_EQ(result.outcome, Outcome::Done);
        // Compared without tolerance, so a price read back from the shown text "0.7079211" would
        // fail.
        EXPECT_EQ(s.project()->cost_per_unit, c.savedCost) << "exactly, not the text's rounding";
        EXPECT_EQ(s.project()->volume_unit, c.savedVolume);
        if (c.costsKept) {
            // The costs are matched by position, which relies on leaksOfProject returning the
            // leaks in the same order before and after the save.
            const auto leaks = s.leaks();
            // Exact equality is possible because a leak whose converted price equals the project's
            // keeps its cost unchanged; a recomputed cost could differ in the last digits.
            for (std::size_t i = 0; i < leaks.size(); ++i)
                EXPECT_EQ(leaks[i]->calculate_costs, costsBefore[i]) << leaks[i]->id;
            EXPECT_DOUBLE_EQ(summarize(s.project(), leaks).total_leak_cost, totalBefore);
        }
        // The unrounded price is held only between the choice and the save. If it stayed, a later
        // save could mistake it for a pending conversion.
        EXPECT_FALSE(s.detail.convertedCost) << "the saved project holds the price now";
    }

    // The price converted with the leaks': a leak whose price is the project's stays on it.
    DetailSession s;
    // Here the converted text goes through a newly built form. The save must still recognise it as
    // the converted price and store the unrounded value, or the exact comparison with the leaks'
    // prices below would fail.
    QString cost = settingsFormOf(*s.project())[fieldIndex(SettingsField::Cost)];
    cost = chooseFlowUnit(s.detail, *s.project(), "cfm", cost);
    ASSERT_EQ(s.save(with(settingsFormOf(*s.project()), SettingsField::Cost, cost)).outcome, Outcome::Done);
    for (const auto& leak : s.leaks())
        EXPECT_EQ(leak->cost_per_unit, s.project()->cost_per_unit) << leak->id;
}

// The whole JSON of each leak is compared, update time included, so the leaks must not even be
// given a new time stamp.
TEST(ProjectSettings, NameAloneConvertsNoLeak)
{
    DetailSession s;
    const auto leaksBefore = s.dir.stored<Leak>();
    EXPECT_EQ(s.save(with(settingsFormOf(*s.project()), SettingsField::Name, "South")).outcome, Outcome::Done);
    EXPECT_EQ(s.project()->name, "South");
    const auto leaksAfter = s.dir.stored<Leak>();
    for (std::size_t i = 0; i < leaksAfter.size(); ++i)
        EXPECT_EQ(leaksAfter[i]->toJson(), leaksBefore[i]->toJson());
}

// Two fields are wrong at once and both messages come back, at the position of their field: 0 is
// the name and 3 the hours. The checks run before anything else, so neither a dialog nor a
// notification may follow.
TEST(ProjectSettings, InvalidFieldsStoreNothingAndShowNoDialog)
{
    DetailSession s;
    const auto project = s.project();
    SettingsForm form = settingsFormOf(*project);
    form = with(form, SettingsField::Name, "");
    form = with(form, SettingsField::Hours, "8784");
    const auto result = s.save(form, "de");
    EXPECT_FALSE(result.checksPassed);
    EXPECT_EQ(result.checkMessages[0], "Name wird benötigt");
    EXPECT_EQ(result.checkMessages[3], "Stunden/Jahr muss < 8784 sein");
    EXPECT_TRUE(s.dialogs.events.isEmpty());
    // Compares pointers: a refused form must not even replace the project with an equal copy.
    EXPECT_EQ(s.project(), project);
    EXPECT_EQ(s.projectNotifications, 0);
}

// A save that does not go through leaves nothing behind: not on disk, not in memory, whether it
// fails before any write (a cost that is no number), at the leaks or at the project.
TEST(ProjectSettings, FailedSaveLeavesDiskAndMemoryAsBefore)
{
    // The three rows stop the save at different points. The two refused tables matter separately,
    // because leaks and project have to be undone together whichever write fails.
    struct Case {
        const char* name;
        QString cost;
        const char* refusedTable; // nullptr: no write fails
        QString message;
    } cases[] = {
        { "decimal comma", "0,12", nullptr,
            "message|Update Project Error|exception: the cost \"0,12\" is not a number|Ok" },
        { "leak write refused", "0.7", "leak", "message|Update Project Error|exception: database or disk is full|Ok" },
        { "project write refused", "0.7", "project",
            "message|Update Project Error|exception: database or disk is full|Ok" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailSession s;
        // Gives the save real work: with a new flow unit every leak of the project has to be
        // converted before the write fails.
        chooseFlowUnit(s.detail, *s.project(), "cfm", "25");
        // Has to come after the session is built, since its constructor writes to these same
        // tables.
        if (c.refusedTable)
            refuseWrites(s.dir, c.refusedTable);
        const auto project = s.project();
        const auto leaks = s.leaks();
        // Snapshots as JSON, because the pointers in leaks refer to the live objects. Comparing
        // those with themselves would miss a conversion that was not undone.
        std::vector<Json> before;
        for (const auto& leak : leaks)
            before.push_back(leak->toJson());
        const auto storedBefore = s.dir.stored<Leak>();

        // The failed save also prints to the console. The capture hides that from the test output
        // and lets the text be checked below.
        testing::internal::CaptureStdout();
        const auto result = s.save(with(settingsFormOf(*project), SettingsField::Cost, c.cost));
        const std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(s.dialogs.messages(), QStringList { c.message });
        EXPECT_NE(console.find("update project exception: "), std::string::npos) << console;
        EXPECT_EQ(s.project(), project) << "the stored project is the list's again";
        for (std::size_t i = 0; i < leaks.size(); ++i)
            EXPECT_EQ(leaks[i]->toJson(), before[i]) << "memory as before the save";
        const auto storedAfter = s.dir.stored<Leak>();
        for (std::size_t i = 0; i < storedAfter.size(); ++i)
            EXPECT_EQ(storedAfter[i]->toJson(), storedBefore[i]->toJson()) << "disk as before the save";
        EXPECT_EQ(s.dir.stored<Project>()[0]->toJson(), project->toJson());
        // A transaction left open would swallow later writes, so the failure has to end it as
        // well.
        EXPECT_FALSE(s.dir.database().inTransaction());
        // Both counters only go up, so a sum of 0 means that neither holder notified.
        EXPECT_EQ(s.projectNotifications + s.leakNotifications, 0);
    }
}

TEST(ProjectDetail, OpeningCreatesCustomerAndServiceCompanyOnceAndLoadingKeepsPrintChoices)
{
    DetailSession s;
    // Counts from here on, so the first load must add one and the second none.
    int customerNotifications = 0;
    QObject::connect(&s.states.customerState, &Notifier::changed, [&] { ++customerNotifications; });
    ensureProjectRecords(s.states, "P1");
    // Loading also fills detail.printSelection: a leak seen for the first time takes the current
    // select-all value, which starts out ticked.
    auto data = loadProjectDetail(s.states, s.detail);
    ASSERT_TRUE(data.project);
    EXPECT_EQ(data.leaks.size(), 3u);
    EXPECT_EQ(data.summary.total_leak_num, 3);
    // Three leaks of 10 each; the 5 of X1 belongs to P2 and is not counted.
    EXPECT_DOUBLE_EQ(data.summary.total_leak_loss, 30);
    EXPECT_EQ(data.mediaFolder, s.dir.appFolder() + "/storage/P1/");
    ASSERT_TRUE(data.customer);
    EXPECT_EQ(data.customer->id, "P1");
    EXPECT_EQ(data.customer->name, "");
    // Accepts three or six digits after the seconds. The customer's create_at is such a text,
    // while its update_at after a save is a count of seconds.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$")
                    .match(QString::fromStdString(data.customer->create_at))
                    .hasMatch())
        << data.customer->create_at << ": the local date and time as text";
    EXPECT_EQ(data.serviceCompany->id, "0");
    EXPECT_EQ(s.dir.stored<Customer>().size(), 1u);
    EXPECT_EQ(s.dir.stored<ServiceCompany>().size(), 1u);
    EXPECT_EQ(customerNotifications, 1);

    // Unticked stays unticked; a leak that comes later takes the select-all value.
    s.detail.printSelection["L2"] = false;
    // With no leaks passed in, this changes just the value for leaks still to come. L1 and L3 stay
    // ticked, and L4, created next, starts unticked.
    setPrintAll(s.detail, false, {});
    s.states.leakState.createLeakNoNotify(leakIn("L4", "P1", 1));
    data = loadProjectDetail(s.states, s.detail);
    EXPECT_EQ(customerNotifications, 1) << "found, not created again";
    EXPECT_EQ(s.dir.stored<Customer>().size(), 1u);
    EXPECT_EQ(s.detail.printSelection.at("L1"), true);
    EXPECT_EQ(s.detail.printSelection.at("L2"), false);
    EXPECT_EQ(s.detail.printSelection.at("L4"), false);
    std::vector<std::string> selected;
    for (const auto& leak : selectedLeaks(s.detail, data.leaks))
        selected.push_back(leak->id);
    EXPECT_EQ(selected, (std::vector<std::string> { "L1", "L3" }));
    // With the leaks passed in, it ticks each of them as well, including L2, which was unticked by
    // hand.
    setPrintAll(s.detail, true, data.leaks);
    EXPECT_EQ(selectedLeaks(s.detail, data.leaks).size(), 4u);

    // With the project gone, loading reports it through an empty project pointer, which callers
    // have to test before using the rest.
    s.states.projectState.deleteProject(s.project());
    EXPECT_FALSE(loadProjectDetail(s.states, s.detail).project) << "Can not get the project error";
}

// Loading only reads: a customer or service company that is missing, because the screen did not
// create it or its create failed, is shown as an empty record that is not stored.
TEST(ProjectDetail, LoadingStoresNothingAndShowsEmptyRecordsWhereNoneIsStored)
{
    struct Case {
        const char* name;
        bool refuseCreates;
        const char* printed;
    };
    // With creates refused, one line is printed for the customer and one for the service company:
    // the first failure does not stop the second attempt, and neither reaches the caller as an
    // exception.
    const Case cases[] = {
        { "not created", false, "" },
        { "creates failed", true, "exception database or disk is full\nexception database or disk is full\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailSession s;
        int notifications = 0;
        // Both holders are reached through their common base Notifier, so one counter covers the
        // two.
        for (Notifier* holder :
            std::initializer_list<Notifier*> { &s.states.customerState, &s.states.serviceCompanyState })
            QObject::connect(holder, &Notifier::changed, [&] { ++notifications; });
        // Starts before either branch, so the row without creates also proves that loading prints
        // nothing.
        testing::internal::CaptureStdout();
        if (c.refuseCreates) {
            refuseWrites(s.dir, "customer");
            refuseWrites(s.dir, "service_company");
            ensureProjectRecords(s.states, "P1");
        }
        const auto data = loadProjectDetail(s.states, s.detail);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);

        ASSERT_TRUE(data.customer);
        EXPECT_EQ(data.customer->id, "P1");
        EXPECT_EQ(data.customer->name, "");
        ASSERT_TRUE(data.serviceCompany);
        EXPECT_EQ(data.serviceCompany->id, "0");
        EXPECT_EQ(data.serviceCompany->name, "");
        // The empty records exist in the returned data alone. They must be found neither in the
        // holders nor in the tables, otherwise a failed create would look like a stored record.
        EXPECT_FALSE(s.states.customerState.findCustomerByID("P1"));
        EXPECT_FALSE(s.states.serviceCompanyState.findServiceCompanyByID("0"));
        EXPECT_TRUE(s.dir.stored<Customer>().empty());
        EXPECT_TRUE(s.dir.stored<ServiceCompany>().empty());
        EXPECT_EQ(notifications, 0);
    }
}

// An empty list has to give plain zeros, as the screen shows these totals for a new project too.
TEST(ProjectDetail, WithoutLeaksTheTotalsAreZero)
{
    const ProjectSummary summary = summarize(makeProject("P"), {});
    EXPECT_EQ(summary.total_leak_num, 0);
    EXPECT_EQ(summary.total_leak_cost, 0);
    EXPECT_EQ(summary.total_leak_loss, 0);
}

TEST(CustomerPanel, ChecksSaveAndAFailedWrite)
{
    DetailSession s;
    ensureProjectRecords(s.states, "P1");
    const auto data = loadProjectDetail(s.states, s.detail);
    // The form is addressed by position: 0 is the name and 1 the first address line. Both are
    // empty here because the record was only just created.
    CustomerForm form = customerFormOf(*data.customer);

    auto result = saveCustomer(s.states.customerState, s.dialogs, catalogue("de"), *data.customer, form);
    EXPECT_EQ(result.checkMessages[0], "Name is Required") << "the same English text in every language";
    EXPECT_EQ(result.checkMessages[1], "Adresse 1 wird benötigt");
    EXPECT_TRUE(s.dialogs.events.isEmpty());

    form[0] = "Acme";
    form[1] = "Dock 4";
    result = saveCustomer(s.states.customerState, s.dialogs, catalogue("en"), *data.customer, form);
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(s.dialogs.messages(), QStringList { "message|Save Customer Info|Done !|Ok" });
    const auto stored = s.dir.stored<Customer>().at(0);
    EXPECT_EQ(stored->name, "Acme");
    EXPECT_EQ(stored->address2, "");
    EXPECT_EQ(stored->create_at, data.customer->create_at);
    EXPECT_EQ(stored->update_at.size(), 10u) << "whole seconds since 1970";
    // The same object as in the holder, so the caller can go on with result.saved without looking
    // the customer up again.
    EXPECT_EQ(s.states.customerState.findCustomerByID("P1"), result.saved);

    refuseWrites(s.dir, "customer");
    s.dialogs.events.clear();
    form[0] = "Other";
    // Captured merely to keep the expected error text out of the test output; the result is not
    // examined.
    testing::internal::CaptureStdout();
    result = saveCustomer(s.states.customerState, s.dialogs, catalogue("de"), *stored, form);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(s.dialogs.messages(),
        QStringList {
            "message|\nFehler beim Speichern der Kundeninformationen|Ausnahme :database or disk is full|Ok" });
    // The name typed as "Other" must not reach the holder when the write fails.
    EXPECT_EQ(s.states.customerState.findCustomerByID("P1")->name, "Acme");
}

TEST(LeakEditor, SaveComputesNothingAndAFailedWriteKeepsTheLeak)
{
    DetailSession s;
    auto leak = s.states.leakState.findLeakByID("L2");
    // A copy by value, because the save edits the leak behind the pointer and the old figures
    // would be lost.
    const Leak before = *leak;
    EXPECT_EQ(
        saveLeak(s.states.leakState, s.dialogs, catalogue("en"), leak, "Hall 9", "Line Z", "Checked"), Outcome::Done);
    EXPECT_EQ(s.dialogs.messages(), QStringList { "message|Save Leak|Done !|Ok" });
    // L2 is the second leak stored, hence index 1.
    const auto stored = s.dir.stored<Leak>().at(1);
    EXPECT_EQ(stored->location, "Hall 9");
    EXPECT_EQ(stored->grp, "Line Z");
    EXPECT_EQ(stored->note, "Checked");
    EXPECT_NE(stored->update_at, before.update_at);
    EXPECT_EQ(stored->calculate_costs, before.calculate_costs) << "saving a leak computes nothing";

    refuseWrites(s.dir, "leak");
    s.dialogs.events.clear();
    // Taken after the first save, so it holds the texts that are now on disk. The failed save must
    // bring the leak back to these, not to the very first state.
    const Leak saved = *leak;
    testing::internal::CaptureStdout();
    EXPECT_EQ(saveLeak(s.states.leakState, s.dialogs, catalogue("en"), leak, "Elsewhere", "", ""), Outcome::Failed);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.dialogs.messages(), QStringList { "message|Save leak error|exception: database or disk is full|Ok" });
    EXPECT_NE(console.find("Save leak exception: database or disk is full"), std::string::npos);
    EXPECT_EQ(leak->toJson(), saved.toJson()) << "memory keeps what is stored";
}

TEST(LeakEditor, DeleteAsksFirstAndAFailedDeleteKeepsTheLeak)
{
    DetailSession s;
    const auto leak = s.states.leakState.findLeakByID("L1");
    // Both the Cancel button and an empty answer count as a refusal, so only a clear yes deletes.
    for (const QString answer : { "Cancel", "" }) {
        s.dialogs.buttonAnswers = { answer };
        EXPECT_EQ(deleteLeak(s.states.leakState, s.dialogs, catalogue("en"), leak), Outcome::Cancelled);
    }
    EXPECT_EQ(s.dialogs.defaultButtons, (QStringList { "Cancel", "Cancel" })) << "Enter keeps the leak";
    EXPECT_EQ(s.states.leakState.leakCountOf("P1"), 3);

    refuseWrites(s.dir, "leak");
    s.dialogs.events.clear();
    s.dialogs.buttonAnswers = { "yes" };
    testing::internal::CaptureStdout();
    EXPECT_EQ(deleteLeak(s.states.leakState, s.dialogs, catalogue("en"), leak), Outcome::Failed);
    testing::internal::GetCapturedStdout();
    // The question comes first and the error after it, so a failed delete shows two dialogs.
    EXPECT_EQ(s.dialogs.messages(),
        (QStringList { "message|Delete Leak: T-L1|Are you sure to delete ? |yes,Cancel",
            "message|Delete leak error|exception: database or disk is full|Ok" }));
    EXPECT_EQ(s.states.leakState.leakCountOf("P1"), 3);

    // Lifts the DELETE rule alone; inserts and updates stay refused, which does not matter to a
    // delete.
    s.dir.allowWrites("refuse_leak_DELETE", "leak");
    s.dialogs.events.clear();
    s.dialogs.buttonAnswers = { "yes" };
    EXPECT_EQ(deleteLeak(s.states.leakState, s.dialogs, catalogue("zh"), leak), Outcome::Done);
    // The confirming button reads "yes" in Chinese too, while Cancel is translated, so the
    // scripted answer fits either language.
    EXPECT_EQ(s.dialogs.messages(),
        (QStringList { "message|删除泄漏: T-L1|你确定要删除吗？ |yes,取消", "message|删除泄漏|已完成 !|OK" }));
    EXPECT_EQ(s.states.leakState.leakCountOf("P1"), 2);
    // Four leaks were stored, L1 to L3 and X1; without L1 three remain.
    EXPECT_EQ(s.dir.stored<Leak>().size(), 3u);
}
