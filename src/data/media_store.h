#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

class Database;

// Photos, voice memos and the logo kept in the server's database, so that every workstation has
// them: each is a row of `quor_media` (project id, path below the project's media folder, size,
// bytes and their SHA-256); the logo is the row of project "" and path "logo". Screens and
// reports read the local mirror, "<application folder>/storage/<project id>/", which is filled
// from here where a file is missing or holds other bytes. Used only when the data is on a server: the local file's
// media are the folder itself.
namespace MediaStore {

// The table, made where it is missing.
void createTable(Database& db);
// Gives every row its content hash, for a table made before rows had one.
void addContentHashes(Database& db);

// The file in a mirror folder that keeps its files' content hashes; not a medium.
inline constexpr const char* kLocalHashesFile = ".quor-hashes";

// Stores the files `folder` + each of `relativePaths` as the project's media, replacing rows of
// the same path, in the caller's transaction. A file that is missing is skipped (the import tells
// of it). Throws DatabaseError or std::runtime_error naming the file.
void upload(
    Database& db, const std::string& projectId, const QString& folder, const std::vector<QString>& relativePaths);

// Writes every stored medium of the project that `folder` lacks, or has with another content,
// into `folder`; gives how many were written. A stored path that could leave the folder is refused and
// reported in the exception: the rows come from other workstations. Each file is written whole
// or not at all.
int fetchMissing(Database& db, const std::string& projectId, const QString& folder);

// The same for the files among `comparedPaths` that the server lacks or holds with other bytes,
// and those among `keptPaths` that it lacks: a re-import of an unchanged survey sends nothing.
void uploadChanged(Database& db, const std::string& projectId, const QString& folder,
    const std::vector<QString>& comparedPaths, const std::vector<QString>& keptPaths = {});

// uploadChanged for files that become ready one at a time (an import's copies, while they are
// made): a file the server lacks is sent as it is given, so reading and sending keep pace with
// whatever makes the files; one the server holds is compared and replaced by finish(), since its
// row must go before a copy can add it. Everything is in the caller's transaction; an upload
// destroyed unfinished leaves the copy to fail on the server, and with it the transaction.
class Upload {
public:
    // Reads which files the server holds.
    Upload(Database& db, const std::string& projectId, const QString& folder);
    ~Upload();
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    // A file made from the export by this run: sent where the server lacks it or holds other bytes.
    void compared(const QString& relativePath);
    // A file left as it was: sent only where the server lacks it.
    void kept(const QString& relativePath);
    // Sends the files the server holds that differ, after removing their rows. Throws
    // DatabaseError or std::runtime_error naming the file.
    void finish();

private:
    struct Sending;
    void send(const std::string& path, const QString& relativePath);

    Database& m_db;
    std::string m_projectId;
    QString m_folder;
    std::unordered_map<std::string, QByteArray> m_held;
    std::vector<QString> m_compared; // among files the server holds
    std::unique_ptr<Sending> m_sending;
};

// The logo's row.
inline constexpr const char* kLogoProject = "";
inline constexpr const char* kLogoPath = "logo";

// Stores `bytes` as the logo, replacing the one stored.
void storeLogo(Database& db, const QByteArray& bytes);
void removeLogo(Database& db);
// Makes `file` this workstation's copy of the stored logo: written whole where it differs,
// removed where the server holds none. True when the file changed.
bool mirrorLogo(Database& db, const QString& file);

// Removes the project's rows, in the caller's transaction.
void removeProject(Database& db, const std::string& projectId);

} // namespace MediaStore
