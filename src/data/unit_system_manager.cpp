/*
 * Reads the whole table as shared records; nullopt means no connection, an empty vector no rows.
 */
#include "data/unit_system_manager.h"

#include "data/table_io.h"

std::optional<std::vector<std::shared_ptr<UnitSystem>>> UnitSystemManager::getAllUnitSystem()
{
    return TableIo::readAll<UnitSystem>("unit_system");
}
