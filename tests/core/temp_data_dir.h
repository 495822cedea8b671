#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "data/db_manager.h"
#include "data/storage_manager.h"

// Points the application at a fresh documents folder for one test and closes the database
// afterwards, so no test sees another's data.
class TempDataDir {
public:
    TempDataDir()
    {
        DBManager::close();
        StorageManager::setDocumentsOverride(m_dir.path());
        StorageManager::instance();
    }
    ~TempDataDir()
    {
        DBManager::close();
        StorageManager::reset();
    }
    QString documents() const { return m_dir.path(); }
    QString appFolder() const { return m_dir.path() + "/quor"; }
    QString dbFile() const { return appFolder() + "/quor.db"; }

private:
    QTemporaryDir m_dir;
};
