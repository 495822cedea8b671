#include "data/schema.h"

#include <algorithm>
#include <functional>

#include "data/database.h"
#include "data/media_store.h"
#include "data/table.h"
#include "models/customer.h"
#include "models/field_device.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"
#include "models/service_company.h"
#include "models/unit_system.h"

namespace {

std::string tableOf(const std::string& createStatement)
{
    const std::size_t start = std::string("CREATE TABLE ").size();
    return createStatement.substr(start, createStatement.find('(') - start);
}

bool tablesMissing(Database& db)
{
    const std::vector<std::string> existing = db.tableNames();
    return std::any_of(
        Schema::createTableStatements().begin(), Schema::createTableStatements().end(), [&](const std::string& create) {
            return std::find(existing.begin(), existing.end(), tableOf(create)) == existing.end();
        });
}

bool mediaTableMissing(Database& db)
{
    if (!db.keepsMedia())
        return false;
    Statement stmt = db.prepare("SELECT to_regclass('quor_media') IS NULL");
    return stmt.step() && stmt.columnInt64(0) != 0;
}

void createMissingTables(Database& db)
{
    const std::vector<std::string> existing = db.tableNames();
    for (const std::string& create : Schema::createTableStatements(db)) {
        if (std::find(existing.begin(), existing.end(), tableOf(create)) == existing.end())
            db.exec(create);
    }
}

// Migration i brings a file from version i to i + 1. A migration only adds: the survey tables
// are never touched.
const std::vector<std::function<void(Database&)>>& migrations()
{
    static const std::vector<std::function<void(Database&)>> list = {
        // 1: the repair of each leak and the history of its changes.
        [](Database& db) {
            db.exec(Table<LeakRepair>::createStatementFor(db));
            db.exec(Table<RepairEvent>::createStatementFor(db));
            db.exec("CREATE INDEX leak_repair_by_project ON leak_repair(project_id)");
            db.exec("CREATE INDEX leak_repair_history_by_leak ON leak_repair_history(leak_id)");
        },
        // 2: the energy figures of each project (specific power, emission factor, price).
        [](Database& db) { db.exec(Table<ProjectEnergy>::createStatementFor(db)); },
        // 3: on a server, each medium's content hash, to compare a file by what it holds (a memo
        // recorded again at the same length). The local file's media are its folder.
        [](Database& db) {
            if (db.keepsMedia())
                MediaStore::addContentHashes(db);
        },
        // 4: the phones paired with the field page, the pairing links not yet used, the changes
        // and the repair photos the phones sent (one photo a slot of a leak); the settings the
        // team shares (the field page's address).
        // A table already there (a file whose version was set back by hand) is kept.
        [](Database& db) {
            const std::vector<std::string> existing = db.tableNames();
            const auto make = [&](const char* name, const std::string& create) {
                if (std::find(existing.begin(), existing.end(), name) == existing.end())
                    db.exec(create);
            };
            make(FieldDevice::kName, Table<FieldDevice>::createStatementFor(db));
            make(FieldPairing::kName, Table<FieldPairing>::createStatementFor(db));
            make(FieldChange::kName, Table<FieldChange>::createStatementFor(db));
            make(AppSetting::kName, Table<AppSetting>::createStatementFor(db));
            if (std::find(existing.begin(), existing.end(), FieldPhoto::kName) == existing.end()) {
                db.exec(Table<FieldPhoto>::createStatementFor(db));
                db.exec("CREATE UNIQUE INDEX field_photo_slot ON field_photo(leak_id, slot)");
            }
        },
    };
    return list;
}

} // namespace

namespace Schema {

const std::vector<std::string>& createTableStatements()
{
    static const std::vector<std::string> statements {
        Table<Leak>::createStatement(),
        Table<Project>::createStatement(),
        Table<ServiceCompany>::createStatement(),
        Table<Customer>::createStatement(),
        Table<UnitSystem>::createStatement(),
    };
    return statements;
}

std::vector<std::string> createTableStatements(const Database& db)
{
    return {
        Table<Leak>::createStatementFor(db),
        Table<Project>::createStatementFor(db),
        Table<ServiceCompany>::createStatementFor(db),
        Table<Customer>::createStatementFor(db),
        Table<UnitSystem>::createStatementFor(db),
    };
}

int version(Database& db)
{
    return db.schemaVersion();
}

void refuseNewer(Database& db)
{
    const int found = version(db);
    if (found > kVersion)
        throw DatabaseError(db.path() + " was written by a newer version of QUOR (database version "
                + std::to_string(found) + "; this version reads up to " + std::to_string(kVersion)
                + "): it is left as it is. Open it with that version or a later one.",
            1);
}

void prepare(Database& db)
{
    static_assert(kVersion >= 1);
    if (version(db) == kVersion && !tablesMissing(db) && !mediaTableMissing(db))
        return;
    // The write lock first, then the version once more: two programs opening an old file at
    // once migrate it once.
    db.beginExclusive();
    try {
        refuseNewer(db);
        const int from = version(db);
        createMissingTables(db);
        // The server keeps the media too, for every workstation; the local file's media are its
        // folder.
        if (db.keepsMedia())
            MediaStore::createTable(db);
        for (int v = from; v < kVersion; ++v)
            migrations()[static_cast<std::size_t>(v)](db);
        if (from != kVersion)
            db.setSchemaVersion(kVersion);
        db.commit();
    } catch (...) {
        if (db.inTransaction() || db.transactionFailed())
            db.rollback();
        throw;
    }
}

} // namespace Schema
