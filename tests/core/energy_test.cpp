/*
 * Checks the energy figures of a project's leaks at each level they pass through: the calculation
 * for one leak, the totals of a project, the texts shown, saving from a form, the stored row, the
 * upgrade of an older database file and the command line. The in-process tests share a session
 * that opens a temporary data folder and creates project P1 with two equal leaks; a save is then
 * checked both in that folder's table and in the loaded state. The command line test keeps no
 * state of its own between runs, so what one run stores is what the next one shows. The expected
 * figures mostly rest on the default 5.65 kW per m³/min and 0.4 kg/kWh, which apply as long as a
 * project has no stored row.
 */
#include <gtest/gtest.h>

#include "run_quor.h"

#include <sqlite3.h>

#include "commands/delete_project.h"
#include "commands/energy.h"
#include "commands/repair_commands.h"
#include "data/schema.h"
#include "export_folder.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "temp_data_dir.h"

namespace {

// The case tables hold these by reference, so they have to outlive every table that names them.
const AppLocalizationsEn en;
const AppLocalizationsDe de;

// The id is P1 because a project's figures are stored under the project's own id. An absent price
// means that none is known, which is not the same as a price of 0.
ProjectEnergy energyOf(double specificPower, double emissionFactor, std::optional<double> price)
{
    ProjectEnergy energy;
    energy.id = "P1";
    energy.specific_power = specificPower;
    energy.emission_factor = emissionFactor;
    energy.energy_price = price;
    return energy;
}

// A data folder with project P1 and two leaks of 10 l/min, 131.4 EUR a year each, loaded.
struct EnergySession {
    // The order of these members matters: states is built from dir, so dir must be declared first,
    // and it is then destroyed last, after the states that work in its folder.
    TempDataDir dir;
    AppStates states { dir.data() };
    ScriptedDialogs dialogs;

    EnergySession()
    {
        states.loadAll();
        states.projectState.createProject(makeProject("P1"));
        for (const char* id : { "L1", "L2" })
            states.leakState.createLeakNoNotify(makeLeak(id, "P1"));
        // One notification after the loop stands for both leaks.
        states.leakState.notify();
    }
};

} // namespace

