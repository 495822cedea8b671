#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/leak.h"
#include "models/project.h"

// A survey compared with an earlier one of the same plant, leak by leak, matched by tag.

// fixed: the tag is only in the earlier survey; recurring: in both; failed repair: in both, and
// the earlier survey's leak was marked repaired or verified (the repair did not hold); new: only
// in the later one; untagged: a leak without a tag, which matches nothing.
enum class MatchClass { Fixed, Recurring, FailedRepair, New, Untagged };
inline constexpr int kMatchClassCount = 5;

// "fixed", "recurring", "failed-repair", "new", "untagged": the same in every language (the
// command line's words).
const char* matchClassText(MatchClass matchClass);

struct ComparedLeak {
    MatchClass matchClass;
    std::string tag;               // as the leak has it (the later one's where both do)
    std::shared_ptr<Leak> earlier; // none where the leak is only in the later survey
    std::shared_ptr<Leak> later;   // none where the leak is only in the earlier survey
};

// One class's figures. Losses are in the later survey's flow unit; yearly costs stay in each
// survey's own currency, so the two are never added.
struct ClassTotals {
    int count = 0;
    double earlierLoss = 0;
    double laterLoss = 0;
    double earlierCost = 0;
    double laterCost = 0;
};

struct SurveyComparison {
    std::shared_ptr<Project> earlier;
    std::shared_ptr<Project> later;
    // In the later survey's leak order, then the earlier survey's leaks that the later lacks, in
    // theirs; untagged leaks where their survey's order puts them.
    std::vector<ComparedLeak> leaks;
    std::array<ClassTotals, kMatchClassCount> totals {};

    const ClassTotals& of(MatchClass c) const { return totals[static_cast<std::size_t>(c)]; }
    // What the repairs since the earlier survey save a year: the earlier yearly costs of the fixed
    // leaks, in the earlier survey's currency.
    double savingsPerYear() const { return of(MatchClass::Fixed).earlierCost; }
};

// The key a tag is matched by: without surrounding blanks, case folded; empty for no tag.
std::string tagKey(const std::string& tag);

// Compares the leaks of two surveys. Tags that several leaks of one survey share are paired in
// order; a surplus leak on one side counts as only on that side (fixed or new). `markedFixed`
// tells whether an earlier leak was marked repaired or verified; without it none was.
SurveyComparison compareSurveys(const std::shared_ptr<Project>& earlier,
    const std::vector<std::shared_ptr<Leak>>& earlierLeaks, const std::shared_ptr<Project>& later,
    const std::vector<std::shared_ptr<Leak>>& laterLeaks,
    const std::function<bool(const Leak& earlierLeak)>& markedFixed = {});
