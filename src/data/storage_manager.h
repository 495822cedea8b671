#pragma once

#include <QString>

// Where the application keeps its files: the documents folder and the application folder
// "<documents>/quor" with the database, the logo and the imported media.
class StorageManager {
public:
    // The single instance; creating it runs init().
    static StorageManager& instance();

    // Fixes the two folders once. The documents folder is, in this order: the folder given with
    // setDocumentsOverride (--data-dir), the environment variable QUOR_DOCUMENTS, the platform's
    // documents folder.
    void init();

    static QString getLogoPath();

    // Copies the picture at `path` over the logo; false (and the old logo kept) when it fails.
    bool saveLogo(const QString& path);
    // Removes the logo file; false when there was none or it could not be removed.
    bool deleteLogo();

    static void setDocumentsOverride(const QString& folder);
    // Forgets both folders and the override, so the next init() looks them up again (tests).
    static void reset();

    static QString docPath; // null until known
    static QString appPath; // docPath + "/quor"; null until known

private:
    StorageManager();
    static QString s_override;
};