// Each figure worked by hand: loss in m³/min (l/min × 0.06 / 60, m3/h / 60, cfm × 1.7 / 60, the
// application's own factors) × specific power × hours; CO2 = kWh × factor; cost = kWh × price;
// payback = repair cost / yearly cost × 12.
TEST(Energy, FiguresOfALeak)
{
    struct Case {
        const char* name;
        const char* flowUnit;
        std::int64_t hours;
        double loss;
        // Goes into calculate_costs, the leak's own yearly cost. Payback divides by this and not
        // by the energy cost: in the first case 300 / 1200 × 12 = 3.0 months, although the energy
        // cost is 989.88.
        double yearlyCost;
        ProjectEnergy energy;
        // When false, leakEnergy gets a null pointer instead of a repair, which is a different
        // case from a repair that has no cost.
        bool repaired; // a repair is stored
        std::optional<double> repairCost;
        double kWh;
        double co2Kg;
        // Empty without a price, but 0.0 when there is a price and no energy is lost, as in the
        // case without operating hours.
        std::optional<double> energyCost;
        // Also empty when the yearly cost is 0, since there is nothing to divide by; a free repair
        // on a leak that does cost something gives 0.0.
        std::optional<double> payback;
    } cases[] = {
        // 100 l/min = 0.1 m³/min; 0.1 × 5.65 × 8760 = 4949.4 kWh; × 0.40 = 1979.76 kg; × 0.20 = 989.88
        { "l/min with a price", "l/min", 8760, 100, 1200, energyOf(5.65, 0.40, 0.20), true, 300, 4949.4, 1979.76,
            989.88, 3.0 },
        // 12 m3/h = 0.2 m³/min; 0.2 × 6 × 4000 = 4800 kWh; × 0.5 = 2400 kg
        { "m3/h without a price", "m3/h", 4000, 12, 500, energyOf(6, 0.5, std::nullopt), false, std::nullopt, 4800,
            2400, std::nullopt, std::nullopt },
        // 10 cfm = 17 m3/h = 0.28333 m³/min; × 5.65 × 2000 = 3201.667 kWh; × 0.4 = 1280.667 kg
        { "cfm", "cfm", 2000, 10, 250, energyOf(5.65, 0.4, 0.1), true, 50, 3201.6667, 1280.6667, 320.16667, 2.4 },
        { "no operating hours", "l/min", 0, 100, 0, energyOf(5.65, 0.4, 0.2), true, 300, 0, 0, 0.0, std::nullopt },
        { "a leak without loss", "m3/h", 8760, 0, 0, energyOf(5.65, 0.4, std::nullopt), false, std::nullopt, 0, 0,
            std::nullopt, std::nullopt },
        // A repair stored without a cost tells no payback.
        { "repair without a cost", "l/min", 8760, 100, 1200, energyOf(5.65, 0.4, std::nullopt), true, std::nullopt,
            4949.4, 1979.76, std::nullopt, std::nullopt },
        // 0 kg CO2 (green electricity) and a free repair are figures of their own.
        { "free repair, no CO2", "l/min", 8760, 100, 1200, energyOf(5.65, 0, 0), true, 0, 4949.4, 0, 0.0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = makeProject("P1");
        project->flow_unit = c.flowUnit;
        project->operating_hour_per_year = c.hours;
        auto leak = makeLeak("L1", "P1");
        leak->calculate_loss = c.loss;
        leak->calculate_costs = c.yearlyCost;
        LeakRepair repair;
        repair.id = "L1";
        repair.status = "repaired";
        repair.repair_cost = c.repairCost;
        const LeakEnergy figures = leakEnergy(*leak, *project, c.energy, c.repaired ? &repair : nullptr);
        // The tolerance leaves room for the cfm figures, which the table rounds to a few decimals
        // (3201.6667 for 3201.66666…).
        EXPECT_NEAR(figures.kWhPerYear, c.kWh, 1e-3);
        EXPECT_NEAR(figures.co2KgPerYear, c.co2Kg, 1e-3);
        // Presence is compared first, and fatally, so that the dereference below cannot touch an
        // empty optional.
        ASSERT_EQ(figures.energyCostPerYear.has_value(), c.energyCost.has_value());
        if (c.energyCost) {
            EXPECT_NEAR(*figures.energyCostPerYear, *c.energyCost, 1e-3);
        }
        ASSERT_EQ(figures.paybackMonths.has_value(), c.payback.has_value());
        if (c.payback) {
            EXPECT_NEAR(*figures.paybackMonths, *c.payback, 1e-9);
        }
    }
}

// CO2 in t above 1000 kg; the specific power on an imperial application per 100 cfm (5.65 kW per
// m³/min is 16 kW per 100 cfm), and saving the rounded figure unchanged keeps the stored one.
TEST(Energy, TextsAndImperialSpecificPower)
{
    // Exactly 1000 still reads in kg; 1979.76 is past the limit and becomes 1.97976 t, shown with
    // two decimals.
    EXPECT_EQ(co2Text(1000), "1000 kg");
    EXPECT_EQ(co2Text(1979.76), "1.98 t");
    EXPECT_EQ(co2Text(395.95), "396 kg");
    EXPECT_EQ(kWhText(4949.4), "4949 kWh");
    EXPECT_EQ(monthsText(2.45), "2.5");

    // The flag is true for metric units. One kW per 100 cfm is 0.353147 kW per m³/min, so 5.65 /
    // 0.353147 is about 15.999, and back again 16 × 0.353147 is about 5.65035: the round trip is
    // close but not exact.
    EXPECT_NEAR(shownSpecificPower(5.65, false), 16.0, 0.01);
    EXPECT_NEAR(storedSpecificPower(16, false), 5.65, 0.01);
    // Compared exactly, because metric figures are shown without any conversion.
    EXPECT_EQ(shownSpecificPower(5.65, true), 5.65);
    const ProjectEnergy defaults = energyOf(5.65, 0.4, std::nullopt);
    EXPECT_EQ(energyFormOf(defaults, false), (EnergyForm { "16", "0.4", "" }));
    EXPECT_EQ(energyFormOf(defaults, true), (EnergyForm { "5.65", "0.4", "" }));

    EnergySession s;
    // Nothing has been stored for P1 yet, so the form is measured against the default 5.65, which
    // shows as 16. Converting the 16 would store 5.650352, hence the exact comparison below.
    ASSERT_EQ(saveEnergy(s.states, s.dialogs, en, "P1", { "16", "0.4", "" }, false).outcome, Outcome::Done);
    EXPECT_EQ(s.dir.stored<ProjectEnergy>().at(0)->specific_power, 5.65) << "not moved by the rounding";
    ASSERT_EQ(saveEnergy(s.states, s.dialogs, en, "P1", { "18", "0.4", "" }, false).outcome, Outcome::Done);
    // 18 is not the figure that was shown, so it is converted: 18 × 0.353147 = 6.356646.
    EXPECT_NEAR(s.dir.stored<ProjectEnergy>().at(0)->specific_power, 18 * 0.353147, 1e-9);
}

// The summary's totals: every leak, the open ones and the repaired and verified ones.
TEST(Energy, TotalsSplitByRepair)
{
    EnergySession s;
    auto project = s.states.projectState.findProjectByID("P1");
    // L1 becomes verified and counts as realised, while L2 has no repair at all and counts as
    // open.
    ASSERT_EQ(saveRepair(
                  s.states, s.dialogs, en, *s.states.leakState.findLeakByID("L1"), { "verified", {}, {}, {}, {} }, true)
                  .outcome,
        Outcome::Done);
    const auto leaks = s.states.leakState.leaksOfProject("P1");
    // Each leak: 10 l/min = 0.01 m³/min × 5.65 × 8760 = 494.94 kWh, 197.976 kg.
    EnergyTotals totals = energyTotals(leaks, *project, energyOf(5.65, 0.4, std::nullopt), s.states.repairState);
    EXPECT_NEAR(totals.kWh, 989.88, 1e-6);
    EXPECT_NEAR(totals.co2Kg, 395.952, 1e-6);
    // Without a price the total is absent rather than 0.
    EXPECT_FALSE(totals.energyCost);
    EXPECT_NEAR(totals.openKWh, 494.94, 1e-6);
    EXPECT_NEAR(totals.realisedKWh, 494.94, 1e-6);
    EXPECT_NEAR(totals.realisedCo2Kg, 197.976, 1e-6);
    totals = energyTotals(leaks, *project, energyOf(5.65, 0.4, 0.25), s.states.repairState);
    ASSERT_TRUE(totals.energyCost);
    // 989.88 kWh × 0.25, over both leaks whatever their repair status.
    EXPECT_NEAR(*totals.energyCost, 247.47, 1e-6);
}

// The checks of the panel and of `quor set-energy` name the value; a failing check or write
// stores nothing; deleting the project deletes its figures.
TEST(Energy, ChecksFailingWriteAndDelete)
{
    struct Case {
        const char* name;
        const AppLocalizations& l10n;
        EnergyForm form;
        EnergyField field;
        QString message;
    } cases[] = {
        { "no power", en, { "0", "0.4", "" }, EnergyField::SpecificPower,
            "Specific power \"0\" is not a number greater than zero" },
        { "power not given", en, { "", "0.4", "" }, EnergyField::SpecificPower,
            "Specific power \"\" is not a number greater than zero" },
        { "negative factor", de, { "5.65", "-0.1", "" }, EnergyField::EmissionFactor,
            "Emissionsfaktor \"-0.1\" ist keine Zahl ab null" },
        { "point and comma", en, { "5.65", "0.4", "1.000,25" }, EnergyField::Price,
            "Electricity price \"1.000,25\" is not a number of zero or more" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so that the empty table checked below cannot be owed to, or
        // spoiled by, an earlier case.
        EnergySession s;
        const SaveEnergyResult result = saveEnergy(s.states, s.dialogs, c.l10n, "P1", c.form, true);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.checkMessages[fieldIndex(c.field)], c.message);
        // A failed check is reported through the result alone; a failed write, further down, opens
        // a message dialog instead.
        EXPECT_TRUE(s.dialogs.events.isEmpty());
        EXPECT_TRUE(s.dir.stored<ProjectEnergy>().empty());
    }

    EnergySession s;
    // Inserts into this table fail until allowWrites is called with the same name.
    s.dir.refuseWrites("refuse_full", "INSERT", "project_energy");
    EXPECT_EQ(saveEnergy(s.states, s.dialogs, en, "P1", { "6", "0.5", "0.2" }, true).outcome, Outcome::Failed);
    EXPECT_EQ(
        s.dialogs.events, QStringList { "message|Save energy figures error|exception: database or disk is full|Ok" });
    // The form asked for 6. The state must not take it over when the write fails, or the program
    // would show figures that the file does not hold.
    EXPECT_EQ(s.states.energyState.energyOf("P1").specific_power, 5.65) << "memory as the file";
    s.dir.allowWrites("refuse_full", "project_energy");

    ASSERT_EQ(saveEnergy(s.states, s.dialogs, en, "P1", { "6", "0.5", "0.2" }, true).outcome, Outcome::Done);
    EXPECT_EQ(s.dir.stored<ProjectEnergy>().at(0)->energy_price, 0.2);
    s.dialogs.buttonAnswers = { "yes" };
    QDir().mkpath(s.dir.appFolder() + "/storage/P1"); // the media folder an import makes
    ASSERT_EQ(runDeleteProject(s.states, s.dialogs, en, s.states.projectState.findProjectByID("P1")), Outcome::Done);
    EXPECT_TRUE(s.dir.stored<ProjectEnergy>().empty());
    // The saved factor was 0.5, so 0.4 shows that the loaded state has dropped the row too, not
    // just the table.
    EXPECT_EQ(s.states.energyState.energyOf("P1").emission_factor, 0.4) << "the defaults again";
}

// A file of version 1 (repairs, no energy figures) gains the energy table; its rows stay, and its
// projects have the default figures.
TEST(Schema, VersionOneFileGainsTheEnergyTable)
{
    // The test writes an SQLite file by hand, which has no counterpart when the data is on a
    // server.
    SKIP_ON_SERVER();
    TempDataDir dir;
    QDir().mkpath(dir.appFolder());
    // Builds the old file as one script: the base tables, the two repair tables, one repair and
    // the version number. The energy table is left out on purpose, as opening the file has to add
    // it.
    std::string create;
    for (const std::string& statement : Schema::createTableStatements())
        create += statement + ";";
    create += Table<LeakRepair>::createStatement() + ";" + Table<RepairEvent>::createStatement() + ";";
    // The values carry no column names, so they must match the columns of LeakRepair in number and
    // order; a column added there needs a value here.
    create += "INSERT INTO leak_repair VALUES ('L1', 'P1', 'assigned', '', '', '', NULL, '1752432078');"
              "PRAGMA user_version = 1;";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dir.dbFile().toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the application opens the same file, so that the upgrade starts from a
    // finished file with no second connection on it.
    sqlite3_close(raw);

    // The file has to be complete by now: after this call it is expected to be at the current
    // version.
    Database& db = dir.database();
    EXPECT_EQ(Schema::version(db), Schema::kVersion);
    // SQLite keeps the text of the statement that made the table, so a changed column name, type
    // or order fails here.
    EXPECT_EQ(db.query("SELECT sql FROM sqlite_master WHERE name = 'project_energy'").at(0)["sql"],
        "CREATE TABLE project_energy(id TEXT PRIMARY KEY, specific_power REAL, emission_factor REAL, energy_price "
        "REAL, update_at TEXT)");
    AppStates states(dir.data());
    states.repairState.loadRepairs();
    states.energyState.loadEnergy();
    EXPECT_EQ(states.repairState.statusOf("L1"), RepairStatus::Assigned) << "the repairs stay";
    // No energy row exists for P1, so these are the defaults and not values brought over from the
    // file.
    const ProjectEnergy energy = states.energyState.energyOf("P1");
    EXPECT_EQ(energy.specific_power, 5.65);
    EXPECT_EQ(energy.emission_factor, 0.4);
    EXPECT_FALSE(energy.energy_price);
}

// `quor set-energy` names a value it refuses and stores nothing; `quor show` gives the totals and,
// per leak, energy, CO2, energy cost and payback before the status.
TEST(Energy, CommandLine)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };
    // Everything below needs P1 in the data folder, so the import comes first and must succeed.
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);

    struct Case {
        QStringList args;
        // 1 for a refused value or an unknown project, 2 for an option the command does not know.
        int code;
        QString err;
    } cases[] = {
        { { "P1", "--specific-power", "0" }, 1, "quor: Specific power \"0\" is not a number greater than zero" },
        { { "P1", "--emission-factor", "-1" }, 1, "quor: Emission factor \"-1\" is not a number of zero or more" },
        { { "P1", "--energy-price", "cheap" }, 1, "quor: Electricity price \"cheap\" is not a number of zero or more" },
        { { "P9", "--specific-power", "6" }, 1, "no project with id \"P9\"" },
        { { "P1", "--hours", "6" }, 2, "unknown option '--hours'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QuorRun r = quor(dataDir + QStringList { "set-energy" } + c.args + QStringList { "--lang", "en" });
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The defaults: 10 l/min = 0.01 m³/min × 5.65 × 8760 = 494.94 kWh, 197.976 kg; no price.
    QuorRun r = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    // These are still the default figures, so none of the refused values above was stored. With no
    // price there is no energy cost line between CO2 and open energy.
    EXPECT_TRUE(r.out.contains("\nEnergy/year: 495 kWh\nCO2/year: 198 kg\nOpen energy/year: 495 kWh\n"))
        << r.out.toStdString();
    // The two dashes stand for the missing energy cost and the missing payback.
    EXPECT_TRUE(r.out.contains("\t495 kWh\t198 kg\t-\t-\topen\n")) << r.out.toStdString();

    // The emission factor is not given and has to keep its 0.4, which the 210 kg below depend on.
    r = quor(dataDir + QStringList { "set-energy", "P1", "--specific-power", "6", "--energy-price", "0.2" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // The leak added to the folder as L1 is addressed as L1_P1 once imported.
    ASSERT_EQ(quor(dataDir + QStringList { "repair", "L1_P1", "--status", "repaired", "--cost", "65.7" }).code, 0);
    // 0.01 × 6 × 8760 = 525.6 kWh, 210.24 kg, 105.12 EUR; 65.7 / 131.4 × 12 = 6 months.
    r = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    // The project's one leak is repaired, so the whole 526 kWh moves from open to saved.
    EXPECT_TRUE(r.out.contains("\nEnergy/year: 526 kWh\nCO2/year: 210 kg\nEnergy cost/year: 105 EUR\n"
                               "Open energy/year: 0 kWh\nOpen CO2/year: 0 kg\nEnergy saved/year: 526 kWh\n"
                               "CO2 saved/year: 210 kg\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\t526 kWh\t210 kg\t105 EUR/year\t6.0 months\trepaired\n")) << r.out.toStdString();

    r = quor(dataDir + QStringList { "set-energy", "P1", "--energy-price", "" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = quor(dataDir + QStringList { "show", "P1", "--lang", "en" });
    EXPECT_FALSE(r.out.contains("Energy cost/year")) << "an emptied price is no price";
    // The specific power of 6 survives the change of price, and the payback stays at 6.0 months
    // because it comes from the leak's yearly cost of 131.4 EUR, not from the electricity price.
    EXPECT_TRUE(r.out.contains("\t526 kWh\t210 kg\t-\t6.0 months\trepaired\n")) << r.out.toStdString();
}
