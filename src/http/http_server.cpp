#include "http/http_server.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <microhttpd.h>

using Clock = std::chrono::steady_clock;

// What the server keeps of one TCP connection, from its accept to its close.
struct HttpServer::Connection {
    MHD_Connection* handle = nullptr;
    Clock::time_point since {}; // the connection's start, or the end of its last request
    QByteArray target {};       // the current request's target, as the request line had it
    bool cut = false;           // shut down for its deadline; the library closes it next
};

// One request, from its headers to its answer.
struct HttpServer::Exchange {
    HttpRequest request {};
    HttpHandler handler {};
    qsizetype maxBodyBytes = 0;
    std::optional<HttpResponse> refusal {};
    bool hasBody = false; // answering before the body is read closes the connection
    bool http11 = false;
};

namespace {

// No inline script or style, nothing from elsewhere, no plugins, no framing; pictures may be
// local blobs (a photo shown before it is sent), and so may memos (fetched with the device's token,
// then played).
constexpr char kContentSecurityPolicy[] = "default-src 'self'; script-src 'self'; style-src 'self'; "
                                          "img-src 'self' data: blob:; media-src 'self' blob:; object-src 'none'; "
                                          "base-uri 'none'; "
                                          "form-action 'self'; frame-ancestors 'none'";

// Fields the library writes itself from the response it is given.
bool libraryOwnsHeader(const QByteArray& name)
{
    return name.compare("Content-Length", Qt::CaseInsensitive) == 0
        || name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0
        || name.compare("Connection", Qt::CaseInsensitive) == 0 || name.compare("Date", Qt::CaseInsensitive) == 0;
}

std::pair<QHostAddress, quint16> peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return { QHostAddress(), 0 };
    const sockaddr* address = info->client_addr;
    quint16 port = 0;
    if (address->sa_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    else if (address->sa_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return { QHostAddress(address), port };
}

socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage& storage)
{
    std::memset(&storage, 0, sizeof storage);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        return sizeof *v6;
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof *v4;
}

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize)
{
    static_cast<HttpHeaders*>(cls)->add(QByteArray(key, static_cast<qsizetype>(keySize)),
        value ? QByteArray(value, static_cast<qsizetype>(valueSize)) : QByteArray());
    return MHD_YES;
}

bool readFile(const QString& path, QByteArray& into, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    into = file.readAll();
    into.append('\0'); // the library takes the PEM text as a C string
    return true;
}

} // namespace

std::optional<std::pair<QHostAddress, quint16>> parseListenAddress(const QString& listen)
{
    const qsizetype colon = listen.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = listen.left(colon);
    const QString portText = listen.mid(colon + 1);
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535 || portText.isEmpty() || !portText.front().isDigit())
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6 != bracketed || !address.scopeId().isEmpty())
        return std::nullopt;
    return std::make_pair(address, static_cast<quint16>(port));
}

const HttpHeaders& securityHeaders()
{
    static const HttpHeaders headers = [] {
        HttpHeaders h;
        h.add("Content-Security-Policy", kContentSecurityPolicy);
        h.add("X-Content-Type-Options", "nosniff");
        h.add("Referrer-Policy", "no-referrer");
        h.add("X-Frame-Options", "DENY");
        return h;
    }();
    return headers;
}

// The library's callbacks, with the exact types it calls them with.
struct HttpServerCallbacks {
    static HttpServer::Connection* connectionOf(MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<HttpServer::Connection*>(info->socket_context) : nullptr;
    }

