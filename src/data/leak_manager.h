#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "models/leak.h"

// Rows of the `leak` table as Leak records.
class LeakManager {
public:
    static std::optional<std::vector<std::shared_ptr<Leak>>> getAllLeak();
    static void createLeak(const Leak& record);
    static void updateLeak(const Leak& record);
    static void deleteLeak(const Leak& record);
};
