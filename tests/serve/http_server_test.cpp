/*
 * Drives an HTTP server through real loopback sockets and compares status, headers, body and
 * connection state with what is expected. A test fills HttpServerOptions and gives ServerThread a
 * callback that adds the routes; once the server has started, its port is read back. Requests are
 * raw bytes, sent through fetch when one answer is enough or through a RawClient when the
 * connection itself matters. Handlers and the write logger run on the server's thread and leave
 * their traces in a Seen object. That object is declared before the server using it, because the
 * lambdas hold a reference to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "http/static_files.h"
#include "serve_support.h"

using namespace std::chrono_literals;

namespace {

// One call of the write logger, copied out of the request and response so the test can read it
// after both are gone.
struct Logged {
    QByteArray method;
    QString path;
    QHostAddress peer;
    int status = 0;
    // Size of the request body as the logger saw it, so a body refused from its Content-Length
    // alone counts 0 and not the announced length.
    qsizetype bodySize = 0;
};

// What the handlers saw, written on the server's thread and read on the test's.
struct Seen {
    // Guards writes only; the two atomics below are read without it.
    std::mutex mutex;
    std::vector<Logged> writes;
    // Runs of the /echo handler. A count of 0 proves that a refused body never reached it, which
    // the status alone would not show.
    std::atomic<int> echoCalls { 0 };
    // Set by /waits and not reset, so it can signal only the first such request of a Seen.
    std::atomic<bool> waiting { false };

    // Takes the log and leaves an empty one in a single step under the lock, so no entry is lost
    // or returned twice; a second call gives only what was logged since.
    std::vector<Logged> takeWrites()
    {
        std::lock_guard lock(mutex);
        return std::exchange(writes, {});
    }
};

// Largest body /echo accepts, in bytes. Other figures in the tests depend on it: two chunks of 512
// bytes reach it exactly, and a Content-Length of 2000 has to exceed it.
constexpr qsizetype kEchoLimit = 1024;

// The routes every server of these tests has.
void addTestRoutes(HttpServer& server, Seen& seen)
{
    Router& router = server.router();
    router.add("GET", "/hello", [](const HttpRequest&) { return HttpResponse::text(200, "hello"); });
    // Joins the two captured segments with a comma, so a test sees how the path was split and that
    // ids stay text: /l/012/3 gives "012,3" with its leading zero.
    router.add("GET", "/l/{project}/{leak}", [](const HttpRequest& request) {
        return HttpResponse::text(200, request.params.id("project") + "," + request.params.id("leak"));
    });
    // The last argument is the body limit of this route alone. Routes added without one are
    // expected to refuse even a single byte.
    router.add(
        "POST", "/echo",
        [&seen](const HttpRequest& request) {
            ++seen.echoCalls;
            return HttpResponse::bytes(200, request.body, "application/octet-stream");
        },
        kEchoLimit);
    router.add("GET", "/query",
        [](const HttpRequest& request) { return HttpResponse::text(200, request.queryValue("q").value_or("<none>")); });
    // Without an X-Probe header the answer still ends in the separating space; the IPv6 test
    // matches on that.
    router.add("GET", "/peer", [](const HttpRequest& request) {
        return HttpResponse::text(
            200, request.peer.toString() + " " + QString::fromUtf8(request.headers.value("X-Probe").value_or("")));
    });
    // The return type has to be written out: a lambda that only throws would be deduced to return
    // void. The client must see a plain 500, without the text "broken".
    router.add("GET", "/throws", [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("broken"); });
    // Sets its own Cache-Control, to show that the default no-store does not overwrite a handler's
    // choice.
    router.add("GET", "/cached", [](const HttpRequest&) {
        HttpResponse response = HttpResponse::text(200, "x");
        response.headers.set("Cache-Control", "max-age=60");
        return response;
    });
    // Waits in an event loop of its own, as a command waiting for its worker does.
    router.add("GET", "/waits", [&seen](const HttpRequest&) {
        // Set before the loop starts, so a test that sees it knows the handler is already running
        // and can send its second request.
        seen.waiting = true;
        QEventLoop loop;
        // The waiting test measures against these 150 ms; its lower bound of 100 ms must stay
        // below them.
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
        return HttpResponse::text(200, "waited");
    });
    // 32 MB is far more than socket buffers usually take at once, so the server is still writing
    // when the client drops the connection.
    router.add("GET", "/big", [](const HttpRequest&) {
        return HttpResponse::bytes(200, QByteArray(qsizetype { 32 } * 1024 * 1024, 'b'), "application/octet-stream");
    });
    StaticFiles().addRoutes(router);
    // Runs on the server's thread, hence the same mutex as in takeWrites. The tests expect a call
    // for POST, PUT and DELETE, refused ones included, and none for GET.
    server.setWriteLogger([&seen](const HttpRequest& request, const HttpResponse& response) {
        std::lock_guard lock(seen.mutex);
        seen.writes.push_back({ request.method, request.path(), request.peer, response.status, request.body.size() });
    });
    server.setDiagnosticLogger([](const QString&) {});
}

HttpServerOptions testOptions()
{
    HttpServerOptions options;
    // Port 0 lets the system pick a free port, so tests can run side by side without clashing. The
    // port actually taken comes from ServerThread::port().
    options.listen = QStringLiteral("127.0.0.1:0");
    return options;
}

// Gives each of its tests a fresh server with the default limits. Tests that need other limits
// build their own ServerThread under another suite name, so they don't start this one for nothing.
class Serve : public ::testing::Test {
protected:
    void startWith(HttpServerOptions options)
    {
        server_.emplace(std::move(options), [this](HttpServer& server) { addTestRoutes(server, seen_); });
        // A failed assertion returns only from this helper. As it is called from SetUp, gtest then
        // skips the test body, and no test asks a server that did not start for its port.
        ASSERT_TRUE(server_->started()) << server_->error().toStdString();
    }
    void SetUp() override { startWith(testOptions()); }
    quint16 port() const { return server_->port(); }

    // Must stay above server_: members are destroyed in reverse order, so the server goes first,
    // while the references held by its handlers are still good.
    Seen seen_;
    std::optional<ServerThread> server_;
};

// Builds a POST whose Content-Length is counted from the body: "ping" gives 4. Tests that need a
// wrong or missing length write their bytes by hand. What is passed as extra must be whole header
// lines, each ending in \r\n, or the blank line before the body is lost.
QByteArray postRequest(const QByteArray& target, const QByteArray& body, const QByteArray& extra = {})
{
    return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n" + extra + "\r\n" + body;
}

// Uses the steady clock, which does not jump when the system time is set, and drops fractions of a
// millisecond.
qint64 millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST_F(Serve, AnswersOverHttpWithSecurityHeaders)
{
    struct Case {
        QByteArray request;
        int status;
        QByteArray body;
        QByteArray allow;
    };
    // Ids are passed on as text, so "3a" and "012" are good, while an encoded slash inside one
    // gives 404. A path that exists under another method gives 405 with the methods it has; a GET
    // route also lists HEAD. In a query, + becomes a space and %21 an exclamation mark, while %zz
    // is not hexadecimal and gives 400.
    const Case cases[] = {
        { getRequest("/hello"), 200, "hello", {} },
        { getRequest("/l/12/345"), 200, "12,345", {} },
        { getRequest("/l/12/3a"), 200, "12,3a", {} },
        { getRequest("/l/012/3"), 200, "012,3", {} },
        { getRequest("/l/12/..%2f3"), 404, "404 Not Found", {} },
        { getRequest("/l/12"), 404, "404 Not Found", {} },
        { getRequest("/nowhere"), 404, "404 Not Found", {} },
        { postRequest("/hello", ""), 405, "405 Method Not Allowed", "GET, HEAD" },
        { "DELETE /echo HTTP/1.1\r\nHost: localhost\r\n\r\n", 405, "405 Method Not Allowed", "POST" },
        { getRequest("/query?q=two+words%21"), 200, "two words!", {} },
        { getRequest("/query?q=%zz"), 400, "400 Bad Request", {} },
        { getRequest("/l/%00/1"), 400, "400 Bad Request", {} },
        { getRequest("/throws"), 500, "500 Internal Server Error", {} },
        { postRequest("/echo", "ping"), 200, "ping", {} },
        { getRequest("/peer", "X-Probe: yes\r\n"), 200, "127.0.0.1 yes", {} },
    };
    for (const Case& c : cases) {
        // Only the request line goes into the trace, which is enough to name the failing case.
        SCOPED_TRACE(c.request.left(c.request.indexOf('\r')).toStdString());
        const std::optional<RawResponse> response = fetch(port(), c.request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        // An absent Allow header reads as empty here, so the same comparison covers the cases that
        // must not send one.
        EXPECT_EQ(response->headers.value("Allow").value_or(""), c.allow);
        // Walks the server's own list, so a header added there is checked on every answer below,
        // the error answers included.
        for (const HttpHeader& field : securityHeaders().all())
            EXPECT_EQ(response->headers.value(field.name), field.value) << field.name.toStdString();
        EXPECT_EQ(response->headers.value("Cache-Control"), QByteArray("no-store"));
    }
    // The loop above compares the server with its own list and would still pass if the policy were
    // loosened. These checks pin down what the policy has to say.
    const QByteArray policy = securityHeaders().value("Content-Security-Policy").value_or("");
    EXPECT_TRUE(policy.contains("script-src 'self'"));
    EXPECT_FALSE(policy.contains("unsafe-inline"));
    EXPECT_TRUE(policy.contains("frame-ancestors 'none'"));
    // A handler's own cache rule is kept; HEAD gets the headers of GET.
    EXPECT_EQ(fetch(port(), getRequest("/cached"))->headers.value("Cache-Control"), QByteArray("max-age=60"));
    // HEAD announces the 5 bytes of "hello" but carries none of them, so it needs the extra
    // argument to be read without waiting for a body.
    const std::optional<RawResponse> head = fetch(port(), "HEAD /hello HTTP/1.1\r\nHost: localhost\r\n\r\n", true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers.value("Content-Length"), QByteArray("5"));
}

TEST_F(Serve, KeepsTheConnectionOpenAcrossRequests)
{
    // The answer comes on the handler's second call, after the request is whole; an answer on the
    // first would make the library close the connection each time.
    RawClient client;
    ASSERT_TRUE(client.connect(port()));
    ASSERT_TRUE(client.send(getRequest("/hello")));
    std::optional<RawResponse> first = client.readResponse();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // HTTP/1.1 connections persist unless one side says close, so an absent header is fine. The
    // value is lowered first because the token may come in any case.
    EXPECT_NE(first->headers.value("Connection").value_or("").toLower(), "close");
    ASSERT_TRUE(client.send(postRequest("/echo", "body on the same connection")));
    std::optional<RawResponse> second = client.readResponse();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "body on the same connection");
    // Two requests written at once are both answered, in order.
    ASSERT_TRUE(client.send(getRequest("/l/1/2") + getRequest("/hello")));
    EXPECT_EQ(client.readResponse()->body, "1,2");
    EXPECT_EQ(client.readResponse()->body, "hello");
    // A 404 without a body does not cost the connection either.
    ASSERT_TRUE(client.send(getRequest("/nowhere")));
    EXPECT_EQ(client.readResponse()->status, 404);
    ASSERT_TRUE(client.send(getRequest("/hello")));
    EXPECT_EQ(client.readResponse()->status, 200);
    // Six requests went through, and the server still counts the one connection: none of them was
    // answered over a new one.
    EXPECT_EQ(server_->connectionCount(), 1);
}

TEST_F(Serve, RefusesALargeBodyFromItsContentLengthBeforeReadingIt)
{
    RawClient client;
    ASSERT_TRUE(client.connect(port()));
    // Only the headers: the answer must come before any of the announced 10 MB is sent.
    ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10485760\r\n\r\n"));
    const std::optional<RawResponse> response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 413);
    EXPECT_EQ(response->body, "413 Content Too Large");
    EXPECT_EQ(response->headers.value("X-Content-Type-Options"), QByteArray("nosniff"));
    // The connection has to end here: if the client went on to send its body, those bytes would
    // otherwise be read as the next request.
    EXPECT_TRUE(client.waitClosed(1000));
    EXPECT_EQ(seen_.echoCalls.load(), 0);

    // With Expect: 100-continue the client is not even invited to send it.
    RawClient polite;
    ASSERT_TRUE(polite.connect(port()));
    // 2000 bytes are over the limit of 1024, so the first answer must be the final 413 and not a
    // 100 Continue.
    ASSERT_TRUE(polite.send("POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2000\r\n"
                            "Expect: 100-continue\r\n\r\n"));
    const std::optional<RawResponse> refused = polite.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);

    // At the limit it is read and handled.
    const std::optional<RawResponse> fits = fetch(port(), postRequest("/echo", QByteArray(kEchoLimit, 'x')));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
    EXPECT_EQ(fits->body.size(), kEchoLimit);
    EXPECT_EQ(seen_.echoCalls.load(), 1);
    // A GET route takes no body at all.
    EXPECT_EQ(fetch(port(), getRequest("/hello", "Content-Length: 1\r\n") + "x")->status, 413);

    const std::vector<Logged> writes = seen_.takeWrites();
    // The three POSTs to /echo: two refused and one served. The refused GET is not a writing
    // request and leaves no entry.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].status, 413);
    EXPECT_EQ(writes[0].bodySize, 0);
    EXPECT_EQ(writes[2].status, 200);
    EXPECT_EQ(writes[2].bodySize, kEchoLimit);
}

TEST_F(Serve, ClosesAChunkedBodyOnceItPassesTheLimit)
{
    RawClient client;
    ASSERT_TRUE(client.connect(port()));
    ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Chunk sizes are hexadecimal: 200 is 512 bytes. Two chunks make exactly 1024, the third
    // brings the sum to 1536.
    const QByteArray chunk = "200\r\n" + QByteArray(0x200, 'c') + "\r\n";
    ASSERT_TRUE(client.send(chunk + chunk)); // 1024 bytes: at the limit
    // No closing zero chunk has been sent, so a server within its limit has to go on waiting.
    EXPECT_FALSE(client.waitClosed(100));
    // The result is not checked, because the server may close the connection while this is being
    // written.
    client.send(chunk); // past it
    EXPECT_TRUE(client.waitClosed(1000));
    // The client gets no answer at all, only the close. The refusal shows in the log, which has
    // the 413.
    EXPECT_EQ(client.unread(), QByteArray());
    EXPECT_EQ(seen_.echoCalls.load(), 0);
    const std::vector<Logged> writes = seen_.takeWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].status, 413);

    // A chunked body within the limit is served.
    RawClient fits;
    ASSERT_TRUE(fits.connect(port()));
    // The chunk framing must be gone from what the handler gets: 5 and 6 bytes become the 11 of
    // "hello world", and the zero chunk ends the body.
    ASSERT_TRUE(fits.send("POST /echo HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
    const std::optional<RawResponse> response = fits.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "hello world");
}

TEST_F(Serve, RefusesHeaderFieldsOverTheLimit)
{
    // Just over 16 KB: this server's 431 with its headers. Far over: the library's own answer.
    const QByteArray over = "X-Big: " + QByteArray(qsizetype { 17 } * 1024, 'h') + "\r\n";
    // The one field is over 17408 bytes long, against a limit of 16384.
    const std::optional<RawResponse> response = fetch(port(), getRequest("/hello", over));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 431);
    // This header tells the server's own 431 from the library's, for which only the status is
    // checked below.
    EXPECT_EQ(response->headers.value("X-Content-Type-Options"), QByteArray("nosniff"));
    const std::optional<RawResponse> far
        = fetch(port(), getRequest("/hello", "X-Big: " + QByteArray(qsizetype { 200 } * 1024, 'h') + "\r\n"));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->status, 431);
    // Many small fields count together.
    QByteArray many;
    // A line is 52 bytes plus the digits of its number, so 400 of them come to 21890 bytes. None
    // is large alone; only their sum passes 16384.
    for (int i = 0; i < 400; ++i)
        many += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(40, 'v') + "\r\n";
    EXPECT_EQ(fetch(port(), getRequest("/hello", many))->status, 431);
    // Up to the limit is fine.
    EXPECT_EQ(
        fetch(port(), getRequest("/hello", "X-Big: " + QByteArray(qsizetype { 15 } * 1024, 'h') + "\r\n"))->status,
        200);
}

TEST(ServeLimits, AnswersMalformedRequestsAndGoesOnServing)
{
    Seen seen;
    HttpServerOptions options = testOptions();
    // Shorter than the 1000 ms allowed for reading and closing below, so a request whose end the
    // server goes on waiting for is still cut within its case.
    options.requestDeadline = 300ms;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started());
    // What each gets, as measured: this server's own refusals keep the connection where the body's
    // end is not in doubt; the library's close it, and some requests it drops without a word.
    struct Case {
        QByteArray request;
        int status; // 0: no answer
        bool keepsConnection;
    };
    // Requests with two different lengths, or with a length and chunked encoding together, leave
    // it open where the body ends; keeping such a connection could turn body bytes into a request.
    // The cases that keep it have no body, so the next request clearly starts after the blank
    // line. The TLS bytes are given with their length of 15 because they contain zeros, at which a
    // plain string would stop.
    const Case cases[] = {
        { "GARBAGE\r\n\r\n", 0, false },
        { "GET\r\n\r\n", 0, false },
        { "GET /hello\r\n\r\n", 400, false },
        { "GET /hello HTTP/9.9\r\nHost: localhost\r\n\r\n", 505, false },
        { "GET /hello HTTP/1.1\r\nHost: localhost\r\nBroken header line\r\n\r\n", 400, false },
        { "POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: abc\r\n\r\n", 400, false },
        { "POST /echo HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", 400,
            false },
        { "GET /hello HTTP/1.1\r\n\r\n", 400, true }, // no Host
        { "GET /hello HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, true },
        { "GET /hel lo HTTP/1.1\r\nHost: localhost\r\n\r\n", 400, true },
        { "GET /he\x01llo HTTP/1.1\r\nHost: localhost\r\n\r\n", 400, true },
        { "GET /caf\xc3\xa9 HTTP/1.1\r\nHost: localhost\r\n\r\n", 400, true },
        { "GET http://elsewhere/hello HTTP/1.1\r\nHost: localhost\r\n\r\n", 400, true },
        { "POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400,
            false },
        { "POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
          "5\r\nhello\r\n0\r\n\r\n",
            400, false },
        { "GET /hello HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\n\r\n", 501, false },
        // TLS to the plain port.
        { QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(c.request.indexOf('\n')).toStdString());
        RawClient client;
        ASSERT_TRUE(client.connect(server.port()));
        ASSERT_TRUE(client.send(c.request));
        const std::optional<RawResponse> response = client.readResponse(1000);
        EXPECT_EQ(response ? response->status : 0, c.status);
        if (c.keepsConnection) {
            // A good request on the same connection shows that the bad one was consumed to its end
            // and left nothing behind in the parser.
            ASSERT_TRUE(client.send(getRequest("/hello")));
            const std::optional<RawResponse> next = client.readResponse();
            ASSERT_TRUE(next);
            EXPECT_EQ(next->status, 200);
        } else {
            EXPECT_TRUE(client.waitClosed(1000));
        }
        // Asked over a new connection after every case, so the failure is pinned to the request
        // that harmed the server.
        const std::optional<RawResponse> next = fetch(server.port(), getRequest("/hello"));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 200);
    }
    // Covers the bad POSTs: neither the broken chunk nor the conflicting lengths may hand /echo a
    // partial body.
    EXPECT_EQ(seen.echoCalls.load(), 0);
}

TEST_F(Serve, ServesTheFieldPageFilesAndNothingBesideThem)
{
    struct Case {
        QByteArray target;
        int status;
        QByteArray type;
    };
    // A well-formed name that does not exist gives 404. A path that is not a plain file name gives
    // 400: empty, starting with a dot, or holding slashes, backslashes or dot segments, whether
    // written out, encoded or encoded twice. The files answer only under /static/, so /app.js is
    // 404.
    const Case cases[] = {
        { "/", 200, "text/html; charset=utf-8" },
        { "/static/index.html", 200, "text/html; charset=utf-8" },
        { "/static/app.js", 200, "text/javascript; charset=utf-8" },
        { "/static/app.css", 200, "text/css; charset=utf-8" },
        { "/static/missing.js", 404, "text/plain; charset=utf-8" },
        { "/static/", 400, "text/plain; charset=utf-8" },
        { "/static/../http_server.cpp", 400, "text/plain; charset=utf-8" },
        { "/static/%2e%2e/field/app.js", 400, "text/plain; charset=utf-8" },
        { "/static/%2E%2E%2Fapp.js", 400, "text/plain; charset=utf-8" },
        { "/static/..%5capp.js", 400, "text/plain; charset=utf-8" },
        { "/static/a%5c..%5capp.js", 400, "text/plain; charset=utf-8" },
        { "/static/%252e%252e/app.js", 400, "text/plain; charset=utf-8" },
        { "/static/./app.js", 400, "text/plain; charset=utf-8" },
        { "/static//app.js", 400, "text/plain; charset=utf-8" },
        { "/static/.hidden", 400, "text/plain; charset=utf-8" },
        { "/static/%2fetc%2fpasswd", 400, "text/plain; charset=utf-8" },
        { "/static/..", 400, "text/plain; charset=utf-8" },
        { "/app.js", 404, "text/plain; charset=utf-8" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const std::optional<RawResponse> response = fetch(port(), getRequest(c.target));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        // Compared in full, charset included: with nosniff a browser goes by this type and does
        // not guess from the content.
        EXPECT_EQ(response->headers.value("Content-Type"), c.type);
        EXPECT_EQ(response->headers.value("X-Content-Type-Options"), QByteArray("nosniff"));
    }
    // The embedded resource is the reference, so the served script is compared byte for byte.
    QFile script(QStringLiteral(":/field/app.js"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const std::optional<RawResponse> page = fetch(port(), getRequest("/static/app.js"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, script.readAll());
    // The page loads its script from a file, which the policy allows, and has none inline.
    const std::optional<RawResponse> index = fetch(port(), getRequest("/"));
    EXPECT_TRUE(index->body.contains("<script src=\"/static/app.js\""));
    EXPECT_FALSE(index->body.contains("<script>"));
    // A phone that has the file gets an empty 304 for it.
    const QByteArray etag = page->headers.value("ETag").value_or("");
    // Without a tag the next request would carry an empty If-None-Match and prove nothing.
    ASSERT_FALSE(etag.isEmpty());
    const std::optional<RawResponse> again
        = fetch(port(), getRequest("/static/app.js", "If-None-Match: " + etag + "\r\n"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(again->body, QByteArray());
}

TEST_F(Serve, LogsEveryWritingRequestWithItsPeer)
{
    ASSERT_EQ(fetch(port(), postRequest("/echo", "abc"))->status, 200);
    ASSERT_EQ(fetch(port(), getRequest("/hello"))->status, 200);
    ASSERT_EQ(fetch(port(), postRequest("/hello", "x"))->status, 405);
    ASSERT_EQ(fetch(port(), "DELETE /l/1/2 HTTP/1.1\r\nHost: localhost\r\n\r\n")->status, 405);
    ASSERT_EQ(fetch(port(), "PUT /nowhere HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n")->status, 404);
    // Read right after the last answer, so the test relies on the logger having run by the time
    // the client has that answer. Five requests give four entries: the GET is left out, the
    // refused ones are kept.
    const std::vector<Logged> writes = seen_.takeWrites();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].method, "POST");
    EXPECT_EQ(writes[0].path, "/echo");
    // An IPv4 address, as the server listens on 127.0.0.1.
    EXPECT_EQ(writes[0].peer, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(writes[0].status, 200);
    EXPECT_EQ(writes[0].bodySize, 3);
    EXPECT_EQ(writes[1].status, 405);
    EXPECT_EQ(writes[2].method, "DELETE");
    EXPECT_EQ(writes[2].path, "/l/1/2");
    EXPECT_EQ(writes[3].method, "PUT");
    EXPECT_EQ(writes[3].status, 404);
}

TEST_F(Serve, AHandlerWaitingInAnEventLoopDoesNotLetOthersIn)
{
    // While a handler waits in its own event loop, requests that come meanwhile are not answered
    // from inside it but after it.
    RawClient slow;
    ASSERT_TRUE(slow.connect(port()));
    ASSERT_TRUE(slow.send(getRequest("/waits")));
    // Gives the handler about a second to get going. Without this wait /hello could arrive before
    // /waits and be answered at once, and the time measured below would mean nothing.
    for (int i = 0; i < 1000 && !seen_.waiting; ++i)
        QThread::msleep(1);
    ASSERT_TRUE(seen_.waiting);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<RawResponse> quick = fetch(port(), getRequest("/hello"));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->status, 200);
    // An answer from inside the handler's loop would take a few milliseconds. The bound is below
    // the 150 ms of the handler because part of them may pass before the clock starts.
    EXPECT_GE(millisecondsSince(start), 100);
    // Each client has its own connection, so this answer can be read last although it was sent
    // first.
    const std::optional<RawResponse> waited = slow.readResponse();
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->body, "waited");
}

TEST(ServeLimits, CutsARequestThatTricklesPastTheDeadline)
{
    Seen seen;
    HttpServerOptions options = testOptions();
    options.requestDeadline = 400ms;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started());

    // A byte every 50 ms never leaves the connection silent for its idle timeout.
    const QByteArray headers = getRequest("/hello");
    // Two slow clients at once: this one never finishes its headers, the other has sent them and
    // never finishes its body. The deadline must cover both phases.
    RawClient header;
    ASSERT_TRUE(header.connect(server.port()));
    RawClient body;
    ASSERT_TRUE(body.connect(server.port()));
    ASSERT_TRUE(body.send("POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000\r\n\r\n"));
    // Taken after both connections are open, so a cut at 400 ms can look slightly earlier here;
    // hence the lower bound of 350.
    const auto start = std::chrono::steady_clock::now();
    bool headerClosed = false;
    bool bodyClosed = false;
    qint64 headerCut = 0;
    qint64 bodyCut = 0;
    // A round lasts about 50 ms while both are open and 25 ms once one is closed. Forty rounds
    // reach well past the deadline, yet the loop ends even if the server never cuts.
    for (int i = 0; i < 40 && !(headerClosed && bodyClosed); ++i) {
        if (!headerClosed) {
            // The modulus leaves out the last four bytes, the line end and blank line that would
            // complete the headers, however long the loop runs.
            header.socket().write(headers.mid(i % (headers.size() - 4), 1));
            // Pushes the byte out now; left in the socket's buffer, it would not count as traffic.
            header.socket().flush();
            if (header.waitClosed(25)) {
                headerClosed = true;
                headerCut = millisecondsSince(start);
            }
        }
        if (!bodyClosed) {
            // At most 40 of the announced 1000 bytes are sent, so the body cannot become complete.
            body.socket().write("b");
            body.socket().flush();
            if (body.waitClosed(25)) {
                bodyClosed = true;
                bodyCut = millisecondsSince(start);
            }
        }
    }
    EXPECT_TRUE(headerClosed);
    EXPECT_TRUE(bodyClosed);
    EXPECT_GE(headerCut, 350);
    EXPECT_LT(headerCut, 1500);
    EXPECT_GE(bodyCut, 350);
    EXPECT_LT(bodyCut, 1500);
    EXPECT_EQ(seen.echoCalls.load(), 0);
    // The connections must also be gone from the server's count, or they would go on using up
    // places.
    EXPECT_EQ(server.connectionCount(), 0);
    // The server goes on.
    EXPECT_EQ(fetch(server.port(), getRequest("/hello"))->status, 200);
}

TEST(ServeLimits, ADeadlineCountsFromTheEndOfTheLastRequest)
{
    Seen seen;
    HttpServerOptions options = testOptions();
    options.requestDeadline = 400ms;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started());
    RawClient client;
    ASSERT_TRUE(client.connect(server.port()));
    const auto start = std::chrono::steady_clock::now();
    // Three pauses of 250 ms add up to 750, past the deadline of 400, though no single pause
    // reaches it. Counted from the connect, the deadline would cut the third request, sent at
    // about 500 ms.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            QThread::msleep(250);
        ASSERT_TRUE(client.send(getRequest("/hello")));
        const std::optional<RawResponse> response = client.readResponse();
        ASSERT_TRUE(response) << "request " << i;
        EXPECT_EQ(response->status, 200);
    }
    // Makes sure the test really went past the deadline; otherwise the answers above would prove
    // nothing.
    EXPECT_GT(millisecondsSince(start), 700);
    // Left silent, the connection is closed at its deadline.
    EXPECT_TRUE(client.waitClosed(1000));
}

TEST(ServeLimits, ClosesASilentConnectionAfterTheIdleTimeout)
{
    Seen seen;
    HttpServerOptions options = testOptions();
    options.idleTimeout = 1s;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started());
    RawClient client;
    ASSERT_TRUE(client.connect(server.port()));
    // Part of a request line and then silence, so the server has neither a request to answer nor
    // further bytes to wait on.
    ASSERT_TRUE(client.send("GET /hel"));
    const auto start = std::chrono::steady_clock::now();
    // The window from 700 to 1900 ms leaves a coarse timer room on both sides of the 1 s time-out.
    EXPECT_TRUE(client.waitClosed(1900));
    EXPECT_GE(millisecondsSince(start), 700);
}

TEST(ServeLimits, ServesNoMoreConnectionsThanTheLimitAtOnce)
{
    Seen seen;
    HttpServerOptions options = testOptions();
    options.connectionLimit = 2;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started());
    RawClient first;
    RawClient second;
    ASSERT_TRUE(first.connect(server.port()));
    ASSERT_TRUE(second.connect(server.port()));
    // Begun but not ended, so both clients hold their places without getting an answer.
    ASSERT_TRUE(first.send("GET /hello HTTP/1.1\r\n"));
    ASSERT_TRUE(second.send("GET /hello HTTP/1.1\r\n"));
    // A connect can succeed in the system's queue before the server has accepted it, so the test
    // waits until the server itself counts both.
    for (int i = 0; i < 50 && server.connectionCount() < 2; ++i)
        QThread::msleep(10);
    ASSERT_EQ(server.connectionCount(), 2);

    RawClient third;
    // Either outcome is allowed: the system may complete the connect although the server does not
    // take the connection. What matters is that no answer comes while both places are held.
    const bool connected = third.connect(server.port());
    if (connected) {
        third.send(getRequest("/hello"));
        EXPECT_FALSE(third.readResponse(300)) << "a third connection was served";
    }
    EXPECT_EQ(server.connectionCount(), 2);

    // Once one of them is done, there is room again.
    ASSERT_TRUE(first.send("Host: localhost\r\nConnection: close\r\n\r\n"));
    ASSERT_EQ(first.readResponse()->status, 200);
    EXPECT_TRUE(first.waitClosed(1000));
    // If the third connection is still waiting, its request was sent long ago and must be answered
    // now that a place is free. Otherwise a new connection must be served.
    if (connected && third.socket().state() == QAbstractSocket::ConnectedState) {
        const std::optional<RawResponse> late = third.readResponse(1000);
        ASSERT_TRUE(late);
        EXPECT_EQ(late->status, 200);
    } else {
        EXPECT_EQ(fetch(server.port(), getRequest("/hello"))->status, 200);
    }
}

TEST(ServeTls, RoundTripWithASelfSignedCertificate)
{
    // Declared before the server, so the certificate and key stay on disk until the server is
    // gone; the folder is deleted with this object.
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert });
    // Also false when the program could not be started at all.
    ASSERT_TRUE(openssl.waitForFinished(10000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    Seen seen;
    HttpServerOptions options = testOptions();
    options.certificateFile = cert;
    options.keyFile = key;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started()) << server.error().toStdString();

    // A self-signed certificate is its own issuer, so the client trusts it by having it in its
    // list of authorities.
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(cert);
    // fromPath returns an empty list for a file it cannot read, which would otherwise show up only
    // as a failed handshake.
    ASSERT_EQ(ca.size(), 1);
    RawClient client;
    ASSERT_TRUE(client.connect(server.port(), ca)) << client.socket().errorString().toStdString();
    ASSERT_TRUE(client.send(getRequest("/hello")));
    const std::optional<RawResponse> response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello");
    EXPECT_EQ(response->headers.value("X-Content-Type-Options"), QByteArray("nosniff"));
    ASSERT_TRUE(client.send(postRequest("/echo", "over tls")));
    EXPECT_EQ(client.readResponse()->body, "over tls");
    EXPECT_GE(client.socket().sessionProtocol(), QSsl::TlsV1_2);

    // Plain HTTP to the TLS port gets no answer of the application.
    const std::optional<RawResponse> plain = fetch(server.port(), getRequest("/hello"));
    // No answer is fine and so is an error; only a 200 would mean that the application was reached
    // without encryption.
    EXPECT_TRUE(!plain || plain->status != 200);
    // A missing key file is an error, not a plain server.
    HttpServerOptions broken = testOptions();
    broken.certificateFile = cert;
    broken.keyFile = dir.filePath("absent.pem");
    ServerThread refused(broken, [&](HttpServer& s) { addTestRoutes(s, seen); });
    EXPECT_FALSE(refused.started());
    // The message has to name the file, so whoever set the option can see which one is wrong.
    EXPECT_TRUE(refused.error().contains("absent.pem"));
}

TEST(ServeTls, AClientLeavingMidAnswerDoesNotTakeTheServerDown)
{
    // The server writes into a connection whose client is gone: without care that is a SIGPIPE,
    // which ends the program.
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
        { "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
            "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert });
    ASSERT_TRUE(openssl.waitForFinished(10000));
    ASSERT_EQ(openssl.exitCode(), 0);
    Seen seen;
    HttpServerOptions tlsOptions = testOptions();
    tlsOptions.certificateFile = cert;
    tlsOptions.keyFile = key;
    ServerThread tls(tlsOptions, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(tls.started());
    ServerThread plain(testOptions(), [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(plain.started());
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(cert);
    for (ServerThread* server : { &plain, &tls }) {
        // An empty list makes the client connect without TLS, so one loop body serves both
        // servers.
        const QList<QSslCertificate> trust = server == &tls ? ca : QList<QSslCertificate>();
        {
            RawClient leaving;
            ASSERT_TRUE(leaving.connect(server->port(), trust));
            ASSERT_TRUE(leaving.send(getRequest("/big")));
            // Waits for the first bytes, so the server is in the middle of its 32 MB when the
            // client leaves. The result is not needed: after 200 ms the client leaves anyway.
            leaving.socket().waitForReadyRead(200);
            // Drops the connection at once, without reading the rest, so the server's further
            // writes run into a closed peer.
            leaving.socket().abort();
        }
        // Leaves the server time to run into the broken connection before it is asked again.
        QThread::msleep(50);
        // The server lives in this process, so a SIGPIPE would end the whole test binary. Getting
        // this far and being served is the proof.
        RawClient next;
        ASSERT_TRUE(next.connect(server->port(), trust));
        ASSERT_TRUE(next.send(getRequest("/hello")));
        const std::optional<RawResponse> response = next.readResponse();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
    }
}

TEST(ServeStart, ListenAddressesAndFailures)
{
    struct Case {
        const char* listen;
        bool valid;
        const char* address;
        quint16 port;
    };
    // Accepted are an IPv4 address with a port, or an IPv6 address in brackets with one.
    // "::1:8765" is refused without brackets because it reads as an IPv6 address by itself. Host
    // names are not looked up, the port takes digits only, so "+80" fails, and 65536 is one more
    // than 16 bits hold.
    const Case cases[] = {
        { "127.0.0.1:8765", true, "127.0.0.1", 8765 },
        { "0.0.0.0:80", true, "0.0.0.0", 80 },
        { "[::1]:0", true, "::1", 0 },
        { "[::]:8765", true, "::", 8765 },
        { "127.0.0.1", false, "", 0 },
        { "127.0.0.1:", false, "", 0 },
        { "127.0.0.1:65536", false, "", 0 },
        { "127.0.0.1:-1", false, "", 0 },
        { "127.0.0.1:+80", false, "", 0 },
        { "::1:8765", false, "", 0 },
        { "[127.0.0.1]:8765", false, "", 0 },
        { "localhost:8765", false, "", 0 },
        { ":8765", false, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen);
        const auto parsed = parseListenAddress(QString::fromLatin1(c.listen));
        // Must stop the case on a mismatch, since the lines below compare the parsed value.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            EXPECT_EQ(parsed->first, QHostAddress(QString::fromLatin1(c.address)));
            EXPECT_EQ(parsed->second, c.port);
        }
    }

    Seen seen;
    ServerThread first(testOptions(), [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(first.started());
    // Port 0 was asked for; the server must report the port it really got.
    EXPECT_NE(first.port(), 0);
    HttpServerOptions taken = testOptions();
    // Asks for the port that the first server still holds, so listening has to fail and give a
    // reason.
    taken.listen = QStringLiteral("127.0.0.1:%1").arg(first.port());
    ServerThread second(taken, [&](HttpServer& s) { addTestRoutes(s, seen); });
    EXPECT_FALSE(second.started());
    EXPECT_FALSE(second.error().isEmpty());
    // IPv6, where the machine has a loopback address for it.
    QTcpServer probe;
    // Tries the IPv6 loopback address on a free port and lets go of it again. A machine without
    // that address skips this part and does not fail.
    if (probe.listen(QHostAddress::LocalHostIPv6)) {
        probe.close();
        HttpServerOptions v6 = testOptions();
        v6.listen = QStringLiteral("[::1]:0");
        ServerThread six(v6, [&](HttpServer& s) { addTestRoutes(s, seen); });
        ASSERT_TRUE(six.started()) << six.error().toStdString();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHostIPv6, six.port());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(getRequest("/peer", "Connection: close\r\n"));
        QByteArray answer;
        // Connection: close makes the server end the connection after its answer, which ends this
        // loop; a second without data ends it too.
        while (socket.waitForReadyRead(1000))
            answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
        // After the blank line come the peer's address and the space, with nothing behind it
        // because no X-Probe was sent.
        EXPECT_TRUE(answer.endsWith("\r\n\r\n::1 ")) << answer.toStdString();
    }
    HttpServerOptions nonsense = testOptions();
    nonsense.listen = QStringLiteral("here");
    ServerThread third(nonsense, [&](HttpServer& s) { addTestRoutes(s, seen); });
    EXPECT_FALSE(third.started());
    EXPECT_TRUE(third.error().contains("here"));
}

// Connections left open without a request (a crowd of them, on purpose or not) give up their
// places while every place is taken, so a phone's request behind them is served within seconds,
// not after the idle time-out of each round of them.
TEST(ServeLimits, SilentConnectionsMakeRoomWhenEveryPlaceIsTaken)
{
    Seen seen;
    HttpServerOptions options = testOptions();
    options.connectionLimit = 3;
    // The time a silent connection keeps its place while all are taken, instead of the longer idle
    // time-out.
    options.idleWhenFull = 200ms;
    ServerThread server(options, [&](HttpServer& s) { addTestRoutes(s, seen); });
    ASSERT_TRUE(server.started());
    std::vector<std::unique_ptr<RawClient>> silent;
    // Nine connections for three places make three rounds, about 600 ms at 200 ms each. The bound
    // of 2500 ms below leaves room for coarse timers.
    for (int i = 0; i < 9; ++i) {
        // Kept until the end of the test, so the clients do not close these connections themselves
        // and any place that comes free was freed by the server.
        silent.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(silent.back()->connect(server.port()));
    }
    // One that has begun its request keeps its place.
    RawClient busy;
    ASSERT_TRUE(busy.connect(server.port()));
    // Once accepted, this one is not silent and holds one of the three places, so the rest have to
    // share the other two.
    ASSERT_TRUE(busy.send("GET /hello HTTP/1.1\r\n"));
    const auto start = std::chrono::steady_clock::now();
    RawClient phone;
    ASSERT_TRUE(phone.connect(server.port()));
    ASSERT_TRUE(phone.send(getRequest("/hello")));
    // Waits longer than the 2500 ms allowed below, so an answer that comes slightly late is
    // reported as slow and not as missing.
    const std::optional<RawResponse> served = phone.readResponse(3000);
    ASSERT_TRUE(served) << "not served behind the silent connections";
    EXPECT_EQ(served->status, 200);
    EXPECT_LT(millisecondsSince(start), 2500);
}
