#pragma once

#include <vector>

#include "models/json_value.h"
#include "models/leak.h"
#include "models/project.h"

// The content of an export's project_leaks.json: the project and its leaks in file order.
struct ProjectLeakResponse {
    Project project;
    std::vector<Leak> leaks;

    // Fails at the first value that does not fit; the text says where ("leaks[3]: ...").
    static ProjectLeakResponse fromJson(const Json& map);
    Json toJson() const;
};
