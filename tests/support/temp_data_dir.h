#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "data/app_data.h"
#include "data/table.h"
#include "qt_print.h"

// A fresh documents folder for one test, with the application's folders and database on it, so
// no test sees another's data.
class TempDataDir {
public:
    TempDataDir()
        : m_data(m_dir.path())
    {
    }
    QString documents() const { return m_dir.path(); }
    QString appFolder() const { return m_dir.path() + "/quor"; }
    QString dbFile() const { return appFolder() + "/quor.db"; }

    AppData& data() { return m_data; }
    StorageManager& storage() { return m_data.storage(); }
    DBManager& db() { return m_data.db(); }
    // The open connection (opened when it is not yet); the test fails where it cannot be opened.
    Database& database() { return m_data.db().database(); }

    // What a table holds now, read from the file rather than from any state holder's memory.
    template <class Record> std::vector<std::shared_ptr<Record>> stored()
    {
        return Table<Record>(m_data.db()).getAll();
    }

private:
    QTemporaryDir m_dir;
    AppData m_data;
};
