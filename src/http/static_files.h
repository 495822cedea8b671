#pragma once

// The field page's own files, compiled into the program as Qt resources under ":/field/"
// (src/serve/field/). Only names made of letters, digits, '.', '-' and '_' that do not start with
// a dot are looked up, so no request reaches outside the prefix: "..", an encoded "%2e%2e", a
// backslash or an empty segment is refused before any lookup.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "http/http_message.h"

class Router;

class StaticFiles {
public:
    explicit StaticFiles(QString resourcePrefix = QStringLiteral(":/field/"));

    // The file at these decoded path segments below the prefix: 200 with its type, 304 when the
    // request's If-None-Match names its ETag, 400 for a name refused as above, 404 when there is no
    // such file (folders included).
    HttpResponse serve(const QStringList& segments, const HttpRequest& request) const;

    // GET "/" answers with index.html, GET "/static/{*file}" with the files below the prefix.
    void addRoutes(Router& router) const;

    // The Content-Type for a file name, by its extension; text types say UTF-8. Unknown
    // extensions are application/octet-stream, which browsers neither run nor show.
    static QByteArray contentTypeFor(const QString& fileName);
    // Whether a decoded segment is a name that may be looked up.
    static bool isSafeName(const QString& segment);

private:
    QString prefix_;
};
