#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

class DBManager;
class StorageManager;

// Runs `work` off the calling thread and waits for it (the commands' runInBackground).
using OffThread = std::function<void(const std::function<void()>& work)>;

// The photos, voice memos and logo, where the local file and a team server keep them apart. With
// the local file a project's media folder ("<application folder>/storage/<project id>/",
// MediaFiles) holds the media themselves; with a server the database keeps them for every
// workstation (MediaStore) and the folder is this workstation's copy, filled from it. The data
// manager chooses one of the two once, with the place of the data (DBManager::media()); the
// commands use the same verbs with both.
class Media {
public:
    virtual ~Media() = default;

    // An import's files in the project's folder (paths relative to it), handed over one at a time
    // as their copies are made, go where every workstation reads them, in the import's open
    // transaction: a file the others lack is sent at once, while the later ones are copied.
    class ImportShare {
    public:
        virtual ~ImportShare() = default;
        // Written by this run: sent where the others lack it or hold other bytes.
        virtual void compared(const QString& relativePath) = 0;
        // Left as it was: sent only where the others lack it.
        virtual void kept(const QString& relativePath) = 0;
        // Sends what is left. Throws DatabaseError or std::runtime_error naming a file.
        virtual void finish() = 0;
    };
    // Called on the worker the connection is lent to; none where the folder is all there is.
    virtual std::unique_ptr<ImportShare> shareWhileImporting(const std::string& projectId, const QString& folder) = 0;

    // A file written into the project's `folder` (`relativePath` below it; a repair photo a phone
    // sent) goes where every workstation reads it, in the caller's open transaction. Throws
    // DatabaseError or std::runtime_error naming the file.
    virtual void shareFile(const std::string& projectId, const QString& folder, const QString& relativePath) = 0;

    // Removes the folder of a project being deleted (its path checked by the caller), off the
    // calling thread; throws std::runtime_error naming it (MediaFiles::removeFolder).
    virtual void removeFolder(const QString& folder, const OffThread& offThread) = 0;
    // In the deletion's open transaction: the project's media are no longer kept for the others.
    virtual void forgetProject(const std::string& projectId) = 0;

    // Opening a project: its media and the logo as every workstation has them, into this
    // workstation's folders, on a connection of the worker's own. Throws naming the reason.
    virtual void mirrorProject(const std::string& projectId, const OffThread& offThread) = 0;

    // The picture file at `path`, chosen as the logo, becomes every workstation's logo (before
    // this workstation's copy is made). A file that cannot be opened is left to that copy, which
    // reports it. Throws DatabaseError.
    virtual void shareLogo(const QString& path) = 0;
    // The logo is deleted for every workstation (before this workstation's copy).
    virtual void unshareLogo() = 0;
    // Makes this workstation's logo file the one every workstation has; true when it changed.
    virtual bool mirrorLogo() = 0;
};

// The media of the local file: the folders alone.
std::unique_ptr<Media> localMedia();
// The media kept by the server that `db` connects to, mirrored into the folders of `storage`.
std::unique_ptr<Media> serverMedia(DBManager& db, const StorageManager& storage);
