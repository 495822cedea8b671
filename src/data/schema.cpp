#include "data/schema.h"

#include <algorithm>

#include "data/database.h"
#include "data/table.h"
#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/service_company.h"
#include "models/unit_system.h"

namespace {

std::string tableOf(const std::string& createStatement)
{
    const std::size_t start = std::string("CREATE TABLE ").size();
    return createStatement.substr(start, createStatement.find('(') - start);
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

void createMissingTables(Database& db)
{
    const std::vector<std::string> existing = db.tableNames();
    for (const std::string& create : createTableStatements()) {
        if (std::find(existing.begin(), existing.end(), tableOf(create)) == existing.end())
            db.exec(create);
    }
}

} // namespace Schema
