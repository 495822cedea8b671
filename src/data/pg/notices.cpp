/*
 * Tells other connections which rows were written and reads what they tell. noteWrite() collects
 * the writes of an open transaction in m_notes, or sends a single one at once; payloads() makes
 * the JSON that tellOthers() sends. On the receiving side listen() must have run before take() can
 * return anything, and changeOf() reads each payload back.
 */
#include "data/pg/notices.h"

#include <algorithm>
#include <cstring>

#include <libpq-fe.h>

#include "data/pg/pg_database.h"

namespace pg {

void WrittenRows::add(const std::string& table, const std::string& id)
{
    Rows& rows = m_tables[table];
    // Once the whole table is marked, single ids add nothing until clear().
    if (rows.whole)
        return;
    // The count is tested before the search for duplicates: with 200 ids held, even one already
    // listed turns the entry into the whole table.
    if (id.empty() || rows.ids.size() >= kMostIds) {
        rows.whole = true;
        rows.ids.clear();
    } else if (std::find(rows.ids.begin(), rows.ids.end(), id) == rows.ids.end()) {
        rows.ids.push_back(id);
    }
}

std::vector<std::string> WrittenRows::payloads() const
{
    std::vector<std::string> out;
    for (const auto& [table, rows] : m_tables) {
        Json payload { { "table", table } };
        if (!rows.whole)
            payload["ids"] = rows.ids;
        // Each id costs its length plus two quotes and a comma. 200 ids of 36 characters come to
        // about 7800 bytes and fit; 200 of 40 come to about 8600, and only the table is named.
        std::string text = payload.dump();
        // A notice holds less than 8000 bytes.
        if (text.size() > 7900)
            text = Json { { "table", table } }.dump();
        out.push_back(std::move(text));
    }
    return out;
}

std::optional<TableChange> changeOf(const std::string& text)
{
    // With exceptions off, broken JSON gives a value that is no object, so it ends in nullopt
    // below.
    const Json payload = Json::parse(text, nullptr, false);
    if (!payload.is_object() || !payload.contains("table") || !payload["table"].is_string())
        return std::nullopt;
    TableChange change;
    change.table = payload["table"].get<std::string>();
    if (payload.contains("ids") && payload["ids"].is_array()) {
        for (const Json& id : payload["ids"]) {
            if (id.is_string())
                change.ids.push_back(id.get<std::string>());
        }
    } else {
        // Without a list of ids nothing narrows the change down, so any row may be meant.
        change.whole = true;
    }
    return change;
}

void Notices::listen()
{
    pg_conn* conn = m_db.handle();
    // LISTEN takes an identifier, not a bound parameter, so the name is quoted into the SQL.
    char* quoted = PQescapeIdentifier(conn, kChangesChannel, std::strlen(kChangesChannel));
    if (!quoted)
        throw DatabaseError("cannot listen on the database server " + m_db.path(), -1);
    const std::string sql = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    m_db.exec(sql);
}

int Notices::socket() const
{
    return PQsocket(m_db.handle());
}

// Does not wait: it returns the notices that have arrived, or an empty list.
std::vector<TableChange> Notices::take()
{
    pg_conn* conn = m_db.handle();
    if (!PQconsumeInput(conn)) {
        std::string message = PQerrorMessage(conn);
        if (const std::size_t end = message.find('\n'); end != std::string::npos)
            message.erase(end);
        throw DatabaseError("lost the connection to the database server " + m_db.path() + ": " + message, -1);
    }
    std::vector<TableChange> changes;
    while (PGnotify* note = PQnotifies(conn)) {
        // The connection hears its own notices too: what it wrote itself it knows.
        if (note->be_pid != PQbackendPID(conn) && std::strcmp(note->relname, kChangesChannel) == 0) {
            if (auto change = changeOf(note->extra ? note->extra : ""))
                changes.push_back(std::move(*change));
        }
        PQfreemem(note);
    }
    return changes;
}

} // namespace pg

void PgDatabase::noteWrite(const std::string& table, const std::string& id)
{
    if (inTransaction()) {
        m_notes.add(table, id);
        return;
    }
    // Outside a transaction the write is committed already: told at once.
    pg::WrittenRows one;
    one.add(table, id);
    tellOthers(one.payloads());
}

void PgDatabase::tellOthers(const std::vector<std::string>& payloads)
{
    for (const std::string& text : payloads) {
        // The pg_notify function takes channel and payload as bound values, which the NOTIFY
        // statement does not.
        Statement notify = prepare("SELECT pg_notify(?, ?)");
        notify.bind(1, std::string_view(pg::kChangesChannel));
        notify.bind(2, std::string_view(text));
        notify.run();
    }
}
