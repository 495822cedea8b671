#include "data/media_store.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/database.h"
#include "data/pg/pg_database.h"
#include "utils/log.h"

namespace MediaStore {

void createTable(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS quor_media(project_id TEXT NOT NULL, path TEXT NOT NULL, size BIGINT NOT "
            "NULL, data BYTEA NOT NULL, PRIMARY KEY(project_id, path))");
    // Photos and memos are compressed already: the server's attempt to compress them again costs
    // a fifth of an import and saves nothing.
    db.exec("ALTER TABLE quor_media ALTER COLUMN data SET STORAGE EXTERNAL");
    addContentHashes(db);
}

void addContentHashes(Database& db)
{
    db.exec("ALTER TABLE quor_media ADD COLUMN IF NOT EXISTS sha256 BYTEA");
    db.exec("UPDATE quor_media SET sha256 = sha256(data) WHERE sha256 IS NULL");
}

namespace {

// SHA-256 as it goes, with the processor's own instructions where it has them: an import hashes
// every photo and memo it sends.
class Sha256 {
public:
    Sha256()
        : m_context(EVP_MD_CTX_new())
    {
        if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("cannot compute SHA-256 here");
    }
    ~Sha256()
    {
        EVP_MD_CTX_free(m_context);
        // libcrypto keeps an error queue for each thread that hashed, and frees it when the thread
        // ends, unless its own clean-up at exit came first: the worker threads of an import or a
        // mirror are joined after it, and the queue of each would be lost. Give it back now.
        if (::gettid() != ::getpid())
            OPENSSL_thread_stop();
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, std::size_t size) { EVP_DigestUpdate(m_context, data, size); }
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
    }

private:
    EVP_MD_CTX* m_context;
};

QByteArray sha256(const QByteArray& bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return hash.result();
}

// A row's hash; empty for a row written without one.
QByteArray storedHash(const Statement& stmt, int column)
{
    const Json value = stmt.columnValue(column);
    if (!value.is_binary())
        return {};
    const auto& bytes = value.get_binary();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::string_view view(const QByteArray& bytes)
{
    return { bytes.constData(), static_cast<std::size_t>(bytes.size()) };
}

void put(Database& db, const std::string& projectId, const std::string& path, const QByteArray& bytes)
{
    Statement stmt = db.prepare(
        "INSERT INTO quor_media(project_id, path, size, data, sha256) VALUES (?, ?, ?, ?, ?) ON CONFLICT (project_id, "
        "path) DO UPDATE SET size = excluded.size, data = excluded.data, sha256 = excluded.sha256");
    stmt.bind(1, std::string_view(projectId));
    stmt.bind(2, std::string_view(path));
    stmt.bind(3, std::int64_t { bytes.size() });
    stmt.bindBlob(4, view(bytes));
    stmt.bindBlob(5, view(sha256(bytes)));
    stmt.run();
}

// The content hashes of a mirror folder's files, kept beside them so that a folder of a
// thousand photos is not read whole each time it is compared with the server: a file whose
// size, modification time and inode are those it had when hashed keeps its hash. A file changed
// in the second it was hashed is hashed again next time (its time may not have moved).
class LocalHashes {
public:
    explicit LocalHashes(const QString& folder)
        : m_folder(folder)
    {
        QFile file(folder + kLocalHashesFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        while (!file.atEnd()) {
            // "<hash hex> <size> <mtime ns> <inode> <path>"
            const QList<QByteArray> parts = file.readLine().chopped(1).split(' ');
            if (parts.size() < 5)
                continue;
            Entry entry { QByteArray::fromHex(parts[0]), parts[1].toLongLong(), parts[2].toLongLong(),
                parts[3].toULongLong() };
            const QByteArray path = parts.mid(4).join(' ');
            if (entry.hash.size() == 32)
                m_entries.emplace(path.toStdString(), std::move(entry));
        }
    }

    // The file's hash, empty when it cannot be read.
    QByteArray of(const std::string& path)
    {
        const QString file = m_folder + QString::fromStdString(path);
        struct stat st { };
        if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};
        const std::int64_t mtime = std::int64_t { st.st_mtim.tv_sec } * 1000000000 + st.st_mtim.tv_nsec;
        const auto it = m_entries.find(path);
        if (it != m_entries.end() && it->second.size == st.st_size && it->second.mtime == mtime
            && it->second.inode == st.st_ino)
            return it->second.hash;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        Sha256 hash;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(chunk.data(), chunk.size());
            if (got < 0)
                return {};
            if (got == 0)
                break;
            hash.add(chunk.constData(), static_cast<std::size_t>(got));
        }
        QByteArray result = hash.result();
        // Kept only once its time is a second behind: one written again within the same tick of
        // the clock would otherwise keep the old hash.
        const bool settled = st.st_mtim.tv_sec + 1 < QDateTime::currentSecsSinceEpoch();
        if (settled && path.find('\n') == std::string::npos) {
            m_entries[path] = Entry { result, st.st_size, mtime, st.st_ino };
            m_changed = true;
        } else if (it != m_entries.end()) {
            m_entries.erase(it);
            m_changed = true;
        }
        return result;
    }

    // Writes the list when it changed; a list that cannot be written only costs a re-read.
    void save()
    {
        if (!m_changed || !QFileInfo(m_folder).isDir())
            return;
        QSaveFile out(m_folder + kLocalHashesFile);
        if (!out.open(QIODevice::WriteOnly))
            return;
        for (const auto& [path, entry] : m_entries) {
            if (!QFileInfo::exists(m_folder + QString::fromStdString(path)))
                continue;
            out.write(entry.hash.toHex() + ' ' + QByteArray::number(entry.size) + ' ' + QByteArray::number(entry.mtime)
                + ' ' + QByteArray::number(entry.inode) + ' ' + QByteArray::fromStdString(path) + '\n');
        }
        if (!out.commit())
            Log::line("cannot write " + out.fileName().toStdString() + ": " + out.errorString().toStdString());
    }

private:
    struct Entry {
        QByteArray hash;
        std::int64_t size = 0;
        std::int64_t mtime = 0;
        std::uint64_t inode = 0;
    };
    QString m_folder;
    std::unordered_map<std::string, Entry> m_entries;
    bool m_changed = false;
};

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

// Reads the file and adds its row to the copy; a file that is missing is skipped.
void addRow(PgDatabase::CopyIn& copy, const std::string& projectId, const std::string& path, const QString& name)
{
    QFile file(name);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "Cannot read file '" + file.fileName().toStdString() + "' (" + file.errorString().toStdString() + ")");
    const QByteArray bytes = file.readAll();
    copy.row(5);
    copy.text(projectId);
    copy.text(path);
    copy.int64(bytes.size());
    copy.bytes(view(bytes));
    copy.bytes(view(sha256(bytes)));
}

