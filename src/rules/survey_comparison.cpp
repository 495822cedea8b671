/*
 * Pairs the leaks of two surveys by normalised tag and sums each class as it goes. The earlier
 * leaks wait in one queue per tag; the later leaks take from the front of these queues, and what
 * is left afterwards was not found again. The later list therefore has to be walked before the
 * second walk over the earlier one.
 */
#include "rules/survey_comparison.h"

#include <deque>
#include <unordered_map>

#include <QString>

#include "utils/units.h"

const char* matchClassText(MatchClass matchClass)
{
    switch (matchClass) {
    case MatchClass::Fixed:
        return "fixed";
    case MatchClass::Recurring:
        return "recurring";
    case MatchClass::FailedRepair:
        return "failed-repair";
    case MatchClass::New:
        return "new";
    case MatchClass::Untagged:
        return "untagged";
    }
    return "";
}

std::string tagKey(const std::string& tag)
{
    return QString::fromStdString(tag).trimmed().toCaseFolded().toStdString();
}

SurveyComparison compareSurveys(const std::shared_ptr<Project>& earlier,
    const std::vector<std::shared_ptr<Leak>>& earlierLeaks, const std::shared_ptr<Project>& later,
    const std::vector<std::shared_ptr<Leak>>& laterLeaks, const std::function<bool(const Leak&)>& markedFixed)
{
    SurveyComparison result;
    result.earlier = earlier;
    result.later = later;

    // The earlier leaks by tag, in their order, each taken by the first later leak that matches.
    std::unordered_map<std::string, std::deque<std::shared_ptr<Leak>>> unmatched;
    for (const auto& leak : earlierLeaks) {
        const std::string key = tagKey(leak->tag);
        if (!key.empty())
            unmatched[key].push_back(leak);
    }
    // Only losses are converted. Equal units skip the conversion, so the figure stays exactly as
    // it was calculated.
    const auto inLaterUnit = [&](double loss) {
        if (earlier->flow_unit == later->flow_unit)
            return loss;
        return Utils::convertFlow(loss, earlier->flow_unit, later->flow_unit);
    };
    // Each call counts one row, so a pair adds 1 to the count while it fills both the earlier and
    // the later sums.
    const auto add = [&](MatchClass c, const std::string& tag, const std::shared_ptr<Leak>& before,
                         const std::shared_ptr<Leak>& after) {
        ClassTotals& totals = result.totals[static_cast<std::size_t>(c)];
        ++totals.count;
        if (before) {
            totals.earlierLoss += inLaterUnit(before->calculate_loss);
            totals.earlierCost += before->calculate_costs;
        }
        if (after) {
            totals.laterLoss += after->calculate_loss;
            totals.laterCost += after->calculate_costs;
        }
        result.leaks.push_back({ c, tag, before, after });
    };

    for (const auto& leak : laterLeaks) {
        const std::string key = tagKey(leak->tag);
        if (key.empty()) {
            add(MatchClass::Untagged, leak->tag, nullptr, leak);
            continue;
        }
        const auto found = unmatched.find(key);
        if (found == unmatched.end() || found->second.empty()) {
            add(MatchClass::New, leak->tag, nullptr, leak);
            continue;
        }
        // With two earlier leaks tagged A1 and one later leak tagged a1, the first earlier leak is
        // paired here and the second stays queued, to be reported as fixed.
        const std::shared_ptr<Leak> before = found->second.front();
        found->second.pop_front();
        // Found again after it was marked repaired: the repair did not hold.
        const bool failed = markedFixed && markedFixed(*before);
        add(failed ? MatchClass::FailedRepair : MatchClass::Recurring, leak->tag, before, leak);
    }
    for (const auto& leak : earlierLeaks) {
        const std::string key = tagKey(leak->tag);
        if (key.empty()) {
            add(MatchClass::Untagged, leak->tag, leak, nullptr);
            continue;
        }
        auto& left = unmatched[key];
        // Pairing took leaks from the front only, so the rest of the queue is still in list order.
        // A leak that is not at the front was paired already and is skipped.
        if (!left.empty() && left.front() == leak) {
            left.pop_front();
            add(MatchClass::Fixed, leak->tag, leak, nullptr);
        }
    }
    return result;
}
