/*
 * Turns a libpq failure into a DatabaseError. expect() lets a result of the wanted status through
 * and otherwise has errorOf() build the error, which takes the result's own fields first and the
 * connection's message when they give none.
 */
#include "data/pg/errors.h"

namespace pg {

std::string firstLine(const char* message)
{
    std::string text = message ? message : "";
    if (const std::size_t end = text.find('\n'); end != std::string::npos)
        text.erase(end);
    return text;
}

DatabaseError errorOf(pg_conn* conn, const PGresult* result, const std::string& where)
{
    std::string message;
    std::string state;
    // There is no result when a send itself failed; the connection's message then has to do.
    if (result) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            message = primary;
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
            message += std::string(" (") + detail + ")";
        if (const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            state = code;
    }
    if (message.empty())
        message = firstLine(PQerrorMessage(conn));
    if (message.empty())
        message = "the database server gave no answer";
    // A lost connection outranks whatever the statement reported. SQLSTATE 57014 stands for any
    // cancelled statement, so the message must also speak of the time limit.
    if (PQstatus(conn) == CONNECTION_BAD)
        message = "lost the connection to the database server " + where + ": " + message;
    else if (state == "57014" && message.find("statement timeout") != std::string::npos)
        message = "the database server " + where
            + " did not finish a statement within its time limit and cancelled it (" + message
            + "); a database setting can allow longer: options='-c statement_timeout=30min'";
    return DatabaseError(message, -1, state);
}

PGresult* expect(pg_conn* conn, PGresult* result, ExecStatusType expected, const std::string& where)
{
    if (PQresultStatus(result) == expected)
        return result;
    // Built before the result is freed, because its text is read from there.
    DatabaseError error = errorOf(conn, result, where);
    PQclear(result);
    throw error;
}

} // namespace pg
