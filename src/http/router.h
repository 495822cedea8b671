#pragma once

// Which handler answers a request: a table of method and path pattern. A pattern is made of
// literal segments, `{name}` segments that take an id (see isRouteId) and at the end at most one
// `{*name}` that takes the rest of the path (one segment or more), e.g. "/l/{project}/{leak}" or
// "/static/{*file}". A GET route answers HEAD as well.

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "http/http_message.h"

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Looks at a request whose headers are in and whose body is not yet read (HttpRequest::body is
// empty): an answer refuses it there and then, before a byte of the body is taken; none lets it
// through to the handler. For what the headers alone decide (who asks, what kind of body), so a
// client that may not write is not let to send megabytes first.
using HttpGate = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

class Router {
public:
    struct Route {
        QByteArray method;
        QString pattern;
        QStringList parts;
        HttpHandler handler;
        qsizetype maxBodyBytes = 0; // larger bodies are refused with 413 before they are read
        HttpGate gate {};           // may refuse the request from its headers
    };

    struct Match {
        enum class Kind { Found, NotFound, MethodNotAllowed };
        Kind kind = Kind::NotFound;
        const Route* route = nullptr; // set when found
        RouteParams params;
        QByteArray allow; // for 405: the methods the path takes, as the Allow header lists them
    };

    // Throws std::invalid_argument for a pattern that is not one (no leading '/', an empty or
    // repeated name, a rest that is not last) or a method and pattern already in the table.
    void add(
        QByteArray method, const QString& pattern, HttpHandler handler, qsizetype maxBodyBytes = 0, HttpGate gate = {});

    // The route for these decoded segments (HttpRequest::segments); of several that take them, the
    // one whose first part that differs in kind says more (a literal before an id before the rest:
    // "/l/{project}/new" before "/l/{project}/{leak}"). A path that some route takes only with
    // another method is 405; one that no route takes is 404.
    Match match(QByteArrayView method, const QStringList& segments) const;

    const std::vector<Route>& routes() const { return routes_; }

private:
    std::vector<Route> routes_;
};

// A decoded path segment the router takes as an id: 1 to kMaxRouteIdLength characters, not "." or
// "..", without a slash, a backslash or a control character (below U+0020, U+007F). Project and leak ids are
// the detector's own texts ("S1", "L3_P1"), so nothing narrower holds; an id is only ever looked
// up or bound as a statement's parameter, never made part of a file's path.
inline constexpr qsizetype kMaxRouteIdLength = 128;
bool isRouteId(const QString& segment);
