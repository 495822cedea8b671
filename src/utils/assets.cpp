/*
 * Finds an asset by trying several root folders in order and taking the first where it exists.
 */
#include "utils/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString Assets::path(const QString& relative)
{
    QStringList roots;
    // A folder named in QUOR_ASSETS goes before the others; an empty value counts as unset.
    const QString fromEnv = qEnvironmentVariable("QUOR_ASSETS");
    if (!fromEnv.isEmpty())
        roots << fromEnv;
    // applicationDirPath() needs an application object, so without one these folders are left out.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        roots << exeDir << exeDir + "/../share/quor";
    }
    roots << QStringLiteral(QUOR_ASSET_DIR);
    for (const QString& root : roots) {
        const QString candidate = QDir(root).filePath(relative);
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QDir(QStringLiteral(QUOR_ASSET_DIR)).filePath(relative);
}
