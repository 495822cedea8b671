#pragma once

#include <cstdint>
#include <memory>

#include "models/json_value.h"
#include "models/project.h"

// Totals of one project, assembled from its leaks by the project screen.
struct ProjectSummary {
    std::shared_ptr<Project> project;
    std::int64_t total_leak_num = 0;
    double total_leak_cost = 0;
    double total_leak_loss = 0;

    // The project is written in its own map form, as any JSON encoder of the summary would.
    Json toJson() const;
};
