#pragma once

// Which handler answers a request: a table of method and path pattern. A pattern is made of
// literal segments, `{name}` segments that take an id (digits only, see RouteParams) and at the
// end at most one `{*name}` that takes the rest of the path (one segment or more), e.g.
// "/l/{project}/{leak}" or "/static/{*file}". A GET route answers HEAD as well.

#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "http/http_message.h"

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class Router {
public:
    struct Route {
        QByteArray method;
        QString pattern;
        QStringList parts;
        HttpHandler handler;
        qsizetype maxBodyBytes = 0; // larger bodies are refused with 413 before they are read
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
    void add(QByteArray method, const QString& pattern, HttpHandler handler, qsizetype maxBodyBytes = 0);

    // The route for these decoded segments (HttpRequest::segments). A path that some route takes
    // with another method is 405; one that no route takes is 404.
    Match match(QByteArrayView method, const QStringList& segments) const;

    const std::vector<Route>& routes() const { return routes_; }

private:
    std::vector<Route> routes_;
};

// A path segment the router takes as an id: 1 to 18 ASCII digits, no leading zero ("0" alone is
// one), so each id has exactly one spelling and fits a 64-bit integer.
bool isRouteId(const QString& segment);
