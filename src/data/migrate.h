#pragma once

#include <cstdint>
#include <string>

class StorageManager;

// Moving in: copies the local database file of `storage`'s application folder, with every
// project's media, into the PostgreSQL database `server`, which must hold no data yet. The rows go
// in one transaction, in their order; before it commits, the rows of every table and the media's
// number and bytes are counted on the server and compared with the source. Gives the summary to
// print; throws std::runtime_error (or DatabaseError) naming what failed, with nothing stored.
std::string migrateTo(const StorageManager& storage, const std::string& server);

// What a move brought in.
struct MoveSummary {
    std::string target; // the server, named without a password
    std::int64_t projects = 0;
    std::int64_t leaks = 0;
    std::int64_t customers = 0;
    std::int64_t repairs = 0;
    std::int64_t files = 0; // media, the logo among them
    std::int64_t bytes = 0;
};
// migrateTo's move, giving its counts.
MoveSummary moveInto(const StorageManager& storage, const std::string& server);

// Whether `server` holds no data a move would refuse (its tables empty, or not made yet); read
// only, so a role that may not make tables can ask too. Throws when the server cannot be read.
bool holdsNoData(const std::string& server);
