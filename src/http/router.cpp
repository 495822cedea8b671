/*
 * Checks path patterns when routes are added and later picks the route for a request's segments.
 * add() splits a pattern into parts and appends them to routes_; match() walks that table in the
 * order of adding and has fits() compare parts with segments. Both read the brace syntax through
 * the same helpers, so a change to these alters what is accepted and what is matched together.
 */
#include "http/router.h"

#include <stdexcept>

namespace {

// "{}" is too short to count as a parameter, so add() refuses it as malformed.
bool isParam(const QString& part)
{
    return part.size() > 2 && part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'));
}

bool isRest(const QString& part)
{
    return isParam(part) && part.at(1) == QLatin1Char('*');
}

// "{id}" gives mid(1, 2), "id"; "{*file}" gives mid(2, 4), "file"; "{*}" gives an empty name,
// which add() refuses.
QString paramName(const QString& part)
{
    return part.mid(isRest(part) ? 2 : 1, part.size() - (isRest(part) ? 3 : 2));
}

bool methodTakes(QByteArrayView routeMethod, QByteArrayView method)
{
    return routeMethod == method || (routeMethod == "GET" && method == "HEAD");
}

// Whether the segments fit the pattern's parts; fills `params` when they do.
bool fits(const QStringList& parts, const QStringList& segments, RouteParams& params)
{
    // Ids stored before a later segment fails to fit stay in params, so each call first clears
    // what the previous route left.
    params = {};
    const bool rest = !parts.isEmpty() && isRest(parts.last());
    const qsizetype fixed = rest ? parts.size() - 1 : parts.size();
    // With "/static/{*file}" fixed is 1: "static" alone does not fit, while "static", "css",
    // "a.css" leaves "css", "a.css" as the rest.
    if (rest ? segments.size() <= fixed : segments.size() != fixed)
        return false;
    for (qsizetype i = 0; i < fixed; ++i) {
        if (isParam(parts[i])) {
            if (!isRouteId(segments[i]))
                return false;
            params.ids.insert(paramName(parts[i]), segments[i]);
        } else if (parts[i] != segments[i]) {
            return false;
        }
    }
    if (rest)
        params.rest = segments.mid(fixed);
    return true;
}

} // namespace

bool isRouteId(const QString& segment)
{
    if (segment.isEmpty() || segment.size() > 18 || (segment.size() > 1 && segment.front() == QLatin1Char('0')))
        return false;
    for (const QChar c : segment) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void Router::add(QByteArray method, const QString& pattern, HttpHandler handler, qsizetype maxBodyBytes)
{
    // Throws on each call, before anything is stored, so a refused pattern leaves the table as it
    // was.
    const auto invalid
        = [&pattern](const char* why) { throw std::invalid_argument("route " + pattern.toStdString() + ": " + why); };
    if (!pattern.startsWith(QLatin1Char('/')))
        invalid("does not start with /");
    // Splitting an empty string would give one empty part, refused below; "/" therefore gets an
    // empty list, which fits a request without segments.
    QStringList parts = pattern == QLatin1String("/") ? QStringList() : pattern.mid(1).split(QLatin1Char('/'));
    QStringList names;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty())
            invalid("has an empty segment");
        if (part.contains(QLatin1Char('{')) || part.contains(QLatin1Char('}'))) {
            if (!isParam(part) || paramName(part).isEmpty() || paramName(part).contains(QLatin1Char('{'))
                || paramName(part).contains(QLatin1Char('}')) || paramName(part).contains(QLatin1Char('*')))
                invalid("has a malformed parameter");
            if (isRest(part) && i != parts.size() - 1)
                invalid("has a rest parameter before its end");
            if (names.contains(paramName(part)))
                invalid("repeats a parameter name");
            names.append(paramName(part));
        }
    }
    for (const Route& route : routes_) {
        if (route.method == method && route.parts == parts)
            invalid("is already in the table for this method");
    }
    routes_.push_back(Route { std::move(method), pattern, std::move(parts), std::move(handler), maxBodyBytes });
}

Router::Match Router::match(QByteArrayView method, const QStringList& segments) const
{
    Match result;
    QByteArrayList allowed;
    RouteParams params;
    for (const Route& route : routes_) {
        if (!fits(route.parts, segments, params))
            continue;
        if (methodTakes(route.method, method)) {
            result.kind = Match::Kind::Found;
            // Points into routes_, so an add() that makes the vector grow invalidates it.
            result.route = &route;
            result.params = std::move(params);
            result.allow.clear();
            return result;
        }
        if (!allowed.contains(route.method))
            allowed.append(route.method);
        // GET and POST routes on one path give "GET, HEAD, POST".
        if (route.method == "GET" && !allowed.contains("HEAD"))
            allowed.append("HEAD");
    }
    if (!allowed.isEmpty()) {
        result.kind = Match::Kind::MethodNotAllowed;
        result.allow = allowed.join(", ");
    }
    return result;
}
