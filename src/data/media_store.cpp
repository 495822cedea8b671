/*
 * Moves media files between a local folder and the rows of quor_media, keyed by project id and
 * path. An upload deletes the rows of the same paths and sends the files through one binary COPY;
 * uploadChanged first narrows the list by size. Fetching lists the stored paths and sizes, then
 * reads and writes one file at a time. The logo is a single row, compared by content. No function
 * here begins or commits a transaction, so steps that belong together rely on the caller's.
 */
#include "data/media_store.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "data/database.h"
#include "data/pg_database.h"
#include "utils/log.h"

namespace MediaStore {

void createTable(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS quor_media(project_id TEXT NOT NULL, path TEXT NOT NULL, size BIGINT NOT "
            "NULL, data BYTEA NOT NULL, PRIMARY KEY(project_id, path))");
    // Photos and memos are compressed already: the server's attempt to compress them again costs
    // a fifth of an import and saves nothing.
    db.exec("ALTER TABLE quor_media ALTER COLUMN data SET STORAGE EXTERNAL");
}

namespace {

// A second store of the same project and path meets the primary key and overwrites size and bytes
// in that row, so no delete is needed first.
void put(Database& db, const std::string& projectId, const std::string& path, const QByteArray& bytes)
{
    Statement stmt = db.prepare("INSERT INTO quor_media(project_id, path, size, data) VALUES (?, ?, ?, ?) ON "
                                "CONFLICT (project_id, path) DO UPDATE SET size = excluded.size, data = excluded.data");
    stmt.bind(1, std::string_view(projectId));
    stmt.bind(2, std::string_view(path));
    stmt.bind(3, std::int64_t { bytes.size() });
    stmt.bindBlob(4, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    stmt.run();
}

void writeWhole(const QString& target, const std::vector<std::uint8_t>& data)
{
    // QSaveFile writes a temporary file beside the target, so the folder must exist first. Only
    // commit() replaces the target; a failure before it leaves the old file as it was.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()))
            != static_cast<qint64>(data.size())
        || !out.commit())
        throw std::runtime_error(
            "Cannot write file '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
}

// `values` as the server's text form of an array, a single bound value.
std::string arrayLiteral(const std::vector<std::string>& values)
{
    // Each element is quoted, so a comma, brace or space in a path stays part of it, and quotes
    // and backslashes are escaped: a,b.jpg and c.jpg give {"a,b.jpg","c.jpg"}.
    std::string out = "{";
    for (const std::string& value : values) {
        if (out.size() > 1)
            out += ',';
        out += '"';
        for (const char c : value) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

} // namespace

void upload(
    Database& db, const std::string& projectId, const QString& folder, const std::vector<QString>& relativePaths)
{
    // A copy only adds rows: those of the same paths go first. The files are sent as they are
    // read, while the server stores the ones before.
    std::vector<std::string> names;
    // names[i] belongs to relativePaths[i]: the row is keyed by the normalised path (a//b.jpg
    // becomes a/b.jpg), while the file is opened by the path as given. Two entries must not
    // normalise to one path, because COPY has no ON CONFLICT and the primary key would refuse the
    // second.
    for (const QString& relative : relativePaths)
        names.push_back(QDir::cleanPath(relative).toStdString());
    if (names.empty())
        return;
    // Must run before the copy opens: until the copy ends, the connection takes no other
    // statement.
    db.run("DELETE FROM quor_media WHERE project_id = ? AND path = ANY(?::text[])", { projectId, arrayLiteral(names) });
    // The media table is the server's alone.
    PgDatabase::CopyIn copy(dynamic_cast<PgDatabase&>(db), "quor_media", { "project_id", "path", "size", "data" });
    for (std::size_t i = 0; i < relativePaths.size(); ++i) {
        QFile file(folder + relativePaths[i]);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                "Cannot read file '" + file.fileName().toStdString() + "' (" + file.errorString().toStdString() + ")");
        const QByteArray bytes = file.readAll();
        // Exactly four fields must follow, in the order of the column list given to the copy.
        copy.row(4);
        copy.text(projectId);
        copy.text(names[i]);
        copy.int64(bytes.size());
        copy.bytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    // Without this call the copy's destructor abandons it, and none of its rows stay.
    copy.finish();
}

void storeLogo(Database& db, const QByteArray& bytes)
{
    put(db, kLogoProject, kLogoPath, bytes);
}

void removeLogo(Database& db)
{
    db.run("DELETE FROM quor_media WHERE project_id = ? AND path = ?", { kLogoProject, kLogoPath });
}

bool mirrorLogo(Database& db, const QString& file)
{
    Statement stmt = db.prepare("SELECT data FROM quor_media WHERE project_id = ? AND path = ?");
    stmt.bind(1, std::string_view(kLogoProject));
    stmt.bind(2, std::string_view(kLogoPath));
    QFile local(file);
    // With no stored logo the local copy goes too; a file that was not there counts as unchanged.
    if (!stmt.step()) {
        if (!local.exists())
            return false;
        if (!local.remove())
            throw std::runtime_error(
                "Cannot delete file '" + file.toStdString() + "' (" + local.errorString().toStdString() + ")");
        return true;
    }
    const Json bytes = stmt.columnValue(0);
    const auto& data = bytes.get_binary();
    // Compared whole: a logo replaced by another of the same size is still another logo.
    if (local.open(QIODevice::ReadOnly)) {
        const QByteArray held = local.readAll();
        if (held.size() == static_cast<qsizetype>(data.size())
            && std::equal(data.begin(), data.end(), reinterpret_cast<const std::uint8_t*>(held.constData())))
            return false;
        // Closed before the rewrite, because Windows does not let an open file be replaced.
        local.close();
    }
    writeWhole(file, data);
    return true;
}

void uploadChanged(
    Database& db, const std::string& projectId, const QString& folder, const std::vector<QString>& relativePaths)
{
    std::unordered_map<std::string, std::int64_t> held;
    {
        // The inner block ends this use of the statement before upload() sends anything over the
        // same connection.
        Statement stmt = db.prepare("SELECT path, size FROM quor_media WHERE project_id = ?");
        stmt.bind(1, std::string_view(projectId));
        while (stmt.step())
            held.emplace(std::string(stmt.columnText(0)), stmt.columnInt64(1));
    }
    std::vector<QString> changed;
    for (const QString& relative : relativePaths) {
        const auto it = held.find(QDir::cleanPath(relative).toStdString());
        // Only the size decides, so neither side's bytes are read: 2048 stored and 2048 on disk
        // count as the same file.
        if (it == held.end() || QFileInfo(folder + relative).size() != it->second)
            changed.push_back(relative);
    }
    upload(db, projectId, folder, changed);
}

namespace {

// A stored path is written below the folder only when it stays there.
bool staysInside(const std::string& path)
{
    // Refuses absolute paths, drive letters such as C:/a.jpg, and backslashes, which Windows reads
    // as separators.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos
        || path.find(':') != std::string::npos)
        return false;
    // Every part between slashes is checked: photos/a.jpg passes, while photos/../a.jpg, ./a.jpg
    // and photos//a.jpg do not, nor does a name with a control character.
    for (const QString& part : QString::fromStdString(path).split('/')) {
        if (part == ".." || part == "." || part.isEmpty())
            return false;
        for (const QChar c : part) {
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

} // namespace

int fetchMissing(Database& db, const std::string& projectId, const QString& folder)
{
    std::vector<std::string> wanted;
    {
        // This pass reads only paths and sizes; the bytes come in the second loop, so one file's
        // data is held at a time.
        Statement stmt = db.prepare("SELECT path, size FROM quor_media WHERE project_id = ? ORDER BY path");
        stmt.bind(1, std::string_view(projectId));
        while (stmt.step()) {
            const std::string path(stmt.columnText(0));
            // One row that would write outside the folder is not fetched; the project's other
            // media still are (a report without any photo would be the worse harm).
            if (!staysInside(path)) {
                Log::line("the database server holds a medium of project \"" + projectId
                    + "\" whose path leaves its folder, not fetched: \"" + path + "\"");
                continue;
            }
            const QFileInfo local(folder + QString::fromStdString(path));
            if (!local.isFile() || local.size() != stmt.columnInt64(1))
                wanted.push_back(path);
        }
    }
    for (const std::string& path : wanted) {
        // The SQL text is the same each round, so the connection hands out the statement it
        // already prepared; the previous use ended with the previous round.
        Statement stmt = db.prepare("SELECT data FROM quor_media WHERE project_id = ? AND path = ?");
        stmt.bind(1, std::string_view(projectId));
        stmt.bind(2, std::string_view(path));
        if (!stmt.step())
            continue; // deleted meanwhile
        const Json bytes = stmt.columnValue(0);
        writeWhole(folder + QString::fromStdString(path), bytes.get_binary());
    }
    return static_cast<int>(wanted.size());
}

void removeProject(Database& db, const std::string& projectId)
{
    db.run("DELETE FROM quor_media WHERE project_id = ?", { projectId });
}

} // namespace MediaStore
