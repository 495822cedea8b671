/*
 * Puts the media either in the folders alone or in the server's table with the folders as a copy,
 * behind one interface handed out by the two factory functions at the end. For the local file,
 * sharing and mirroring do nothing, and removing a folder is the one real task. For a server, the
 * calls reach the database through DBManager's connection, so they take part in a transaction open
 * on it. Mirroring a project is the exception: it runs on the worker over a second connection.
 */
#include "data/media.h"

#include <QFile>
#include <QFileInfo>

#include "data/db_manager.h"
#include "data/media_files.h"
#include "data/media_store.h"
#include "data/server_setting.h"
#include "data/storage_manager.h"

namespace {

class LocalMedia final : public Media {
public:
    // The null result means there is nothing to send, so a caller tests it before calling
    // compared(), kept() or finish().
    std::unique_ptr<ImportShare> shareWhileImporting(const std::string&, const QString&) override { return nullptr; }
    void shareFile(const std::string&, const QString&, const QString&) override { }
    void removeFolder(const QString& folder, const OffThread& offThread) override
    {
        // `folder` is captured by reference, which holds only because OffThread waits for the work
        // to end.
        offThread([&] { MediaFiles::removeFolder(folder); });
    }
    void forgetProject(const std::string&) override { }
    void mirrorProject(const std::string&, const OffThread&) override { }
    void shareLogo(const QString&) override { }
    void unshareLogo() override { }
    bool mirrorLogo() override { return false; }
};

// Asks the manager for the connection on each call instead of keeping it, so one reopened after a
// loss is picked up.
class ServerMedia final : public Media {
public:
    // DBManager passes itself while its own constructor still runs, so only the reference may be
    // stored here; nothing may be called through it yet.
    ServerMedia(DBManager& db, const StorageManager& storage)
        : m_db(db)
        , m_storage(storage)
    {
    }

    std::unique_ptr<ImportShare> shareWhileImporting(const std::string& projectId, const QString& folder) override
    {
        // Upload reads the project's stored paths and hashes when constructed, so files are
        // compared with the rows as they were at that moment.
        class Share final : public ImportShare {
        public:
            Share(Database& db, const std::string& projectId, const QString& folder)
                : m_upload(db, projectId, folder)
            {
            }
            void compared(const QString& relativePath) override { m_upload.compared(relativePath); }
            void kept(const QString& relativePath) override { m_upload.kept(relativePath); }
            void finish() override { m_upload.finish(); }

        private:
            MediaStore::Upload m_upload;
        };
        return std::make_unique<Share>(m_db.database(), projectId, folder);
    }

    void shareFile(const std::string& projectId, const QString& folder, const QString& relativePath) override
    {
        MediaStore::upload(m_db.database(), projectId, folder, { relativePath });
    }

    void removeFolder(const QString& folder, const OffThread& offThread) override
    {
        // The folder is only this workstation's copy of the media: one that never opened the
        // project has none, and nothing to delete is no failure.
        if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
            return;
        offThread([&] { MediaFiles::removeFolder(folder); });
    }

    void forgetProject(const std::string& projectId) override { MediaStore::removeProject(m_db.database(), projectId); }

    void mirrorProject(const std::string& projectId, const OffThread& offThread) override
    {
        // Both checks precede the path: the id ".." would otherwise name the application folder
        // itself.
        MediaFiles::checkProjectFolderName(projectId);
        MediaFiles::checkAppFolderKnown(m_storage);
        const QString folder = MediaFiles::projectMediaFolder(m_storage, projectId);
        // A connection of the worker's own: the window's keeps serving the window meanwhile.
        const std::string server = m_db.server();
        // Taken before the worker starts, so that the lambda touches neither m_db nor m_storage.
        const QString logo = m_storage.getLogoPath();
        offThread([&] {
            const std::unique_ptr<Database> db = ServerSetting::connect(server);
            MediaStore::fetchMissing(*db, projectId, folder);
            // The report and the work order draw the logo too.
            MediaStore::mirrorLogo(*db, logo);
        });
    }

    void shareLogo(const QString& path) override
    {
        // The connection is asked for only once the file is open, so an unreadable picture leaves
        // the stored logo alone.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            MediaStore::storeLogo(m_db.database(), file.readAll());
    }

    void unshareLogo() override { MediaStore::removeLogo(m_db.database()); }

    bool mirrorLogo() override
    {
        if (m_storage.appPath().isEmpty())
            return false;
        // When the server has no logo, this deletes the local file, which also counts as a change.
        return MediaStore::mirrorLogo(m_db.database(), m_storage.getLogoPath());
    }

private:
    DBManager& m_db;
    const StorageManager& m_storage;
};

} // namespace

std::unique_ptr<Media> localMedia()
{
    return std::make_unique<LocalMedia>();
}

std::unique_ptr<Media> serverMedia(DBManager& db, const StorageManager& storage)
{
    return std::make_unique<ServerMedia>(db, storage);
}
