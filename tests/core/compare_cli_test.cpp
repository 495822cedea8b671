/*
 * Runs the `quor` command line on throwaway data folders and checks exit code, stdout and stderr
 * of `compare`, `repair`, `show` and `history`. A test describes two surveys as SurveyFixture
 * values; CompareSession writes them through the application's state objects, and compare() then
 * runs the command on that folder. The surveys have to be stored before the first run, as the
 * command knows them just through the folder. Checks of the comparison split stdout with parts()
 * into leak rows and summary, while checks of marking read the repair tables back from the folder
 * or ask `show` for the status.
 */
#include <gtest/gtest.h>

#include "run_quor.h"

#include <set>

#include <QRegularExpression>

#include "commands/repair_commands.h"
#include "fixtures.h"
#include "state/app_states.h"

namespace {

// A survey for the data folder: its tags, each leak losing `loss` and costing `cost` a year.
struct SurveyFixture {
    // Also the stem of the leak ids and of the project's name: "E" gives leaks E-1, E-2 and so on
    // in a project called "Survey E". The tests fill this struct by position, so the order of the
    // fields matters: { "E", { "A1" }, "l/min", "EUR", 15, 200 } sets a loss of 15 and a cost of
    // 200.
    std::string id;
    // One leak per entry, in this order. An empty string makes a leak without a tag, an empty list
    // a survey without leaks.
    std::vector<std::string> tags;
    std::string flowUnit = "l/min";
    std::string currency = "EUR";
    double loss = 10;
    double cost = 100;
    // Unix seconds as text. Both surveys share this start unless a test sets it, so the
    // comparisons that keep it also show that two different surveys with equal starts are
    // accepted.
    std::string start = "1652345678";
};

// Creates the project before the leaks that refer to it by id. A leak carries units of its own, so
// the survey's flow unit and currency are set on the project and again on each leak.
void store(AppStates& states, const SurveyFixture& survey)
{
    auto project = makeProject(survey.id, "Survey " + survey.id);
    project->flow_unit = survey.flowUnit;
    project->currency_unit = survey.currency;
    project->create_at = survey.start;
    states.projectState.createProject(project);
    for (std::size_t i = 0; i < survey.tags.size(); ++i) {
        // Ids count from 1 while the loop counts from 0: tags { "A1", "B2" } of survey E become
        // E-1 and E-2. The expected output rows rely on this numbering.
        auto leak = makeLeak(survey.id + "-" + std::to_string(i + 1), survey.id);
        leak->tag = survey.tags[i];
        leak->flow_unit = survey.flowUnit;
        leak->currency_unit = survey.currency;
        leak->calculate_loss = survey.loss;
        leak->calculate_costs = survey.cost;
        states.leakState.createLeakNoNotify(leak);
    }
    // One notification for the whole survey, after its last leak, instead of one per leak in the
    // loop.
    states.leakState.notify();
}

// A data folder holding the two surveys.
struct CompareSession {
    // Declared before states, which is built from dir.data(): members are initialised in this
    // order and destroyed in reverse, so the folder outlives the states that use it.
    TempDataDir dir;
    AppStates states { dir.data() };

    CompareSession(const SurveyFixture& earlier, const SurveyFixture& later)
    {
        states.loadAll();
        store(states, earlier);
        store(states, later);
    }
    // Can be called repeatedly on one session. The runs share the folder, so what one run marks,
    // the next one finds.
    QuorRun compare(const QStringList& args)
    {
        return quor(QStringList { "--data-dir", dir.documents(), "compare" } + args);
    }
};

// The leak lines and the summary lines of the output.
std::pair<QStringList, QStringList> parts(const QString& out)
{
    // The first blank line ends the leak rows. Without one both lists come back empty, so the
    // check against the expected rows fails instead of taking summary lines for leaks.
    const qsizetype gap = out.indexOf("\n\n");
    if (gap < 0)
        return { {}, {} };
    // Steps over the two newlines of the gap. Empty parts are skipped because a final newline
    // would otherwise add an entry and upset the count of summary lines.
    return { out.left(gap).split('\n'), out.mid(gap + 2).split('\n', Qt::SkipEmptyParts) };
}

} // namespace

