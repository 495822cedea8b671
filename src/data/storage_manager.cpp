/*
 * Works out the documents and application folders once, at construction, and keeps the logo file
 * beneath the latter. Saving and deleting both act on the path from getLogoPath, so the
 * m_serverLogo switch decides which of the two logo files they touch. Their failures are logged
 * and returned as false.
 */
#include "data/storage_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "utils/log.h"

StorageManager::StorageManager(const QString& documentsFolder)
{
    QString documents = documentsFolder;
    if (documents.isEmpty())
        documents = qEnvironmentVariable("QUOR_DOCUMENTS");
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        Log::line("The documents folder could not be found: the application has no folder for its files");
        return;
    }
    // Made absolute here, so a later change of the working directory does not move the folders:
    // "data/../docs" started from /home/u becomes "/home/u/docs".
    documents = QDir::cleanPath(QDir(documents).absolutePath());
    m_docPath = documents;
    m_appPath = documents + "/quor";
}

QString StorageManager::getLogoPath() const
{
    return m_serverLogo ? (m_appPath.isNull() ? QString("") : m_appPath) + "/server-logo" : localLogoPath();
}

QString StorageManager::localLogoPath() const
{
    return (m_appPath.isNull() ? QString("") : m_appPath) + "/logo";
}

bool StorageManager::saveLogo(const QString& path) const
{
    // Written through a temporary file and renamed over the old logo, so a failed copy never
    // leaves a half logo or none.
    try {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                "Cannot open file, path = '" + path.toStdString() + "' (" + source.errorString().toStdString() + ")");
        const QString target = getLogoPath();
        // QSaveFile does not create missing folders. The result is not checked, because the open
        // below fails if the folder is still absent.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(
                "Cannot copy file to '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
        char buffer[1 << 16];
        for (;;) {
            // Copies in pieces of up to 65536 bytes: a picture of 150000 bytes can take reads of
            // 65536, 65536 and 18928, then a 0 that ends the loop. A negative count is a read
            // error.
            const qint64 n = source.read(buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error("Cannot read file '" + path.toStdString() + "'");
            if (n == 0)
                break;
            if (out.write(buffer, n) != n)
                throw std::runtime_error(
                    "Cannot write file '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
        }
        // Only here does the new picture replace the old one; leaving earlier through a throw
        // discards the temporary file.
        if (!out.commit())
            throw std::runtime_error(
                "Cannot copy file to '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
        return true;
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
        return false;
    }
}

bool StorageManager::deleteLogo() const
{
    const QString target = getLogoPath();
    QFile file(target);
    // Tested separately so that the log tells a missing logo from one that could not be removed;
    // both return false.
    if (!file.exists()) {
        Log::line("exception Cannot delete file, path = '" + target + "' (No such file)");
        return false;
    }
    if (!file.remove()) {
        Log::line("exception Cannot delete file, path = '" + target + "' (" + file.errorString() + ")");
        return false;
    }
    return true;
}
