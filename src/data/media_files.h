#pragma once

#include <string>

#include <QString>

class StorageManager;

// Where a project's media lie, and the file work of the import and the project deletion. Every
// path here is built from values that came from outside (an export file, or a record that such a
// file once created), so the values are checked before they become part of a path: nothing may
// ever be written or removed outside the application folder.
namespace MediaFiles {

// Throws std::invalid_argument naming the id when it cannot serve as one folder name below
// `storage/`: empty, "." or "..", or holding "/", "\", ":" or a control character.
void checkProjectFolderName(const std::string& projectId);

// Throws std::invalid_argument naming `where` and the url when a media url could leave the
// project's folder: absolute (also "C:..."), a ".." segment, a backslash or a control character.
// The empty url (no file) passes.
void checkMediaUrl(const std::string& where, const std::string& url);

// "<application folder>/storage/<project id>/", the folder of the project's photos and voice
// memos; a media url follows it directly. While the application folder is unknown it starts at
// "/storage", where a reader finds nothing: whatever writes or removes media calls
// checkAppFolderKnown() first.
QString projectMediaFolder(const StorageManager& storage, const std::string& projectId);

// Throws std::runtime_error while the application folder is unknown, because an empty folder
// would put the media at the root of the file system.
void checkAppFolderKnown(const StorageManager& storage);

// Copies `from` to `to`, replacing an existing file. The target folder must exist. Written to a
// temporary name beside the target and renamed over it, so a failed copy leaves the old file.
// Throws std::runtime_error "Cannot copy file to '<to>', path = '<from>' (OS Error: ...)".
void copyFileReplacing(const QString& from, const QString& to);

// Creates the folder with its missing parents; throws std::runtime_error when that fails.
void makeFolder(const QString& path);

// Removes the folder with everything in it. A symbolic link is removed, never followed. Throws
// std::runtime_error "Deletion failed, path = '<path>' (...)" when there is no such folder or
// something in it could not be removed.
void removeFolder(const QString& path);

} // namespace MediaFiles
