/*
 * Builds pairs of small in-memory surveys, passes them to compareSurveys and checks how the leaks
 * are classed and what the totals per class come to. One helper makes a survey from a list of
 * tags, and another flattens the result into strings, so a whole comparison, order included, is
 * checked with a single vector equality. The first test covers matching and order, the second the
 * sums, units and currencies.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "rules/survey_comparison.h"
#include "utils/units.h"

namespace {

struct Survey {
    std::shared_ptr<Project> project;
    std::vector<std::shared_ptr<Leak>> leaks;
};

// A survey whose leaks have these tags, each losing `loss` and costing `cost` a year.
Survey survey(const std::string& id, const std::vector<std::string>& tags, const std::string& flowUnit = "l/min",
    const std::string& currency = "EUR", double loss = 10, double cost = 100)
{
    Survey s;
    s.project = makeProject(id);
    s.project->flow_unit = flowUnit;
    s.project->currency_unit = currency;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Ids count from 1 by position, not by tag, so "E-1" and "E-2" stay distinguishable when
        // both carry the tag "A1" and the expected lines can show which one was paired.
        auto leak = makeLeak(id + "-" + std::to_string(i + 1), id);
        leak->tag = tags[i];
        leak->calculate_loss = loss;
        leak->calculate_costs = cost;
        s.leaks.push_back(leak);
    }
    return s;
}

// "class:tag:earlier id:later id" per leak, in the comparison's order.
std::vector<std::string> lines(const SurveyComparison& c)
{
    std::vector<std::string> out;
    // A side without a leak prints as "-". The tag is printed unchanged, blanks included.
    for (const ComparedLeak& leak : c.leaks)
        out.push_back(std::string(matchClassText(leak.matchClass)) + ":" + leak.tag + ":"
            + (leak.earlier ? leak.earlier->id : "-") + ":" + (leak.later ? leak.later->id : "-"));
    return out;
}

} // namespace

TEST(SurveyComparison, MatchesByTagTrimmedAndCaseFolded)
{
    struct Case {
        const char* name;
        std::vector<std::string> earlier;
        std::vector<std::string> later;
        // Order matters here: the later survey's leaks come first in their own order, then the
        // earlier ones left without a partner. A recurring leak shows the later survey's spelling,
        // as in "strasse-7 " with its trailing blank.
        std::vector<std::string> expected;
    } cases[] = {
        { "fixed, recurring, new", { "A1", "B2" }, { "B2", "C3" },
            { "recurring:B2:E-2:L-1", "new:C3:-:L-2", "fixed:A1:E-1:-" } },
        { "case and blanks", { " a1 ", "STRASSE-7" }, { "A1", "strasse-7 " },
            { "recurring:A1:E-1:L-1", "recurring:strasse-7 :E-2:L-2" } },
        { "untagged match nothing", { "", "  ", "A1" }, { "", "A1" },
            { "untagged::-:L-1", "recurring:A1:E-3:L-2", "untagged::E-1:-", "untagged:  :E-2:-" } },
        { "a tag twice: paired in order, the surplus fixed", { "A1", "A1" }, { "A1" },
            { "recurring:A1:E-1:L-1", "fixed:A1:E-2:-" } },
        { "a tag twice in the later survey: the surplus new", { "A1" }, { "A1", "a1" },
            { "recurring:A1:E-1:L-1", "new:a1:-:L-2" } },
        { "nothing earlier", {}, { "A1" }, { "new:A1:-:L-1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Survey earlier = survey("E", c.earlier);
        const Survey later = survey("L", c.later);
        EXPECT_EQ(lines(compareSurveys(earlier.project, earlier.leaks, later.project, later.leaks)), c.expected);
    }
}

// Losses in the later survey's flow unit; costs in each survey's currency, never added; the savings
// are the earlier costs of the fixed leaks.
TEST(SurveyComparison, TotalsInTheLaterUnitAndEachCurrency)
{
    // B2 pairs with b2, A1 and C3 are fixed, D4 is new, and the two empty tags, one from each
    // survey, give the untagged count of 2.
    const Survey earlier = survey("E", { "A1", "B2", "C3", "" }, "l/min", "EUR", 15, 200);
    const Survey later = survey("L", { "b2", "D4", "" }, "m3/h", "CHF", 0.5, 90);
    const SurveyComparison c = compareSurveys(earlier.project, earlier.leaks, later.project, later.leaks);
    // The expected losses use the same conversion helper, so this test pins the unit of the
    // totals, not the conversion factor.
    const double converted = Utils::convertFlow(15, "l/min", "m3/h");

    const ClassTotals& fixed = c.of(MatchClass::Fixed);
    EXPECT_EQ(fixed.count, 2);
    EXPECT_DOUBLE_EQ(fixed.earlierLoss, 2 * converted);
    EXPECT_DOUBLE_EQ(fixed.earlierCost, 400);
    EXPECT_EQ(fixed.laterCost, 0);
    const ClassTotals& recurring = c.of(MatchClass::Recurring);
    EXPECT_EQ(recurring.count, 1);
    EXPECT_DOUBLE_EQ(recurring.earlierLoss, converted);
    EXPECT_DOUBLE_EQ(recurring.laterLoss, 0.5);
    EXPECT_DOUBLE_EQ(recurring.earlierCost, 200);
    EXPECT_DOUBLE_EQ(recurring.laterCost, 90);
    const ClassTotals& added = c.of(MatchClass::New);
    EXPECT_EQ(added.count, 1);
    EXPECT_DOUBLE_EQ(added.laterLoss, 0.5);
    EXPECT_EQ(c.of(MatchClass::Untagged).count, 2);
    // Two fixed leaks at 200 each. The recurring leak's change from 200 to 90 and the untagged
    // earlier leak's 200 add nothing.
    EXPECT_DOUBLE_EQ(c.savingsPerYear(), 400);
}
