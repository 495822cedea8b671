#include "data/migrate.h"

#include <algorithm>
#include <map>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "data/db_manager.h"
#include "data/media_files.h"
#include "data/media_store.h"
#include "data/schema.h"
#include "data/server_setting.h"
#include "data/storage_manager.h"
#include "models/customer.h"
#include "models/field_device.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"
#include "models/service_company.h"
#include "models/unit_system.h"

namespace {

// The record tables, parents before children as a reader expects them; then the field page's:
// its paired phones go along (their tokens keep working against the server), with the changes
// and repair photos they sent and the team's settings.
const std::vector<std::string>& tables()
{
    static const std::vector<std::string> list { Project::kName, Customer::kName, ServiceCompany::kName,
        UnitSystem::kName, Leak::kName, LeakRepair::kName, RepairEvent::kName, ProjectEnergy::kName, FieldDevice::kName,
        FieldPairing::kName, FieldChange::kName, FieldPhoto::kName, AppSetting::kName };
    return list;
}

std::int64_t countOf(Database& db, const std::string& sql, const std::vector<Json>& params = {})
{
    const std::vector<Json> rows = db.query(sql, params);
    if (rows.empty())
        return 0;
    const Json& n = rows.front().begin().value();
    return n.is_null() ? 0 : n.get<std::int64_t>();
}

// Copies every row of `table` in its order; gives how many.
std::int64_t copyTable(Database& from, Database& to, const std::string& table)
{
    Statement read = from.prepare("SELECT * FROM " + table + " ORDER BY rowid");
    std::vector<std::string> columns;
    columns.reserve(static_cast<std::size_t>(read.columnCount()));
    for (int i = 0; i < read.columnCount(); ++i)
        columns.emplace_back(read.columnName(i));
    std::string names;
    std::string marks;
    for (const std::string& column : columns) {
        names += names.empty() ? "" : ", ";
        names += column;
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string insert = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    std::int64_t copied = 0;
    while (read.step()) {
        Statement write = to.prepare(insert);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            write.bind(i + 1, read.columnValue(i));
        write.run();
        ++copied;
    }
    // A workstation that follows the server hears of the rows as of any other batch.
    if (copied > 0)
        to.noteWrite(table, std::string());
    return copied;
}

} // namespace

bool holdsNoData(const std::string& server)
{
    const std::unique_ptr<Database> db = ServerSetting::connect(server);
    std::vector<std::string> all = tables();
    all.emplace_back("quor_media");
    for (const std::string& table : all) {
        if (db->query("SELECT 1 AS present WHERE to_regclass(?) IS NOT NULL", { Json(table) }).empty())
            continue;
        if (countOf(*db, "SELECT count(*) FROM " + table) > 0)
            return false;
    }
    return true;
}

std::string migrateTo(const StorageManager& storage, const std::string& server)
{
    const MoveSummary moved = moveInto(storage, server);
    return "Moved to " + moved.target + ": " + std::to_string(moved.projects) + " projects, "
        + std::to_string(moved.leaks) + " leaks, " + std::to_string(moved.customers) + " customers, "
        + std::to_string(moved.repairs) + " repairs, " + std::to_string(moved.files) + " media files ("
        + std::to_string(moved.bytes) + " bytes). Start QUOR with --database or QUOR_DATABASE to work on it.";
}

MoveSummary moveInto(const StorageManager& storage, const std::string& server)
{
    MediaFiles::checkAppFolderKnown(storage);
    DBManager local(storage);
    if (!QFileInfo::exists(QString::fromStdString(local.path())))
        throw std::runtime_error("there is no local database to move: " + local.path());
    Database& from = local.database();

    std::unique_ptr<Database> to = ServerSetting::connect(server);
    // The tables first (their own transaction, as any workstation's first start makes them); an
    // attempt that failed later leaves them empty, and a second one goes on from there.
    Schema::prepare(*to);
    for (const std::string& table : tables()) {
        if (countOf(*to, "SELECT count(*) FROM " + table) > 0)
            throw std::runtime_error("the database " + to->path() + " already holds data (table " + table
                + "); moving in needs an empty one");
    }
    if (countOf(*to, "SELECT count(*) FROM quor_media") > 0)
        throw std::runtime_error("the database " + to->path() + " already holds media; moving in needs an empty one");

    // A move is all or nothing, also when what stops it is no statement (a media folder refused, a
    // file that cannot be read): whatever ends it before the commit rolls it back.
    ScopedTransaction transaction(*to);
    std::map<std::string, std::int64_t> copied;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    for (const std::string& table : tables())
        copied[table] = copyTable(from, *to, table);

    for (const Json& row : from.query("SELECT id FROM project ORDER BY rowid")) {
        const std::string projectId = row["id"].get<std::string>();
        MediaFiles::checkProjectFolderName(projectId);
        const QString folder = MediaFiles::projectMediaFolder(storage, projectId);
        std::vector<QString> relative;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A former server mirror's list of hashes is no medium.
            if (it.fileName() == MediaStore::kLocalHashesFile)
                continue;
            relative.push_back(path.mid(folder.size()));
            ++files;
            bytes += QFileInfo(path).size();
        }
        std::sort(relative.begin(), relative.end());
        MediaStore::upload(*to, projectId, folder, relative);
    }
    QFile logo(storage.localLogoPath());
    if (logo.exists()) {
        if (!logo.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                "Cannot read file '" + logo.fileName().toStdString() + "' (" + logo.errorString().toStdString() + ")");
        const QByteArray picture = logo.readAll();
        MediaStore::storeLogo(*to, picture);
        ++files;
        bytes += picture.size();
    }

    // What the server holds now, counted by the server, before anything is committed.
    for (const std::string& table : tables()) {
        const std::int64_t stored = countOf(*to, "SELECT count(*) FROM " + table);
        if (stored != copied[table] || stored != countOf(from, "SELECT count(*) FROM " + table))
            throw std::runtime_error("table " + table + ": " + std::to_string(copied[table]) + " rows read, "
                + std::to_string(stored) + " on the server; nothing was stored");
    }
    const std::int64_t storedFiles = countOf(*to, "SELECT count(*) FROM quor_media");
    const std::int64_t storedBytes = countOf(*to, "SELECT sum(size)::bigint FROM quor_media");
    const std::int64_t dataBytes = countOf(*to, "SELECT sum(octet_length(data))::bigint FROM quor_media");
    if (storedFiles != files || storedBytes != bytes || dataBytes != bytes)
        throw std::runtime_error("media: " + std::to_string(files) + " files of " + std::to_string(bytes)
            + " bytes read, " + std::to_string(storedFiles) + " of " + std::to_string(dataBytes)
            + " bytes on the server; nothing was stored");
    transaction.commit();

    return { to->path(), copied[Project::kName], copied[Leak::kName], copied[Customer::kName],
        copied[LeakRepair::kName], files, bytes };
}
