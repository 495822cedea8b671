#pragma once

// The HTTP server of `quor serve`, driven by the Qt event loop of the thread that starts it: the
// handlers run there, on the thread that owns the data layer, one request at a time.
//
// Each response a handler gives carries the security headers (securityHeaders()); the server
// adds Cache-Control: no-store where the handler set no Cache-Control. A handler's answer is
// queued once the request is whole, so the connection stays open for the next request. What the
// server refuses itself, from the headers and before any body is read (each answer carries the
// security headers too):
//   - header fields (request line included) of more than maxHeaderBytes in all: 431;
//   - a request whose body's end is in doubt (two Content-Length fields, or one beside
//     Transfer-Encoding): 400; a transfer coding other than chunked: 501;
//   - an HTTP/1.1 request without one Host field, a target that is no plain "/path?query": 400;
//   - a path that no route takes: 404; one that a route takes with another method: 405 and Allow;
//   - a body larger than the route's maxBodyBytes: 413 from Content-Length before a byte of it is
//     read; a chunked body is counted as it comes and the connection closed, without an answer
//     (the library takes none once a body is being read), once it passes;
//   - what the route's gate refuses (Router::Route::gate), with the gate's answer.
// An answer given before the body is read closes the connection. What the library refuses before
// a handler sees anything gets its own answer without these headers, or none: a request line
// without target or version is dropped; a missing version, a header line without a colon, a
// Content-Length that is no number and broken chunks get 400 (for the Content-Length its status
// line comes twice), an unknown HTTP version 505, header fields past the connection's memory
// (several times maxHeaderBytes) 431; each closes the connection.
// A request that trickles in is cut at requestDeadline, counted from the connection's start or
// from the end of its previous request; a connection that says nothing for idleTimeout is closed;
// no more than connectionLimit connections are served at once, others wait to be accepted.

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "http/http_message.h"
#include "http/router.h"

class QSocketNotifier;
class QTimer;
struct MHD_Daemon;
struct MHD_Connection;

struct HttpServerOptions {
    // "ADDRESS:PORT" with an IPv4 address or a bracketed IPv6 one ("[::1]:8765"); port 0 takes a
    // free port (port() tells which).
    QString listen = QStringLiteral("127.0.0.1:8765");
    // PEM files; both set makes the server speak HTTPS only.
    QString certificateFile;
    QString keyFile;
    unsigned connectionLimit = 256;
    std::chrono::seconds idleTimeout { 15 };
    // While every place is taken, a connection that has not begun a request for this long is
    // closed, so that connections left open and silent (by a phone or on purpose) cannot keep
    // the others waiting for the idle time-out, place by place.
    std::chrono::milliseconds idleWhenFull { 2000 };
    std::chrono::milliseconds requestDeadline { 30000 };
    qsizetype maxHeaderBytes = qsizetype { 16 } * 1024;
};

// The listen address's parts; nullopt when it is not "ADDRESS:PORT" as above.
std::optional<std::pair<QHostAddress, quint16>> parseListenAddress(const QString& listen);

// The headers every response of a handler carries: a Content-Security-Policy that lets the page
// run only its own script files (no inline script, no plugins, no framing; pictures and sound from
// the server or the page's own blob: addresses), nosniff and no referrer.
const HttpHeaders& securityHeaders();

// Lives on one thread: it is made, started, given routes and stopped there, and its handlers and
// loggers are called there.
class HttpServer : public QObject {
    Q_OBJECT

public:
    // Called for every request that writes (POST, PUT, DELETE, PATCH) once it is answered or
    // refused, with the answer; the request's body is empty when it was refused unread. A chunked
    // body cut off at its route's limit is logged as 413, though the client sees only the
    // connection close.
    using WriteLogger = std::function<void(const HttpRequest&, const HttpResponse&)>;
    // The server's own failures and those of the HTTP library, one line each.
    using DiagnosticLogger = std::function<void(const QString&)>;

    explicit HttpServer(HttpServerOptions options = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Routes may be added before and while the server runs.
    Router& router() { return router_; }

    void setWriteLogger(WriteLogger logger) { writeLogger_ = std::move(logger); }
    void setDiagnosticLogger(DiagnosticLogger logger);

    // Starts listening; on failure says why in `error` and nothing is left open.
    bool start(QString* error = nullptr);
    // Closes every connection and the listening socket. The destructor stops as well.
    void stop();
    bool isRunning() const { return daemon_ != nullptr; }
    bool usesTls() const { return tls_; }
    QHostAddress address() const { return address_; }
    quint16 port() const { return port_; }
    // Connections open right now.
    int connectionCount() const { return static_cast<int>(connections_.size()); }

private:
    struct Connection;
    struct Exchange;
    friend struct HttpServerCallbacks;

    void run();
    void schedule();
    void cutOverdueConnections();
    void log(const QString& line) const;
    void logWrite(const HttpRequest& request, const HttpResponse& response) const;
    bool answer(MHD_Connection* connection, Exchange& exchange, HttpResponse response);
    void decide(MHD_Connection* connection, Exchange& exchange);

    HttpServerOptions options_;
    Router router_;
    WriteLogger writeLogger_;
    DiagnosticLogger diagnosticLogger_;
    MHD_Daemon* daemon_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* libraryTimer_ = nullptr;
    QTimer* deadlineTimer_ = nullptr;
    QByteArray certificate_;
    QByteArray key_;
    QHostAddress address_;
    quint16 port_ = 0;
    bool tls_ = false;
    bool running_ = false; // inside the library's run, where handlers may spin an event loop
    std::unordered_map<MHD_Connection*, std::unique_ptr<Connection>> connections_;
};
