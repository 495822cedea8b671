#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "models/unit_system.h"

// The `unit_system` table is only ever read: the application never writes it.
class UnitSystemManager {
public:
    static std::optional<std::vector<std::shared_ptr<UnitSystem>>> getAllUnitSystem();
};
