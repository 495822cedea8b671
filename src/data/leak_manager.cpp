/*
 * Passes reads and writes of the leak table to TableIo: records go in as JSON, and a deletion
 * needs only the id.
 */
#include "data/leak_manager.h"

#include "data/table_io.h"

std::optional<std::vector<std::shared_ptr<Leak>>> LeakManager::getAllLeak()
{
    return TableIo::readAll<Leak>("leak");
}

void LeakManager::createLeak(const Leak& record)
{
    TableIo::insert("leak", record.toJson());
}

void LeakManager::updateLeak(const Leak& record)
{
    TableIo::update("leak", record.toJson());
}

void LeakManager::deleteLeak(const Leak& record)
{
    TableIo::remove("leak", record.id);
}