const std::vector<std::string> kCopiedColumns = { "project_id", "path", "size", "data", "sha256" };

} // namespace

void upload(
    Database& db, const std::string& projectId, const QString& folder, const std::vector<QString>& relativePaths)
{
    // A copy only adds rows: those of the same paths go first. The files are sent as they are
    // read, while the server stores the ones before.
    std::vector<std::string> names;
    names.reserve(relativePaths.size());
    for (const QString& relative : relativePaths)
        names.push_back(QDir::cleanPath(relative).toStdString());
    if (names.empty())
        return;
    db.run("DELETE FROM quor_media WHERE project_id = ? AND path = ANY(?::text[])", { projectId, arrayLiteral(names) });
    // The media table is the server's alone.
    PgDatabase::CopyIn copy(dynamic_cast<PgDatabase&>(db), "quor_media", kCopiedColumns);
    for (std::size_t i = 0; i < relativePaths.size(); ++i)
        addRow(copy, projectId, names[i], folder + relativePaths[i]);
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

struct Upload::Sending {
    explicit Sending(Database& db)
        : copy(dynamic_cast<PgDatabase&>(db), "quor_media", kCopiedColumns)
    {
    }
    PgDatabase::CopyIn copy;
    // A path twice in one copy would break the table's key.
    std::unordered_set<std::string> sent;
};

Upload::Upload(Database& db, const std::string& projectId, const QString& folder)
    : m_db(db)
    , m_projectId(projectId)
    , m_folder(folder)
{
    Statement stmt = db.prepare("SELECT path, sha256 FROM quor_media WHERE project_id = ?");
    stmt.bind(1, std::string_view(projectId));
    while (stmt.step())
        m_held.emplace(std::string(stmt.columnText(0)), storedHash(stmt, 1));
}

Upload::~Upload() = default;

void Upload::compared(const QString& relativePath)
{
    std::string path = QDir::cleanPath(relativePath).toStdString();
    if (m_held.contains(path))
        m_compared.push_back(relativePath);
    else
        send(path, relativePath);
}

void Upload::kept(const QString& relativePath)
{
    std::string path = QDir::cleanPath(relativePath).toStdString();
    if (!m_held.contains(path))
        send(path, relativePath);
}

void Upload::send(const std::string& path, const QString& relativePath)
{
    if (!m_sending)
        m_sending = std::make_unique<Sending>(m_db);
    if (m_sending->sent.insert(path).second)
        addRow(m_sending->copy, m_projectId, path, m_folder + relativePath);
}

void Upload::finish()
{
    if (m_sending) {
        m_sending->copy.finish();
        m_sending.reset();
    }
    if (m_compared.empty())
        return;
    // Compared by content: a memo recorded again at the same length is another memo.
    LocalHashes local(m_folder);
    std::vector<QString> changed;
    for (const QString& relative : m_compared) {
        const std::string path = QDir::cleanPath(relative).toStdString();
        const QByteArray& held = m_held.at(path);
        if (held.isEmpty() || local.of(path) != held)
            changed.push_back(relative);
    }
    m_compared.clear();
    local.save();
    upload(m_db, m_projectId, m_folder, changed);
}

void uploadChanged(Database& db, const std::string& projectId, const QString& folder,
    const std::vector<QString>& comparedPaths, const std::vector<QString>& keptPaths)
{
    Upload upload(db, projectId, folder);
    for (const QString& relative : comparedPaths)
        upload.compared(relative);
    for (const QString& relative : keptPaths)
        upload.kept(relative);
    upload.finish();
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
    LocalHashes local(folder);
    std::vector<std::string> wanted;
    {
        Statement stmt = db.prepare("SELECT path, size, sha256 FROM quor_media WHERE project_id = ? ORDER BY path");
        stmt.bind(1, std::string_view(projectId));
        while (stmt.step()) {
            const std::string path(stmt.columnText(0));
            // One row that would write outside the folder is not fetched; the project's other
            // media still are (a report without any photo would be the worse harm).
            if (!staysInside(path)) {
                // Once per refused row: no reason to build the message by hand.
                // NOLINTBEGIN(performance-inefficient-string-concatenation)
                Log::line("the database server holds a medium of project \"" + projectId
                    + "\" whose path leaves its folder, not fetched: \"" + path + "\"");
                // NOLINTEND(performance-inefficient-string-concatenation)
                continue;
            }
            const QFileInfo file(folder + QString::fromStdString(path));
            if (!file.isFile() || file.size() != stmt.columnInt64(1)) {
                wanted.push_back(path);
                continue;
            }
            // Of the same size: the content decides (a row written by hand without its hash is
            // taken as it is).
            const QByteArray hash = storedHash(stmt, 2);
            if (!hash.isEmpty() && local.of(path) != hash)
                wanted.push_back(path);
        }
    }
    for (const std::string& path : wanted) {
        Statement stmt = db.prepare("SELECT data FROM quor_media WHERE project_id = ? AND path = ?");
        stmt.bind(1, std::string_view(projectId));
        stmt.bind(2, std::string_view(path));
        if (!stmt.step())
            continue; // deleted meanwhile
        const Json bytes = stmt.columnValue(0);
        writeWhole(folder + QString::fromStdString(path), bytes.get_binary());
    }
    local.save();
    return static_cast<int>(wanted.size());
}

void removeProject(Database& db, const std::string& projectId)
{
    db.run("DELETE FROM quor_media WHERE project_id = ?", { projectId });
}

} // namespace MediaStore
