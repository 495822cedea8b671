/*
 * Narrows a leak list in one pass, by repair status first and search text second, and reorders it
 * only when cost order is asked for. Repairs are read through RepairLookup, and the result shares
 * its leak objects with the list passed in.
 */
#include "rules/leak_filter.h"

#include <algorithm>

#include "rules/repair_status.h"

std::vector<std::shared_ptr<Leak>> filterLeaks(
    const std::vector<std::shared_ptr<Leak>>& leaks, const LeakFilter& filter, const RepairLookup& repairs)
{
    const QString search = filter.search.trimmed();
    const auto found = [&search](const std::string& text) {
        return QString::fromStdString(text).contains(search, Qt::CaseInsensitive);
    };
    std::vector<std::shared_ptr<Leak>> shown;
    shown.reserve(leaks.size());
    for (const auto& leak : leaks) {
        // statusOf() gives Open where no repair is stored, so a filter for Open also shows leaks
        // that nobody has touched yet.
        if (filter.status && repairs.statusOf(leak->id) != *filter.status)
            continue;
        if (!search.isEmpty() && !found(leak->tag) && !found(leak->location) && !found(leak->grp)
            && !found(leak->note)) {
            // A crew looks for its own leaks by who was given them or by what the repair said.
            const auto repair = repairs.findRepairByLeakID(leak->id);
            if (!repair || (!found(repair->assignee) && !found(repair->note)))
                continue;
        }
        shown.push_back(leak);
    }
    if (filter.sort == LeakSort::CostHighestFirst) {
        std::stable_sort(shown.begin(), shown.end(),
            [](const auto& a, const auto& b) { return a->calculate_costs > b->calculate_costs; });
    }
    return shown;
}
