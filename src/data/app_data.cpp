/*
 * Sets up the storage folder and the database, and keeps the chosen server and paper as small text
 * files in the application folder. Their readers give an empty text when nothing can be read,
 * while the writers throw when they cannot store. A lock file in the same folder keeps two
 * processes from claiming local data at once.
 */
#include "data/app_data.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "data/server_setting.h"

// The initialisers rely on the members' declaration order: m_storage must exist before
// storedServer() asks it for the folder, and m_serverGiven before it is read in choosing the text
// for m_db. With no argument and QUOR_DATABASE set, m_serverGiven is true and the variable wins;
// with neither, the stored file decides.
AppData::AppData(const QString& documentsFolder, const QString& server)
    : m_storage(documentsFolder)
    , m_serverGiven(!server.isEmpty() || !qEnvironmentVariable("QUOR_DATABASE").isEmpty())
    , m_db(m_storage,
          (!server.isEmpty()      ? server
                  : m_serverGiven ? qEnvironmentVariable("QUOR_DATABASE")
                                  : storedServer())
              .toStdString())
{
    m_storage.mirrorLogoFromServer(m_db.onServer());
}

QString AppData::serverFile() const
{
    return m_storage.appPath() + "/server";
}

QString AppData::storedServer() const
{
    if (m_storage.appPath().isEmpty())
        return {};
    QFile file(serverFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

void AppData::storeServer(const QString& server) const
{
    const QString text = server.trimmed();
    // Checked before any file is touched, so a refused setting leaves the stored one as it was.
    if (!text.isEmpty()) {
        const std::string problem = ServerSetting::problem(text.toStdString());
        if (!problem.empty())
            throw std::runtime_error("the database setting is not kept: " + problem);
    }
    if (m_storage.appPath().isEmpty())
        throw std::runtime_error("the application folder is unknown, because the documents folder could not be found");
    if (text.isEmpty()) {
        QFile file(serverFile());
        if (file.exists() && !file.remove())
            throw std::runtime_error(
                "Cannot delete file '" + serverFile().toStdString() + "' (" + file.errorString().toStdString() + ")");
        return;
    }
    QDir().mkpath(m_storage.appPath());
    // QSaveFile replaces the old file only in commit(), so a failed open or write keeps the
    // earlier setting. The added newline is dropped again by trimmed() in storedServer().
    QSaveFile out(serverFile());
    const QByteArray bytes = text.toUtf8() + "\n";
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(
            "Cannot write file '" + serverFile().toStdString() + "' (" + out.errorString().toStdString() + ")");
}

QString AppData::storedPaper() const
{
    if (m_storage.appPath().isEmpty())
        return {};
    QFile file(m_storage.appPath() + "/paper");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

void AppData::storePaper(const QString& name) const
{
    if (m_storage.appPath().isEmpty())
        throw std::runtime_error("the application folder is unknown, because the documents folder could not be found");
    QDir().mkpath(m_storage.appPath());
    const QString path = m_storage.appPath() + "/paper";
    QSaveFile out(path);
    const QByteArray bytes = name.toUtf8() + "\n";
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(
            "Cannot write file '" + path.toStdString() + "' (" + out.errorString().toStdString() + ")");
}

QString AppData::claimFile() const
{
    return m_storage.appPath() + "/quor.lock";
}

bool AppData::claim(qint64* holder)
{
    if (m_claim || m_db.onServer())
        return true;
    QDir().mkpath(m_storage.appPath());
    auto lock = std::make_unique<QLockFile>(claimFile());
    // A lock file lives as long as its process; a program that is killed leaves one behind,
    // which tryLock() recognises by its process id and removes.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (holder) {
            // The caller gets 0 when the lock file's details cannot be read, so 0 means held by an
            // unknown process.
            qint64 pid = 0;
            QString host;
            QString application;
            *holder = lock->getLockInfo(&pid, &host, &application) ? pid : 0;
        }
        return false;
    }
    // QLockFile releases its lock when destroyed, so the member is what keeps the claim after this
    // call returns.
    m_claim = std::move(lock);
    return true;
}