// Leak rows are compared exactly and in order; summary lines are looked up by content, with their
// total number checked apart. Tags match without regard to case or outer blanks: B2 pairs with b2,
// and A1 with " a1 ", and the row shows the later survey's spelling unchanged. A leak without a
// tag is paired with nothing and forms a class of its own.
TEST(CompareCommand, LeakLinesAndTotalsPerClass)
{
    struct Case {
        const char* name;
        SurveyFixture earlier;
        SurveyFixture later;
        const char* language;
        // Tab-separated columns: class, tag, earlier id, later id, earlier cost, later cost, with
        // "-" where a survey lacks the leak. The class words stay English in any language, and an
        // untagged leak has nothing between its first two tabs.
        QStringList leaks;
        QStringList totals; // lines the summary holds, among others
    } cases[] = {
        { "each class once, one currency", { "E", { "A1", "B2", "" } }, { "L", { "b2", "C3" } }, "en",
            { "recurring\tb2\tE-2\tL-1\t100 EUR\t100 EUR", "new\tC3\t-\tL-2\t-\t100 EUR",
                "fixed\tA1\tE-1\t-\t100 EUR\t-", "untagged\t\tE-3\t-\t100 EUR\t-" },
            { "Fixed leaks: 1", "Fixed leaks, losses in the earlier survey: 10.00 l/min",
                "Fixed leaks, losses in the later survey: 0.00 l/min",
                "Fixed leaks, costs/year in the earlier survey: 100 EUR",
                "Fixed leaks, costs/year in the later survey: 0 EUR", "Recurring leaks: 1", "New leaks: 1",
                "New leaks, costs/year in the later survey: 100 EUR", "Untagged leaks: 1",
                "Realised savings/year: 100 EUR" } },
        // Losses in the later survey's unit; each side's costs in its own currency, never added.
        { "two currencies and flow units", { "E", { "A1", "B2", "C3" }, "l/min", "EUR", 15, 200 },
            { "L", { "B2" }, "m3/h", "CHF", 0.5, 90 }, "en",
            { "recurring\tB2\tE-2\tL-1\t200 EUR\t90 CHF", "fixed\tA1\tE-1\t-\t200 EUR\t-",
                "fixed\tC3\tE-3\t-\t200 EUR\t-" },
            { "Fixed leaks: 2", "Fixed leaks, losses in the earlier survey: 1.80 m3/h",
                "Fixed leaks, costs/year in the earlier survey: 400 EUR",
                "Fixed leaks, costs/year in the later survey: 0 CHF",
                "Recurring leaks, losses in the earlier survey: 0.90 m3/h",
                "Recurring leaks, losses in the later survey: 0.50 m3/h",
                "Recurring leaks, costs/year in the earlier survey: 200 EUR",
                "Recurring leaks, costs/year in the later survey: 90 CHF", "New leaks: 0",
                "Realised savings/year: 400 EUR" } },
        { "German labels, English classes", { "E", { "A1" } }, { "L", {} }, "de", { "fixed\tA1\tE-1\t-\t100 EUR\t-" },
            { "Behobene Leckagen: 1", "Behobene Leckagen, Kosten / Jahr der früheren Messung: 100 EUR",
                "Wiederkehrende Leckagen: 0", "Neue Leckagen: 0", "Leckagen ohne Tag: 0",
                "Erzielte Einsparung / Jahr: 100 EUR" } },
        { "Chinese labels, nothing fixed", { "E", { "A1" } }, { "L", { " a1 " } }, "zh",
            { "recurring\t a1 \tE-1\tL-1\t100 EUR\t100 EUR" },
            { "已消除的泄漏: 0", "再次出现的泄漏: 1", "已实现的年节省: 0 EUR" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareSession s(c.earlier, c.later);
        const QuorRun r = s.compare({ "E", "L", "--lang", c.language });
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const auto [leaks, totals] = parts(r.out);
        EXPECT_EQ(leaks, c.leaks) << r.out.toStdString();
        // Five classes (fixed, recurring, new, untagged, failed repair) with five lines each, plus
        // the savings, make 26. A class without leaks therefore still prints its lines.
        EXPECT_EQ(totals.size(), 5 * 5 + 1) << "count, two losses and two costs per class, then the savings";
        // In the second case 15 l/min is 15 * 60 / 1000 = 0.90 m3/h, so the two fixed leaks lose
        // 1.80 m3/h. The savings are the earlier costs of the fixed leaks, 2 * 200 = 400 EUR; the
        // recurring leak's 90 CHF enters no EUR figure.
        for (const QString& line : c.totals)
            EXPECT_TRUE(totals.contains(line)) << line.toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(s.dir.stored<RepairEvent>().empty()) << "a comparison alone changes nothing";
    }
}

// Exit code 1 stands for well-formed arguments that name a project the folder lacks, 2 for
// arguments that don't fit the command. Either way stdout stays empty, so a script reading the
// rows gets nothing it could mistake for a result.
TEST(CompareCommand, UnknownProjectsAndBadUsage)
{
    CompareSession s({ "E", { "A1" } }, { "L", { "A1" } });
    struct Case {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        { { "E", "nope" }, 1, "no project with id \"nope\"" },
        { { "gone", "L" }, 1, "no project with id \"gone\"" },
        { { "E" }, 2, "compare <earlier-project-id> <later-project-id>" },
        { { "E", "L", "X" }, 2, "compare <earlier-project-id> <later-project-id>" },
        { { "E", "L", "--verified" }, 2, "unknown option '--verified'" },
    };
    // An unknown option is refused, not skipped: `--verified` beside two good ids still ends with
    // 2, so a mistyped `--mark-verified` can't pass for a plain comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QuorRun r = s.compare(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// The fixed leaks of the earlier survey become verified, each with a history row naming the later
// survey; a second run adds nothing; a failing write stores nothing and exits 1 with the message.
TEST(CompareCommand, MarkVerifiedWritesHistoryNamingTheLaterSurvey)
{
    // B2 is in both surveys and recurs. A1 and C3 are missing from L and count as fixed, which
    // makes E-1 and E-3 the leaks to mark.
    CompareSession s({ "E", { "A1", "B2", "C3" } }, { "L", { "B2" } });
    QuorRun r = s.compare({ "E", "L", "--mark-verified", "--lang", "en" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("recurring\tB2\t")) << "the comparison as without the flag";
    // The report on the marking goes to stderr, which keeps stdout to the rows and the summary.
    EXPECT_TRUE(r.err.contains("Mark verified: 2 fixed leaks of Survey E marked verified")) << r.err.toStdString();
    const auto events = s.dir.stored<RepairEvent>();
    ASSERT_EQ(events.size(), 2u);
    // A set, since the order in which the history rows come back doesn't matter here. Together
    // with the count of 2 it also shows that neither leak got two rows.
    std::set<std::string> leaks;
    for (const auto& event : events) {
        leaks.insert(event->leak_id);
        EXPECT_EQ(event->status, "verified");
        EXPECT_EQ(event->project_id, "E");
        // Name and id are looked for apart, which leaves the wording around them free.
        EXPECT_NE(event->note.find("Survey L"), std::string::npos) << event->note;
        EXPECT_NE(event->note.find("(L)"), std::string::npos) << event->note;
    }
    EXPECT_EQ(leaks, (std::set<std::string> { "E-1", "E-3" }));
    const QuorRun show = quor({ "--data-dir", s.dir.documents(), "show", "E" });
    // The status is the last column of a row. [^\n]* keeps the match inside that row, so E-1 can't
    // borrow the status of a leak further down.
    EXPECT_TRUE(show.out.contains(QRegularExpression("\nE-1\t[^\n]*\tverified\n"))) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QRegularExpression("\nE-2\t[^\n]*\topen\n"))) << "the recurring leak stays open";

    // E-1 and E-3 are verified by now, so there is nothing left to mark. That is a success with a
    // count of 0, not an error.
    r = s.compare({ "E", "L", "--mark-verified", "--lang", "en" });
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains("Mark verified: 0 fixed leaks")) << r.err.toStdString();
    EXPECT_EQ(s.dir.stored<RepairEvent>().size(), 2u) << "verified leaks are not verified again";

    // A write that fails: every row or none.
    CompareSession failing({ "E", { "A1", "B2" } }, { "L", {} });
    // The condition refuses just the history row of E-2, so the rows of E-1 could go in on their
    // own. Empty repair and history tables afterwards show that the two leaks are marked together
    // or not at all.
    failing.dir.refuseWrites("refuse", "INSERT", "leak_repair_history", "the disk is full", "NEW.leak_id = 'E-2'");
    r = failing.compare({ "E", "L", "--mark-verified", "--lang", "de" });
    EXPECT_EQ(r.code, 1);
    // The command's own words follow --lang, while the database's message is passed on as it came.
    EXPECT_TRUE(r.err.contains("Fehler beim Bestätigen: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the disk is full")) << r.err.toStdString();
    EXPECT_TRUE(failing.dir.stored<LeakRepair>().empty());
    EXPECT_TRUE(failing.dir.stored<RepairEvent>().empty());
}

// A leak marked repaired (or verified) in the earlier survey and found again is a failed repair,
// not a recurring leak, and marking the fixed ones verified leaves it alone; the history note of
// those marked is in the user's language.
TEST(CompareCommand, FailedRepairsAreTheirOwnClassAndNeverVerified)
{
    // B2 and C3 are both found again. B2 gets marked repaired first, so its return is a failed
    // repair; C3 is left alone and merely recurs. A1 is marked repaired too but is gone in L, so
    // it counts as fixed and moves on from repaired to verified.
    CompareSession s({ "E", { "A1", "B2", "C3" } }, { "L", { "B2", "C3" } });
    // std::pair is spelled out because a range-for can't deduce an element type from bare inner
    // braces.
    for (const auto& [leak, status] : { std::pair { "E-2", "repaired" }, std::pair { "E-1", "repaired" } }) {
        const QuorRun r = quor({ "--data-dir", s.dir.documents(), "repair", leak, "--status", status });
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    QuorRun r = s.compare({ "E", "L", "--mark-verified", "--lang", "de" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto [leaks, totals] = parts(r.out);
    EXPECT_EQ(leaks,
        (QStringList { "failed-repair\tB2\tE-2\tL-1\t100 EUR\t100 EUR", "recurring\tC3\tE-3\tL-2\t100 EUR\t100 EUR",
            "fixed\tA1\tE-1\t-\t100 EUR\t-" }));
    EXPECT_TRUE(totals.contains("Leckagen mit fehlgeschlagener Reparatur: 1")) << r.out.toStdString();
    EXPECT_TRUE(totals.contains("Wiederkehrende Leckagen: 1")) << r.out.toStdString();
    const QuorRun show = quor({ "--data-dir", s.dir.documents(), "show", "E" });
    EXPECT_TRUE(show.out.contains(QRegularExpression("\nE-1\t[^\n]*\tverified\n"))) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains(QRegularExpression("\nE-2\t[^\n]*\trepaired\n"))) << "the failed repair stays";
    // The two `repair` runs are status changes as well, so the loop picks out the verified row. If
    // there is none, the note stays empty and the check after the loop fails.
    std::string note;
    for (const auto& event : s.dir.stored<RepairEvent>()) {
        if (event->status == "verified")
            note = event->note;
    }
    // Compared in full: the text is fixed when the row is written, in the language of the run that
    // did the marking.
    EXPECT_EQ(note, "bestätigt durch die Nachmessung „Survey L“ (L)");
}

// `quor history`: every status change of a leak, oldest first, in the chosen language; an
// unknown leak is named.
TEST(HistoryCommand, StatusChangesOldestFirst)
{
    CompareSession s({ "E", { "A1" } }, { "L", { "A1" } });
    // The notes become "now assigned" and "now repaired", so the checks can tell the two rows
    // apart and see their order. These runs choose no language; the `history` run turns the status
    // into German.
    for (const char* status : { "assigned", "repaired" }) {
        const QuorRun r = quor({ "--data-dir", s.dir.documents(), "repair", "E-1", "--status", status, "--note",
            QString("now ") + status });
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    QuorRun r = quor({ "--data-dir", s.dir.documents(), "history", "E-1", "--lang", "de" });
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    // Date and time down to the minute, at the start of the line. Just the shape is checked, as
    // the value comes from the clock.
    const QRegularExpression when("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}");
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(when)) << line.toStdString();
    // Who: the user, on a server with the workstation's name.
    EXPECT_TRUE(lines[0].contains("\tZugewiesen\t" + currentUserName())) << lines[0].toStdString();
    // The note is the last column and comes back as typed, untranslated beside the German status.
    EXPECT_TRUE(lines[0].endsWith("\tnow assigned")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("\tRepariert\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\tnow repaired"));

    r = quor({ "--data-dir", s.dir.documents(), "history", "NOPE" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no leak with id \"NOPE\"")) << r.err.toStdString();
}

// Read the wrong way round, the later survey's new leaks would count as fixed: a later survey
// named first, or one survey twice, is refused with both named and dated, before anything is
// compared or marked.
TEST(CompareCommand, RefusesTheWrongOrder)
{
    // A1 is missing from L and N3 appears there first. In the right order A1 is the one fixed
    // leak; read backwards it would be N3.
    SurveyFixture earlier { "E", { "A1", "B2" } };
    earlier.start = "1650000000"; // 2022-04-15
    SurveyFixture later { "L", { "B2", "N3" } };
    later.start = "1710000000"; // 2024-03-09
    CompareSession s(earlier, later);
    struct Case {
        QStringList args;
        QString err;
    } cases[] = {
        { { "L", "E", "--mark-verified", "--lang", "en" },
            "quor: \"Survey L\" (started 2024-03-09) is not earlier than \"Survey E\" (started 2022-04-15): name the "
            "earlier survey first.\n" },
        { { "L", "E", "--lang", "de" },
            "quor: \"Survey L\" (Beginn 2024-03-09) ist nicht früher als \"Survey E\" (Beginn 2022-04-15)" },
        { { "E", "E", "--mark-verified", "--lang", "en" },
            "quor: \"Survey E\" (started 2022-04-15) cannot be compared with itself.\n" },
    };
    // The refusal ends with 1 and not with the 2 of bad usage: the arguments are well formed, but
    // the dates or the repeated id rule them out. Two of the cases ask for --mark-verified, so the
    // empty repair table shows that the check comes before any marking.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QuorRun r = s.compare(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(s.dir.stored<LeakRepair>().empty()) << "nothing marked";
    }
    // The same folder in the right order: the refused runs left nothing behind that stands in the
    // way, and E-1 alone is marked.
    const QuorRun r = s.compare({ "E", "L", "--mark-verified", "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Mark verified: 1 fixed leaks of Survey E marked verified")) << r.err.toStdString();
}
