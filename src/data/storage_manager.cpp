#include "data/storage_manager.h"

#include <iostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString StorageManager::docPath;
QString StorageManager::appPath;
QString StorageManager::s_override;

StorageManager::StorageManager()
{
    init();
}

StorageManager& StorageManager::instance()
{
    static StorageManager manager;
    if (appPath.isNull())
        manager.init();
    return manager;
}

void StorageManager::init()
{
    if (!appPath.isNull())
        return;
    QString documents = s_override;
    if (documents.isEmpty())
        documents = qEnvironmentVariable("QUOR_DOCUMENTS");
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        std::cout << "Unhandled exception: the documents folder could not be found" << std::endl;
        return;
    }
    documents = QDir::cleanPath(QDir(documents).absolutePath());
    docPath = documents;
    appPath = documents + "/quor";
}

QString StorageManager::getLogoPath()
{
    return (appPath.isNull() ? QString("") : appPath) + "/logo";
}

bool StorageManager::saveLogo(const QString& path)
{
    // Written through a temporary file and renamed over the old logo, so a failed copy never
    // leaves a half logo or none.
    try {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                "Cannot open file, path = '" + path.toStdString() + "' (" + source.errorString().toStdString() + ")");
        const QString target = getLogoPath();
        QDir().mkpath(QFileInfo(target).absolutePath());
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(
                "Cannot copy file to '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
        char buffer[1 << 16];
        for (;;) {
            const qint64 n = source.read(buffer, sizeof buffer);
            if (n < 0)
                throw std::runtime_error("Cannot read file '" + path.toStdString() + "'");
            if (n == 0)
                break;
            if (out.write(buffer, n) != n)
                throw std::runtime_error(
                    "Cannot write file '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
        }
        if (!out.commit())
            throw std::runtime_error(
                "Cannot copy file to '" + target.toStdString() + "' (" + out.errorString().toStdString() + ")");
        return true;
    } catch (const std::exception& e) {
        std::cout << "exception " << e.what() << std::endl;
        return false;
    }
}

bool StorageManager::deleteLogo()
{
    const QString target = getLogoPath();
    QFile file(target);
    if (!file.exists()) {
        std::cout << "exception Cannot delete file, path = '" << target.toStdString() << "' (No such file)"
                  << std::endl;
        return false;
    }
    if (!file.remove()) {
        std::cout << "exception Cannot delete file, path = '" << target.toStdString() << "' ("
                  << file.errorString().toStdString() << ")" << std::endl;
        return false;
    }
    return true;
}

void StorageManager::setDocumentsOverride(const QString& folder)
{
    s_override = folder;
    docPath = QString();
    appPath = QString();
}

void StorageManager::reset()
{
    s_override = QString();
    docPath = QString();
    appPath = QString();
}
