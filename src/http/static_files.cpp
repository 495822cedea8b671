/*
 * Serves files below a resource prefix over two GET routes. addRoutes() registers handlers that
 * call serve(), which checks each segment with isSafeName() before it builds a path, reads the
 * file, and answers with its bytes or with a 304 when the request's tag matches. The tag is
 * computed from the content on each request, so the file is read in full even for a 304.
 */
#include "http/static_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "http/router.h"

StaticFiles::StaticFiles(QString resourcePrefix)
    : prefix_(std::move(resourcePrefix))
{
    // serve() appends the joined segments directly, so without the slash ":/field" and "a.js"
    // would become ":/fielda.js".
    if (!prefix_.endsWith(QLatin1Char('/')))
        prefix_ += QLatin1Char('/');
}

bool StaticFiles::isSafeName(const QString& segment)
{
    if (segment.isEmpty() || segment.size() > 128 || segment.front() == QLatin1Char('.'))
        return false;
    for (const QChar c : segment) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!allowed)
            return false;
    }
    return true;
}

QByteArray StaticFiles::contentTypeFor(const QString& fileName)
{
    struct Type {
        const char* extension;
        const char* contentType;
    };
    static const Type kTypes[] = {
        { "html", "text/html; charset=utf-8" },
        { "js", "text/javascript; charset=utf-8" },
        { "mjs", "text/javascript; charset=utf-8" },
        { "css", "text/css; charset=utf-8" },
        { "json", "application/json" },
        { "webmanifest", "application/manifest+json" },
        { "txt", "text/plain; charset=utf-8" },
        { "svg", "image/svg+xml" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "webp", "image/webp" },
        { "ico", "image/x-icon" },
        { "woff2", "font/woff2" },
    };
    // suffix() takes what follows the last dot: "app.min.JS" gives "js", while a name without a
    // dot gives an empty string and falls through to the default.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    for (const Type& type : kTypes) {
        if (extension == QLatin1String(type.extension))
            return type.contentType;
    }
    return "application/octet-stream";
}

HttpResponse StaticFiles::serve(const QStringList& segments, const HttpRequest& request) const
{
    if (segments.isEmpty())
        return HttpResponse::error(404);
    for (const QString& segment : segments) {
        if (!isSafeName(segment))
            return HttpResponse::error(400);
    }
    const QString path = prefix_ + segments.join(QLatin1Char('/'));
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return HttpResponse::error(404);
    const QByteArray body = file.readAll();
    // The files change only with the program, so their hash is a sound validator: a phone that
    // has them asks again and gets an empty 304.
    const QByteArray etag = '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(32) + '"';
    HttpResponse response;
    if (request.headers.value("If-None-Match") == etag) {
        response.status = 304;
    } else {
        // This assignment replaces the whole response, so the headers that the 200 and the 304
        // share are set after it.
        response = HttpResponse::bytes(200, body, contentTypeFor(segments.last()));
    }
    response.headers.set("ETag", etag);
    // "no-cache" lets a browser keep the file but makes it ask again before each use. Setting it
    // also keeps the server from adding its no-store, under which there would be no stored copy
    // for a 304 to confirm.
    response.headers.set("Cache-Control", "no-cache");
    return response;
}

void StaticFiles::addRoutes(Router& router) const
{
    // The handlers hold a copy of this object, so it need not outlive the router. Both routes keep
    // the default body limit of 0.
    router.add("GET", QStringLiteral("/"),
        [files = *this](const HttpRequest& request) { return files.serve({ QStringLiteral("index.html") }, request); });
    router.add("GET", QStringLiteral("/static/{*file}"),
        [files = *this](const HttpRequest& request) { return files.serve(request.params.rest, request); });
}
