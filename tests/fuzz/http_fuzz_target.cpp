/*
 * Puts one input through the HTTP layer twice: its first line goes straight to the target parser,
 * the router and the static file handler, then all of it goes over a loopback connection to a
 * running server. The route table, the file list and the server are made at first use and kept for
 * the process, so whatever one input leaves in the server is met by the next. Client and server
 * take turns on one thread through a local event loop, so a Qt application object has to exist
 * before the first call. A broken rule prints its message and aborts.
 */
#include "http_fuzz_target.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include "http/http_server.h"
#include "http/static_files.h"

namespace {

// Callers count on this not returning: after a failed connect, exchange would otherwise go on with
// a socket that leads nowhere.
[[noreturn]] void broken(const std::string& rule)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n", rule.c_str());
    std::abort();
}

// Fills both the bare table that checkParsing matches against and the live server's router, so the
// two halves of a run see the same routes.
void addRoutes(Router& router)
{
    router.add("GET", "/l/{project}/{leak}", [](const HttpRequest& request) {
        return HttpResponse::text(200, request.params.id("project") + "/" + request.params.id("leak"));
    });
    router.add(
        "POST", "/l/{project}/{leak}",
        [](const HttpRequest& request) { return HttpResponse::bytes(200, request.body, "application/octet-stream"); },
        4096);
    router.add("GET", "/ping", [](const HttpRequest&) { return HttpResponse::text(200, "pong"); });
    StaticFiles().addRoutes(router);
}

const Router& table()
{
    static const Router router = [] {
        Router r;
        addRoutes(r);
        return r;
    }();
    return router;
}

// The resource files that may be served at all.
const QStringList& servable()
{
    static const QStringList files = [] {
        QStringList names;
        QDirIterator it(QStringLiteral(":/field"), QDir::Files, QDirIterator::Subdirectories);
        // Cuts the prefix with its slash, so ":/field/a/b" is kept as "a/b", the form in which
        // checkParsing joins the matched segments.
        while (it.hasNext())
            names << it.next().mid(QStringLiteral(":/field/").size());
        return names;
    }();
    return files;
}

void checkParsing(QByteArrayView target)
{
    const std::optional<HttpTarget> parts = parseHttpTarget(target);
    // Refusing a target is a valid outcome; the rules below bind only what the parser lets
    // through.
    if (!parts)
        return;
    for (const QString& segment : parts->segments) {
        for (const QChar c : segment) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                broken("a control character passed the target parser");
        }
    }
    for (const QByteArray& method : { QByteArray("GET"), QByteArray("POST"), QByteArray("PUT") }) {
        const Router::Match match = table().match(method, parts->segments);
        // Compares two truths, so it catches both a Found without a route and a route with another
        // kind. The pattern check further down dereferences the route on the strength of this.
        if ((match.kind == Router::Match::Kind::Found) != (match.route != nullptr))
            broken("a match without its route or a route without a match");
        if (match.kind == Router::Match::Kind::MethodNotAllowed && match.allow.isEmpty())
            broken("a 405 without Allow");
        for (auto it = match.params.ids.cbegin(); it != match.params.ids.cend(); ++it) {
            // The round trip catches second spellings: an id "007" would give the number 7,
            // written back as "7", which differs.
            if (!isRouteId(it.value()) || QString::number(match.params.number(it.key())) != it.value())
                broken("an id that is not its number's one spelling: " + it.value().toStdString());
        }
        if (match.kind == Router::Match::Kind::Found && match.route->pattern == QLatin1String("/static/{*file}")) {
            HttpRequest request;
            request.segments = parts->segments;
            const HttpResponse response = StaticFiles().serve(match.params.rest, request);
            const QString name = match.params.rest.join(QLatin1Char('/'));
            // Judged in one direction only: a 200 must name a listed resource, while a listed one
            // may still get another status.
            if (response.status == 200 && !servable().contains(name))
                broken("served a file that is not one of the page's: " + name.toStdString());
            if (response.status != 200 && response.status != 400 && response.status != 404)
                broken("a file answer that is neither 200, 400 nor 404");
        }
    }
}

HttpServer& server()
{
    // Held by pointer and not deleted, so no server destructor runs at exit, when the application
    // object may already be gone.
    static HttpServer* const instance = [] {
        HttpServerOptions options;
        // Port 0 lets the system choose a free port; exchange asks the server for the one it got.
        options.listen = QStringLiteral("127.0.0.1:0");
        // The library does not notice a client that stops sending half way and closes its side,
        // so such an input ends only at the deadline.
        options.requestDeadline = std::chrono::milliseconds(25);
        options.idleTimeout = std::chrono::seconds(1);
        auto* s = new HttpServer(options);
        addRoutes(s->router());
        s->setDiagnosticLogger([](const QString&) {});
        QString error;
        if (!s->start(&error))
            broken("the server does not start: " + error.toStdString());
        return s;
    }();
    return *instance;
}

// Sends the bytes on a fresh connection, ends the sending side and returns all the server wrote
// until it closed.
QByteArray exchange(QByteArrayView bytes)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server().port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This connect still blocks, yet needs no turn of the event loop, because the kernel completes
    // the handshake for a listening socket. Afterwards the socket must not block, as a waiting
    // send or recv would stop the server's thread too.
    if (client < 0 || ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        broken("cannot connect to the server");
    ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);

    QByteArray received;
    qsizetype sent = 0;
    bool ended = false;
    QEventLoop loop;
    QSocketNotifier readable(client, QSocketNotifier::Read);
    QSocketNotifier writable(client, QSocketNotifier::Write);
    // Sends until everything is out or the socket takes no more; called once directly, then by the
    // writable notifier. An empty input skips the loop and ends the sending side at once.
    const auto pump = [&] {
        while (sent < bytes.size()) {
            const ssize_t n
                = ::send(client, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // Counting the rest as sent leads on to the shutdown, while the readable notifier
                // still collects what the server wrote.
                sent = bytes.size(); // the server closed early, having refused what it read
                break;
            }
            if (n <= 0)
                break;
            sent += n;
        }
        if (sent == bytes.size() && !ended) {
            ::shutdown(client, SHUT_WR);
            ended = true;
            // A socket with nothing left to send stays writable, so the notifier would keep firing
            // and spin the loop.
            writable.setEnabled(false);
        }
    };
    QObject::connect(&writable, &QSocketNotifier::activated, pump);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        while (true) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            // Zero is the server's close; an error other than "nothing there yet", such as a
            // reset, ends the exchange as well.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                readable.setEnabled(false);
                loop.quit();
            }
            return;
        }
    });
    // With the loop as its context, the timer goes when this call returns and cannot abort a later
    // exchange.
    QTimer::singleShot(3000, &loop, [] { broken("the server neither answered nor closed within 3 s"); });
    pump();
    loop.exec();
    ::close(client);
    return received;
}

} // namespace

void fuzzHttp(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = bytes.indexOf('\n');
    // The newline is left out, but a carriage return before it stays in the target.
    checkParsing(lineEnd < 0 ? bytes : bytes.first(lineEnd));

    const QByteArray answer = exchange(bytes);
    // An empty answer passes, since the server may close without a word.
    if (!answer.isEmpty() && !answer.startsWith("HTTP/1.1 ") && !answer.startsWith("HTTP/1.0 "))
        broken("the server wrote something other than HTTP: " + answer.left(40).toStdString());
    const QByteArray next = exchange("GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    if (!next.startsWith("HTTP/1.1 200 ") || !next.endsWith("pong"))
        broken("the server stopped serving: " + next.left(40).toStdString());
}