    static MHD_Result access(void* cls, MHD_Connection* connection, const char* /*url*/, const char* method,
        const char* version, const char* uploadData, size_t* uploadDataSize, void** requestContext)
    {
        auto* server = static_cast<HttpServer*>(cls);
        auto* exchange = static_cast<HttpServer::Exchange*>(*requestContext);
        if (!exchange) {
            // The headers are in; the body, if any, is not read yet. Answering now makes the
            // library close the connection after the answer, so only a refusal of a body is sent
            // from here; everything else waits for the next call.
            exchange = new HttpServer::Exchange;
            *requestContext = exchange;
            HttpRequest& request = exchange->request;
            request.method = method;
            exchange->http11 = std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0;
            if (HttpServer::Connection* state = connectionOf(connection))
                request.target = state->target;
            MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collectHeader, &request.headers);
            std::tie(request.peer, request.peerPort) = peerOf(connection);
            server->decide(connection, *exchange);
            if (exchange->refusal && exchange->hasBody)
                return server->answer(connection, *exchange, *exchange->refusal) ? MHD_YES : MHD_NO;
            return MHD_YES;
        }
        if (*uploadDataSize > 0) {
            const auto size = static_cast<qsizetype>(*uploadDataSize);
            if (exchange->request.body.size() + size > exchange->maxBodyBytes) {
                // A chunked body past the route's limit: the client hears no more from this
                // connection than that it is closed.
                server->log(QStringLiteral("%1 %2 from %3: the body passed %4 bytes, connection closed")
                                .arg(QString::fromLatin1(exchange->request.method),
                                    QString::fromUtf8(exchange->request.target), exchange->request.peer.toString())
                                .arg(exchange->maxBodyBytes));
                exchange->request.body.clear();
                server->logWrite(exchange->request, HttpResponse::error(413));
                return MHD_NO;
            }
            exchange->request.body.append(uploadData, size);
            *uploadDataSize = 0;
            return MHD_YES;
        }
        if (exchange->refusal)
            return server->answer(connection, *exchange, *exchange->refusal) ? MHD_YES : MHD_NO;
        HttpResponse response;
        try {
            response = exchange->handler(exchange->request);
        } catch (const std::exception& e) {
            server->log(QStringLiteral("%1 %2 failed: %3")
                            .arg(QString::fromLatin1(exchange->request.method),
                                QString::fromUtf8(exchange->request.target), QString::fromUtf8(e.what())));
            response = HttpResponse::error(500);
        } catch (...) {
            server->log(
                QStringLiteral("%1 %2 failed")
                    .arg(QString::fromLatin1(exchange->request.method), QString::fromUtf8(exchange->request.target)));
            response = HttpResponse::error(500);
        }
        return server->answer(connection, *exchange, std::move(response)) ? MHD_YES : MHD_NO;
    }

    static void completed(void* /*cls*/, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode)
    {
        delete static_cast<HttpServer::Exchange*>(*requestContext);
        *requestContext = nullptr;
        if (HttpServer::Connection* state = connectionOf(connection)) {
            state->since = Clock::now();
            state->target.clear();
        }
    }

    static void notified(
        void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode what)
    {
        auto* server = static_cast<HttpServer*>(cls);
        if (what == MHD_CONNECTION_NOTIFY_STARTED) {
            auto state = std::make_unique<HttpServer::Connection>();
            state->handle = connection;
            state->since = Clock::now();
            *socketContext = state.get();
            server->connections_[connection] = std::move(state);
        } else {
            server->connections_.erase(connection);
            *socketContext = nullptr;
        }
    }

    static void* uri(void* /*cls*/, const char* uri, MHD_Connection* connection)
    {
        if (HttpServer::Connection* state = connectionOf(connection))
            state->target = uri;
        return nullptr; // the access handler's first call still finds no request context
    }

    static void log(void* cls, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        static_cast<HttpServer*>(cls)->log(QString::fromLocal8Bit(line).trimmed());
    }
};

