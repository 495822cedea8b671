#pragma once

#include <string>

class StorageManager;

// Moving in: copies the local database file of `storage`'s application folder, with every
// project's media, into the PostgreSQL database `server`, which must hold no data yet. The rows go
// in one transaction, in their order; before it commits, the rows of every table and the media's
// number and bytes are counted on the server and compared with the source. Gives the summary to
// print; throws std::runtime_error (or DatabaseError) naming what failed, with nothing stored.
std::string migrateTo(const StorageManager& storage, const std::string& server);
