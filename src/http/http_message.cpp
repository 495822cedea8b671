#include "http/http_message.h"

#include <QStringDecoder>

void HttpHeaders::add(QByteArray name, QByteArray value)
{
    fields_.append(HttpHeader { std::move(name), std::move(value) });
}

void HttpHeaders::set(const QByteArray& name, QByteArray value)
{
    remove(name);
    add(name, std::move(value));
}

void HttpHeaders::remove(QByteArrayView name)
{
    fields_.removeIf([name](const HttpHeader& field) { return field.name.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(QByteArrayView name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaders::value(QByteArrayView name) const
{
    for (const HttpHeader& field : fields_) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return field.value;
    }
    return std::nullopt;
}

std::optional<QString> HttpRequest::queryValue(const QString& key) const
{
    for (const auto& [name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

bool HttpRequest::writes() const
{
    return httpMethodWrites(method);
}

HttpResponse HttpResponse::bytes(int status, QByteArray body, const QByteArray& contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.set("Content-Type", contentType);
    return response;
}

HttpResponse HttpResponse::text(int status, const QString& text)
{
    return bytes(status, text.toUtf8(), "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::json(int status, QByteArray json)
{
    return bytes(status, std::move(json), "application/json");
}

HttpResponse HttpResponse::error(int status)
{
    return text(status, QString::number(status) + QLatin1Char(' ') + QLatin1String(httpReasonPhrase(status)));
}

const char* httpReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

bool httpMethodWrites(QByteArrayView method)
{
    return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> percentDecode(QByteArrayView encoded, bool plusIsSpace)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return std::nullopt;
        bytes.append(c);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<HttpTarget> parseHttpTarget(QByteArrayView target)
{
    if (target.isEmpty() || target.front() != '/')
        return std::nullopt;
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '#')
            return std::nullopt;
    }
    const qsizetype mark = target.indexOf('?');
    const QByteArrayView path = mark < 0 ? target : target.first(mark);
    HttpTarget parts;
    if (path.size() > 1) {
        qsizetype start = 1;
        while (true) {
            qsizetype end = path.indexOf('/', start);
            if (end < 0)
                end = path.size();
            const std::optional<QString> segment = percentDecode(path.sliced(start, end - start), false);
            if (!segment)
                return std::nullopt;
            parts.segments.append(*segment);
            if (end == path.size())
                break;
            start = end + 1;
        }
    }
    if (mark >= 0) {
        const QByteArrayView query = target.sliced(mark + 1);
        qsizetype start = 0;
        while (start <= query.size()) {
            qsizetype end = query.indexOf('&', start);
            if (end < 0)
                end = query.size();
            const QByteArrayView pair = query.sliced(start, end - start);
            if (!pair.isEmpty()) {
                const qsizetype equals = pair.indexOf('=');
                const std::optional<QString> key = percentDecode(equals < 0 ? pair : pair.first(equals), true);
                const std::optional<QString> value
                    = equals < 0 ? std::optional<QString>(QString()) : percentDecode(pair.sliced(equals + 1), true);
                if (!key || !value)
                    return std::nullopt;
                parts.query.append({ *key, *value });
            }
            start = end + 1;
        }
    }
    return parts;
}

std::optional<qint64> parseContentLength(QByteArrayView value)
{
    if (value.isEmpty() || value.size() > 18)
        return std::nullopt;
    qint64 length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + (c - '0');
    }
    return length;
}
