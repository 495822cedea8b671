#pragma once

// The field page's requests and responses as the handlers see them: plain values, free of the
// HTTP library underneath, so handlers, the router and their tests need no running server.

#include <optional>
#include <utility>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// Header fields in the order they came or were added; names compare without regard to case.
class HttpHeaders {
public:
    void add(QByteArray name, QByteArray value);
    // Replaces every field of that name with this one.
    void set(const QByteArray& name, QByteArray value);
    void remove(QByteArrayView name);
    bool contains(QByteArrayView name) const;
    // The first field of that name.
    std::optional<QByteArray> value(QByteArrayView name) const;
    const QList<HttpHeader>& all() const { return fields_; }

private:
    QList<HttpHeader> fields_;
};

// What the router takes out of the path: `{name}` parts (digits only) and the `{*name}` rest.
struct RouteParams {
    QHash<QString, QString> ids;
    QStringList rest; // decoded segments, checked by whoever serves them

    // The id as text ("" when the route has none of that name); always 1 to 18 digits without
    // a leading zero, so it fits a 64-bit integer.
    QString id(const QString& name) const { return ids.value(name); }
    qint64 number(const QString& name) const { return ids.value(name).toLongLong(); }
};

struct HttpRequest {
    QByteArray method;
    QByteArray target;    // the request target as sent: path and query, still percent-encoded
    QStringList segments; // the path's segments, decoded; "/" has none, "/a/" has "a" and ""
    QList<std::pair<QString, QString>> query;
    HttpHeaders headers;
    QByteArray body;
    QHostAddress peer;
    quint16 peerPort = 0;
    RouteParams params;

    // The decoded path, "/" joined.
    QString path() const { return QLatin1Char('/') + segments.join(QLatin1Char('/')); }
    // The first value of that query parameter; nullopt when it is absent.
    std::optional<QString> queryValue(const QString& key) const;
    bool writes() const;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    static HttpResponse bytes(int status, QByteArray body, const QByteArray& contentType);
    static HttpResponse text(int status, const QString& text);
    static HttpResponse json(int status, QByteArray json);
    // The status line's phrase as a plain text body ("404 Not Found").
    static HttpResponse error(int status);
};

// The phrase of a status this server answers with; "Unknown" for others.
const char* httpReasonPhrase(int status);

// Whether a request with this method changes something: the ones the write log records.
bool httpMethodWrites(QByteArrayView method);

// The parts of a request target (origin form, "/path?query"). Fails on anything else: an absolute
// or asterisk form, a raw space, control, '#' or non-ASCII byte, a bad percent escape, a decoded
// byte below 0x20 or 0x7f, text that is not UTF-8.
struct HttpTarget {
    QStringList segments;
    QList<std::pair<QString, QString>> query;
};
std::optional<HttpTarget> parseHttpTarget(QByteArrayView target);

// Decodes %HH escapes (and, where `plusIsSpace`, '+' as a space, as form data writes it); fails on
// a bad escape, a control character or text that is not UTF-8.
std::optional<QString> percentDecode(QByteArrayView encoded, bool plusIsSpace);

// A Content-Length value: digits only, at most 18 of them.
std::optional<qint64> parseContentLength(QByteArrayView value);
