#pragma once

// A server on a thread of its own (its handlers run there, on that thread's event loop, as they
// would on the program's main thread) and a blocking raw client for the test's thread, which
// writes exactly the bytes a test gives it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QByteArray>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

#include "http/http_server.h"
#include "qt_print.h"

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

class ServerThread {
public:
    ServerThread(HttpServerOptions options, const std::function<void(HttpServer&)>& setup)
    {
        thread_.start();
        context_.moveToThread(&thread_);
        invoke([&] {
            server_ = std::make_unique<HttpServer>(options);
            setup(*server_);
            started_ = server_->start(&error_);
            port_ = server_->port();
        });
    }
    ~ServerThread()
    {
        invoke([this] { server_.reset(); });
        thread_.quit();
        thread_.wait();
    }

    bool started() const { return started_; }
    const QString& error() const { return error_; }
    quint16 port() const { return port_; }
    int connectionCount()
    {
        int count = 0;
        invoke([&] { count = server_->connectionCount(); });
        return count;
    }

    // Runs `work` on the server's thread and waits for it.
    void invoke(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<HttpServer> server_;
    bool started_ = false;
    QString error_;
    quint16 port_ = 0;
};

struct RawResponse {
    int status = 0;
    QByteArray statusLine;
    HttpHeaders headers;
    QByteArray body;
};

class RawClient {
public:
    // Connects (and, with `ca`, shakes hands over TLS trusting those certificates).
    bool connect(quint16 port, const QList<QSslCertificate>& ca = {}, int timeoutMs = 1000)
    {
        socket_ = std::make_unique<QSslSocket>();
        if (ca.isEmpty()) {
            socket_->connectToHost(QHostAddress::LocalHost, port);
            return socket_->waitForConnected(timeoutMs);
        }
        QSslConfiguration config = socket_->sslConfiguration();
        config.setCaCertificates(ca);
        socket_->setSslConfiguration(config);
        socket_->setPeerVerifyName(QStringLiteral("localhost"));
        socket_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return socket_->waitForEncrypted(timeoutMs);
    }

    bool send(const QByteArray& bytes)
    {
        if (socket_->write(bytes) != bytes.size())
            return false;
        while (socket_->bytesToWrite() > 0) {
            if (!socket_->waitForBytesWritten(1000))
                return false;
        }
        return true;
    }

    // The next response, its body as long as its Content-Length says (none for a HEAD request);
    // nullopt when the connection closed or nothing whole came within the time.
    std::optional<RawResponse> readResponse(int timeoutMs = 1500, bool head = false)
    {
        QElapsedTimer clock;
        clock.start();
        qsizetype end = -1;
        while ((end = buffer_.indexOf("\r\n\r\n")) < 0) {
            if (!fill(timeoutMs - static_cast<int>(clock.elapsed())))
                return std::nullopt;
        }
        RawResponse response;
        const QList<QByteArray> lines = buffer_.first(end).split('\n');
        response.statusLine = lines.front().trimmed();
        const QList<QByteArray> words = response.statusLine.split(' ');
        response.status = words.size() > 1 ? words[1].toInt() : 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                response.headers.add(lines[i].first(colon).trimmed(), lines[i].sliced(colon + 1).trimmed());
        }
        buffer_.remove(0, end + 4);
        const qsizetype length = head ? 0 : response.headers.value("Content-Length").value_or("0").toLongLong();
        while (buffer_.size() < length) {
            if (!fill(timeoutMs - static_cast<int>(clock.elapsed())))
                return std::nullopt;
        }
        response.body = buffer_.first(length);
        buffer_.remove(0, length);
        return response;
    }

    // Whether the server closed the connection within the time (what it still sends is dropped).
    bool waitClosed(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (socket_->state() == QAbstractSocket::UnconnectedState)
                return true;
            if (socket_->waitForReadyRead(std::max(1, timeoutMs - static_cast<int>(clock.elapsed()))))
                buffer_.append(socket_->readAll());
            else if (socket_->state() != QAbstractSocket::ConnectedState
                || socket_->error() == QAbstractSocket::RemoteHostClosedError)
                return true;
        }
        return socket_->state() == QAbstractSocket::UnconnectedState;
    }

    QSslSocket& socket() { return *socket_; }
    const QByteArray& unread() const { return buffer_; }

private:
    bool fill(int timeoutMs)
    {
        if (socket_->bytesAvailable() == 0 && (timeoutMs <= 0 || !socket_->waitForReadyRead(timeoutMs)))
            return false;
        buffer_.append(socket_->readAll());
        return true;
    }

    std::unique_ptr<QSslSocket> socket_;
    QByteArray buffer_;
};

inline QByteArray getRequest(const QByteArray& target, const QByteArray& extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "\r\n";
}

// One request on a fresh connection.
inline std::optional<RawResponse> fetch(quint16 port, const QByteArray& request, bool head = false)
{
    RawClient client;
    if (!client.connect(port) || !client.send(request))
        return std::nullopt;
    return client.readResponse(1500, head);
}
