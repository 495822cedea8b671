#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database.h"

class PgDatabase;

namespace pg {

// The channel on which every connection tells the others which rows it wrote. A payload is a JSON
// object {"table": name, "ids": [id, ...]}, without "ids" when the whole table may have changed.
inline constexpr const char* kChangesChannel = "quor_changes";

// What the open transaction wrote, per table: the rows by id, or the whole table when any row may
// have changed. Collected as the typed tables report their writes (Database::noteWrite), sent as
// notices with the commit, forgotten with a rollback.
class WrittenRows {
public:
    // A batch of more rows than a notice can name tells of the whole table.
    static constexpr std::size_t kMostIds = 200;

    // `id` "" for any row of the table.
    void add(const std::string& table, const std::string& id);
    bool empty() const { return m_tables.empty(); }
    void clear() { m_tables.clear(); }
    // One notice's payload per table written.
    std::vector<std::string> payloads() const;

private:
    struct Rows {
        std::vector<std::string> ids;
        bool whole = false;
    };
    std::map<std::string, Rows> m_tables;
};

// The change a notice's payload tells of; nothing for a payload this program cannot read.
std::optional<TableChange> changeOf(const std::string& payload);

// A connection's feed: it listens on the channel and reads the other connections' notices from
// the connection's own socket.
class Notices final : public ChangeFeed {
public:
    explicit Notices(PgDatabase& db)
        : m_db(db)
    {
    }
    void listen() override;
    int socket() const override;
    std::vector<TableChange> take() override;

private:
    PgDatabase& m_db;
};

} // namespace pg
