#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "models/leak.h"
#include "models/leak_repair.h"

class RepairLookup;

// What the project screen's leak list shows of the project's leaks. It is a view only: the
// report's selection, "Select to print" and "Generate PDF" keep working on every leak.

enum class LeakSort { ListOrder, CostHighestFirst };

struct LeakFilter {
    // Looked for in the tag, location, group and note, and in the stored repair's assignee and
    // note, whatever the case; blanks around it do not count, and an empty search lets every leak
    // through. What is typed into a repair row and not saved is not searched.
    QString search;
    std::optional<RepairStatus> status; // none: every status
    LeakSort sort = LeakSort::ListOrder;
};

// The leaks that pass, in the list's order or by yearly cost, highest first (leaks of equal cost
// keep the list's order).
std::vector<std::shared_ptr<Leak>> filterLeaks(
    const std::vector<std::shared_ptr<Leak>>& leaks, const LeakFilter& filter, const RepairLookup& repairs);
