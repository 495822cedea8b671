#include "data/app_data.h"

#include <QDir>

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
            qint64 pid = 0;
            QString host;
            QString application;
            *holder = lock->getLockInfo(&pid, &host, &application) ? pid : 0;
        }
        return false;
    }
    m_claim = std::move(lock);
    return true;
}
