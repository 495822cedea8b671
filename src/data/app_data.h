#pragma once

#include <memory>

#include <QLockFile>
#include <QString>

#include "data/db_manager.h"
#include "data/storage_manager.h"

// The application's folders and its database: one object made by main() (window and command line
// alike) and handed to the state holders and commands. Tests make their own on a folder of theirs.
class AppData {
public:
    // `documentsFolder` replaces the documents folder (--data-dir); empty for the usual lookup.
    // `server` names a PostgreSQL server (--database); without it the environment variable
    // QUOR_DATABASE does, without that the server chosen in the window's database settings, and
    // without any the data is in the local file.
    explicit AppData(const QString& documentsFolder = QString(), const QString& server = QString());
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;

    StorageManager& storage() { return m_storage; }
    const StorageManager& storage() const { return m_storage; }
    DBManager& db() { return m_db; }

    // Claims the data for this process until it ends: one window, or one command that changes
    // data, at a time. Two programs holding their own copies of the records would overwrite each
    // other's changes. Reading (list, show, report) needs no claim. A claim left by a process
    // that no longer runs is taken over. False, with the holder's process id, when another holds it.
    // Data on a server needs no claim: the server keeps it whole, and a save that would overwrite
    // another workstation's change is refused.
    bool claim(qint64* holder = nullptr);
    QString claimFile() const;

    // The server chosen in the window for the next starts, kept in "<application folder>/server";
    // empty for the local file.
    QString storedServer() const;
    // Keeps `server` (empty: the local file) for the next start; a setting that holds a password
    // is refused, as is one libpq cannot read. Throws std::runtime_error naming the reason or
    // the file.
    void storeServer(const QString& server) const;
    QString serverFile() const;

    // The paper chosen for the documents ("a4" or "letter"), kept in "<application folder>/paper";
    // empty when none was chosen (the system's own then). Throws std::runtime_error naming the
    // file it cannot write.
    QString storedPaper() const;
    void storePaper(const QString& name) const;
    // Whether --database or QUOR_DATABASE named the server of this run, which comes before the
    // stored choice.
    bool serverGiven() const { return m_serverGiven; }

private:
    StorageManager m_storage;
    bool m_serverGiven;
    DBManager m_db;
    std::unique_ptr<QLockFile> m_claim;
};
