#pragma once

#include <QString>

// Where the application keeps its files: the documents folder and the application folder
// "<documents>/quor" with the database, the logo and the imported media.
class StorageManager {
public:
    // Fixes the two folders. The documents folder is, in this order: `documentsFolder` (the
    // command line's --data-dir), the environment variable QUOR_DOCUMENTS, the platform's
    // documents folder. When none is known both paths stay null and the failure is printed.
    explicit StorageManager(const QString& documentsFolder = QString());

    // The documents folder, and "<documents>/quor"; null when the documents folder is unknown.
    const QString& docPath() const { return m_docPath; }
    const QString& appPath() const { return m_appPath; }

    // "<application folder>/logo" (an empty text in place of the folder while it is unknown).
    // With the data on a server: "<application folder>/server-logo", this workstation's copy of
    // the server's logo, so that the local file's own logo stays as it was for a return to it.
    QString getLogoPath() const;
    void mirrorLogoFromServer(bool mirrored) { m_serverLogo = mirrored; }
    // The local file's logo, "<application folder>/logo", wherever the data is.
    QString localLogoPath() const;

    // Copies the picture at `path` over the logo; false (and the old logo kept) when it fails.
    bool saveLogo(const QString& path) const;
    // Removes the logo file; false when there was none or it could not be removed.
    bool deleteLogo() const;

private:
    QString m_docPath;
    QString m_appPath;
    bool m_serverLogo = false;
};