HttpServer::HttpServer(HttpServerOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , libraryTimer_(new QTimer(this))
    , deadlineTimer_(new QTimer(this))
{
    libraryTimer_->setSingleShot(true);
    deadlineTimer_->setSingleShot(true);
    connect(libraryTimer_, &QTimer::timeout, this, &HttpServer::run);
    connect(deadlineTimer_, &QTimer::timeout, this, &HttpServer::cutOverdueConnections);
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::setDiagnosticLogger(DiagnosticLogger logger)
{
    diagnosticLogger_ = std::move(logger);
}

void HttpServer::log(const QString& line) const
{
    if (diagnosticLogger_)
        diagnosticLogger_(line);
    else
        qWarning().noquote() << "serve:" << line;
}

bool HttpServer::start(QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (daemon_)
        return fail(QStringLiteral("the server is running already"));
    const auto listen = parseListenAddress(options_.listen);
    if (!listen)
        return fail(
            QStringLiteral("%1 is not an address and port such as 127.0.0.1:8765 or [::1]:8765").arg(options_.listen));
    tls_ = !options_.certificateFile.isEmpty() || !options_.keyFile.isEmpty();
    if (tls_) {
        if (options_.certificateFile.isEmpty() || options_.keyFile.isEmpty())
            return fail(QStringLiteral("HTTPS needs both a certificate and a key file"));
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            return fail(QStringLiteral("this HTTP library was built without TLS"));
        QString why;
        if (!readFile(options_.certificateFile, certificate_, &why) || !readFile(options_.keyFile, key_, &why))
            return fail(why);
    }

    sockaddr_storage address;
    socketAddress(listen->first, listen->second, address);
    unsigned flags = MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (listen->first.protocol() == QAbstractSocket::IPv6Protocol)
        flags |= MHD_USE_IPv6;
    if (tls_)
        flags |= MHD_USE_TLS;
    // The header fields live in the connection's memory with room to spare, so that fields over
    // maxHeaderBytes reach the access handler and get this server's 431; only far larger ones
    // meet the library's own refusal.
    const auto memory = static_cast<size_t>(
        std::max<qsizetype>(options_.maxHeaderBytes * 2 + qsizetype { 16 } * 1024, qsizetype { 32 } * 1024));
    const auto fn = [](auto pointer) { return reinterpret_cast<intptr_t>(pointer); };
    std::vector<MHD_OptionItem> items = {
        { MHD_OPTION_EXTERNAL_LOGGER, fn(&HttpServerCallbacks::log), this },
        { MHD_OPTION_SOCK_ADDR, 0, &address },
        { MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(options_.connectionLimit), nullptr },
        { MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(options_.idleTimeout.count()), nullptr },
        { MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(memory), nullptr },
        { MHD_OPTION_NOTIFY_COMPLETED, fn(&HttpServerCallbacks::completed), this },
        { MHD_OPTION_NOTIFY_CONNECTION, fn(&HttpServerCallbacks::notified), this },
        { MHD_OPTION_URI_LOG_CALLBACK, fn(&HttpServerCallbacks::uri), this },
        // Not strict: the library's own refusals of a missing Host or a space in the target close
        // the connection without an answer or with its status line twice; decide() refuses them
        // with a plain 400.
        { MHD_OPTION_STRICT_FOR_CLIENT, 0, nullptr },
    };
    if (tls_) {
        items.push_back({ MHD_OPTION_HTTPS_MEM_CERT, 0, certificate_.data() });
        items.push_back({ MHD_OPTION_HTTPS_MEM_KEY, 0, key_.data() });
        items.push_back(
            { MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2") });
    }
    items.push_back({ MHD_OPTION_END, 0, nullptr });
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &HttpServerCallbacks::access, this, MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
    if (!daemon_)
        return fail(
            QStringLiteral("cannot listen on %1: %2").arg(options_.listen, QString::fromLocal8Bit(strerror(errno))));

    const MHD_DaemonInfo* epoll = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    const MHD_DaemonInfo* port = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    if (!epoll || !port) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        return fail(QStringLiteral("the HTTP library gives no event descriptor"));
    }
    address_ = listen->first;
    port_ = port->port;
    notifier_ = new QSocketNotifier(epoll->epoll_fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &HttpServer::run);
    schedule();
    return true;
}

void HttpServer::stop()
{
    if (!daemon_)
        return;
    if (running_) {
        // Called by a handler: the library is still inside its run.
        QMetaObject::invokeMethod(this, &HttpServer::stop, Qt::QueuedConnection);
        return;
    }
    delete notifier_;
    notifier_ = nullptr;
    libraryTimer_->stop();
    deadlineTimer_->stop();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    connections_.clear();
    port_ = 0;
}

void HttpServer::run()
{
    if (!daemon_ || running_)
        return;
    // A handler may wait in an event loop of its own; the library must not be entered again from
    // there, so its descriptor is not watched until this run is over.
    running_ = true;
    notifier_->setEnabled(false);
    const bool full = connections_.size() >= options_.connectionLimit;
    MHD_run(daemon_);
    // At the connection limit the library stops watching the listening socket and watches it
    // again only at the start of its next run; a client waiting for the freed place would wait
    // for the next timeout without this second run.
    if (full && connections_.size() < options_.connectionLimit)
        MHD_run(daemon_);
    running_ = false;
    if (notifier_)
        notifier_->setEnabled(true);
    schedule();
}

void HttpServer::schedule()
{
    if (!daemon_)
        return;
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(daemon_, &timeout) == MHD_YES)
        libraryTimer_->start(static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(timeout, INT_MAX)));
    else
        libraryTimer_->stop();

    const bool full = connections_.size() >= options_.connectionLimit;
    std::optional<Clock::time_point> next;
    for (const auto& [handle, state] : connections_) {
        if (state->cut)
            continue;
        const Clock::time_point due
            = state->since + (full && state->target.isEmpty() ? options_.idleWhenFull : options_.requestDeadline);
        if (!next || due < *next)
            next = due;
    }
    if (!next) {
        deadlineTimer_->stop();
        return;
    }
    const auto wait
        = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now() + std::chrono::milliseconds(1));
    deadlineTimer_->start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX)));
}

