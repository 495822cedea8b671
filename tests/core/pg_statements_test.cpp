/*
 * Rewrites SQL texts with pg::translatePlaceholders and compares two results, the new text and the
 * parameter count handed back through the second argument. The count is the highest number in use,
 * not the marks in the text: "?12" alone gives 12, "?1 OR ?1" gives 1.
 */
#include <gtest/gtest.h>

#include "data/pg/statements.h"

// SQL is written once for both engines, with `?` and `?N`; the server numbers its parameters
// `$N`. Needs no server.
TEST(ServerStatements, PlaceholdersBecomeTheServersNumberedParameters)
{
    // A bare mark takes the highest number so far plus one, so "?3, ?" becomes "$3, $4". Marks
    // between quotes stay as they are and do not count.
    struct Case {
        const char* name;
        const char* sql;
        const char* translated;
        int parameters;
    } cases[] = {
        { "none", "SELECT 1", "SELECT 1", 0 },
        { "empty", "", "", 0 },
        { "bare, in order", "INSERT INTO t (a, b, c) VALUES (?, ?, ?)", "INSERT INTO t (a, b, c) VALUES ($1, $2, $3)",
            3 },
        { "bare at the very end", "WHERE id = ?", "WHERE id = $1", 1 },
        { "numbered, in any order", "UPDATE t SET a = ?2 WHERE id = ?1", "UPDATE t SET a = $2 WHERE id = $1", 2 },
        { "one number used twice", "?1 OR ?1", "$1 OR $1", 1 },
        { "several digits", "?12", "$12", 12 },
        { "bare after a number goes past the highest", "?3, ?", "$3, $4", 4 },
        { "a number does not move the count back", "?, ?, ?1, ?", "$1, $2, $1, $3", 3 },
        { "adjacent marks", "??", "$1$2", 2 },
        { "a digit after a space is no number", "? 1", "$1 1", 1 },
        { "a cast right after", "path = ANY(?::text[])", "path = ANY($1::text[])", 1 },
        { "inside a text", "SELECT '?', ?", "SELECT '?', $1", 1 },
        { "inside a quoted name", "SELECT \"a?\" FROM t WHERE x = ?", "SELECT \"a?\" FROM t WHERE x = $1", 1 },
        { "a doubled quote stays in the text", "'it''s ?' || ?", "'it''s ?' || $1", 1 },
        { "the other quote inside a text", "'say \"?\"', ?2", "'say \"?\"', $2", 2 },
        { "a text left open", "SELECT '?", "SELECT '?", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a call that leaves the count unset fails even where 0 is right.
        int parameters = -1;
        EXPECT_EQ(pg::translatePlaceholders(c.sql, parameters), c.translated);
        EXPECT_EQ(parameters, c.parameters);
    }
}