void HttpServer::cutOverdueConnections()
{
    // The library has no deadline for a whole request, only one for silence, which a client that
    // sends a byte now and then never meets. Shutting the socket down (it stays open, owned by the
    // library) wakes the library, which reads the end of the stream and closes the connection
    // the usual way, so no descriptor is closed behind its back.
    const Clock::time_point now = Clock::now();
    const bool full = connections_.size() >= options_.connectionLimit;
    for (const auto& [handle, state] : connections_) {
        const bool overdue = state->since + options_.requestDeadline <= now;
        const bool idleWhileFull = full && state->target.isEmpty() && state->since + options_.idleWhenFull <= now;
        if (state->cut || !(overdue || idleWhileFull))
            continue;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(handle, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info)
            continue;
        state->cut = true;
        ::shutdown(info->connect_fd, SHUT_RDWR);
        if (overdue)
            log(QStringLiteral("a request took longer than %1 ms, connection closed")
                    .arg(options_.requestDeadline.count()));
        else
            log(QStringLiteral("a connection sent no request for %1 ms while every place was taken, closed")
                    .arg(options_.idleWhenFull.count()));
    }
    run();
}

void HttpServer::decide(MHD_Connection* connection, Exchange& exchange)
{
    HttpRequest& request = exchange.request;
    qsizetype lengthFields = 0;
    qsizetype hostFields = 0;
    for (const HttpHeader& field : request.headers.all()) {
        lengthFields += field.name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        hostFields += field.name.compare("Host", Qt::CaseInsensitive) == 0;
    }
    // The library has refused a Content-Length that is no number already.
    const qint64 length = parseContentLength(request.headers.value("Content-Length").value_or("0")).value_or(0);
    const std::optional<QByteArray> coding = request.headers.value("Transfer-Encoding");
    exchange.hasBody = coding || length > 0;

    const auto refuse = [&exchange](int status) { exchange.refusal = HttpResponse::error(status); };
    const MHD_ConnectionInfo* headerSize = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (headerSize && static_cast<qsizetype>(headerSize->header_size) > options_.maxHeaderBytes)
        return refuse(431);
    // Where the body ends must be beyond doubt: one Content-Length, or chunks and no length.
    // The library would pick one reading of the others; the connection is closed instead.
    if (lengthFields > 1 || (coding && lengthFields > 0)) {
        exchange.hasBody = true;
        return refuse(400);
    }
    if (coding && coding->trimmed().toLower() != "chunked")
        return refuse(501);
    if (hostFields > 1 || (exchange.http11 && hostFields == 0))
        return refuse(400);
    const std::optional<HttpTarget> target = parseHttpTarget(request.target);
    if (!target)
        return refuse(400);
    request.segments = target->segments;
    request.query = target->query;
    const Router::Match match = router_.match(request.method, request.segments);
    if (match.kind == Router::Match::Kind::NotFound)
        return refuse(404);
    if (match.kind == Router::Match::Kind::MethodNotAllowed) {
        refuse(405);
        exchange.refusal->headers.set("Allow", match.allow);
        return;
    }
    request.params = match.params;
    exchange.handler = match.route->handler;
    exchange.maxBodyBytes = match.route->maxBodyBytes;
    if ((coding && exchange.maxBodyBytes == 0) || length > exchange.maxBodyBytes)
        return refuse(413);
    if (!match.route->gate)
        return;
    // Nothing may be thrown through the library's C code.
    try {
        if (std::optional<HttpResponse> refusal = match.route->gate(request))
            exchange.refusal = std::move(refusal);
    } catch (const std::exception& e) {
        log(QStringLiteral("%1 %2 failed: %3")
                .arg(QString::fromLatin1(request.method), QString::fromUtf8(request.target),
                    QString::fromUtf8(e.what())));
        refuse(500);
    } catch (...) {
        log(QStringLiteral("%1 %2 failed").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.target)));
        refuse(500);
    }
}

bool HttpServer::answer(MHD_Connection* connection, Exchange& exchange, HttpResponse response)
{
    if (!response.headers.contains("Cache-Control"))
        response.headers.set("Cache-Control", "no-store");
    for (const HttpHeader& field : securityHeaders().all()) {
        if (!response.headers.contains(field.name))
            response.headers.add(field.name, field.value);
    }
    MHD_Response* reply = MHD_create_response_from_buffer(
        static_cast<size_t>(response.body.size()), const_cast<char*>(response.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!reply)
        return false;
    for (const HttpHeader& field : response.headers.all()) {
        if (libraryOwnsHeader(field.name))
            continue;
        if (MHD_add_response_header(reply, field.name.constData(), field.value.constData()) != MHD_YES)
            log(QStringLiteral("header %1 not sent").arg(QString::fromLatin1(field.name)));
    }
    const bool queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply) == MHD_YES;
    MHD_destroy_response(reply);
    logWrite(exchange.request, response);
    return queued;
}

void HttpServer::logWrite(const HttpRequest& request, const HttpResponse& response) const
{
    if (!writeLogger_ || !request.writes())
        return;
    // Nothing may be thrown through the library's C code.
    try {
        writeLogger_(request, response);
    } catch (const std::exception& e) {
        log(QStringLiteral("the write log failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        log(QStringLiteral("the write log failed"));
    }
}
