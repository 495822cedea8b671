/*
 * Checks, through tables of literal inputs, how a request target is split and decoded, how the
 * resulting segments are matched to a route, and how header names, content lengths and static file
 * names are judged. The router tests run the target parser first, so a match there depends on both
 * steps: the raw path becomes decoded segments, and the segments are what the router compares.
 * Handlers serve here only to fill a route; no test calls one. Each test builds its own objects,
 * so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "http/router.h"
#include "http/static_files.h"
#include "serve_support.h"

namespace {

// The lambda keeps the pointer, not a copy of the text, so the name must outlive the handler. The
// string literals passed here do.
HttpHandler answering(const char* name)
{
    return [name](const HttpRequest&) { return HttpResponse::text(200, QString::fromLatin1(name)); };
}

// A target that fails to parse becomes one marker segment instead of an empty list. The empty list
// is what "/" parses to, so using it here would make a broken target look like the root path.
QStringList segmentsOf(const char* target)
{
    const std::optional<HttpTarget> parts = parseHttpTarget(QByteArrayView(target));
    return parts ? parts->segments : QStringList { QStringLiteral("<unparsable>") };
}

} // namespace

TEST(Router, MatchesMethodAndPathWithDigitIds)
{
    Router router;
    router.add("GET", "/", answering("root"));
    router.add("GET", "/l/{project}/{leak}", answering("leak"));
    router.add("POST", "/l/{project}/{leak}", answering("save"), 4096);
    // Added after the {leak} pattern of the same length, yet "/l/3/new" must still reach it: "new"
    // is not made of digits, so {leak} cannot take it.
    router.add("GET", "/l/{project}/new", answering("new"));
    router.add("DELETE", "/p/{project}", answering("drop"));
    router.add("GET", "/static/{*file}", answering("file"));

    struct Case {
        const char* method;
        const char* target;
        Router::Match::Kind kind;
        const char* route; // the pattern found
        QHash<QString, QString> ids;
        QStringList rest;
        // Expected list of methods, filled only for MethodNotAllowed. HEAD appears wherever GET
        // was added, although no HEAD route is registered.
        const char* allow;
    };
    using K = Router::Match::Kind;
    // The id cases accept 18 digits and refuse a 19-digit value, even one below the signed 64-bit
    // maximum. "/l/1/2/" fails because the final slash adds an empty fourth segment, and "/static"
    // fails because {*file} needs at least one segment to take.
    const Case cases[] = {
        { "GET", "/", K::Found, "/", {}, {}, "" }, { "HEAD", "/", K::Found, "/", {}, {}, "" },
        { "GET", "/l/12/345", K::Found, "/l/{project}/{leak}", { { "project", "12" }, { "leak", "345" } }, {}, "" },
        { "POST", "/l/0/7", K::Found, "/l/{project}/{leak}", { { "project", "0" }, { "leak", "7" } }, {}, "" },
        { "GET", "/l/999999999999999999/1", K::Found, "/l/{project}/{leak}",
            { { "project", "999999999999999999" }, { "leak", "1" } }, {}, "" },
        { "GET", "/l/3/new", K::Found, "/l/{project}/new", { { "project", "3" } }, {}, "" },
        { "GET", "/static/app.js", K::Found, "/static/{*file}", {}, { "app.js" }, "" },
        { "GET", "/static/a/b.css", K::Found, "/static/{*file}", {}, { "a", "b.css" }, "" },
        // Ids are digits only, one spelling each, and fit 64 bits.
        { "GET", "/l/1a/2", K::NotFound, "", {}, {}, "" }, { "GET", "/l/-1/2", K::NotFound, "", {}, {}, "" },
        { "GET", "/l/+1/2", K::NotFound, "", {}, {}, "" }, { "GET", "/l/01/2", K::NotFound, "", {}, {}, "" },
        { "GET", "/l/1.0/2", K::NotFound, "", {}, {}, "" },
        // An escaped digit is the digit (the router sees decoded segments); a look-alike is not.
        { "GET", "/l/%31/2", K::Found, "/l/{project}/{leak}", { { "project", "1" }, { "leak", "2" } }, {}, "" },
        { "GET", "/l/%EF%BC%91/2", K::NotFound, "", {}, {}, "" }, // a full-width digit
        { "GET", "/l/1234567890123456789/2", K::NotFound, "", {}, {}, "" },
        { "GET", "/l//2", K::NotFound, "", {}, {}, "" }, { "GET", "/l/1/2/", K::NotFound, "", {}, {}, "" },
        { "GET", "/l/1", K::NotFound, "", {}, {}, "" }, { "GET", "/l/1/2/3", K::NotFound, "", {}, {}, "" },
        { "GET", "/static", K::NotFound, "", {}, {}, "" }, { "GET", "/L/1/2", K::NotFound, "", {}, {}, "" },
        { "GET", "/nothing", K::NotFound, "", {}, {}, "" },
        // A path some route takes with another method.
        { "PUT", "/l/1/2", K::MethodNotAllowed, "", {}, {}, "GET, HEAD, POST" },
        { "GET", "/p/5", K::MethodNotAllowed, "", {}, {}, "DELETE" },
        { "POST", "/", K::MethodNotAllowed, "", {}, {}, "GET, HEAD" },
        { "get", "/", K::MethodNotAllowed, "", {}, {}, "GET, HEAD" }, // methods are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const Router::Match match = router.match(c.method, segmentsOf(c.target));
        EXPECT_EQ(match.kind, c.kind);
        if (c.kind == K::Found) {
            // Stops the test at a null route, since the next line dereferences it.
            ASSERT_NE(match.route, nullptr);
            EXPECT_EQ(match.route->pattern, QString::fromLatin1(c.route));
            EXPECT_EQ(match.params.ids, c.ids);
            EXPECT_EQ(match.params.rest, c.rest);
        } else {
            EXPECT_EQ(match.route, nullptr);
        }
        EXPECT_EQ(match.allow, QByteArray(c.allow));
    }
    // GET and POST share this pattern but are separate routes, so the 4096 limit must come from
    // the one added for POST.
    EXPECT_EQ(router.match("POST", segmentsOf("/l/1/2")).route->maxBodyBytes, 4096);
    EXPECT_EQ(router.match("GET", segmentsOf("/l/9/8")).params.number("leak"), 8);
}

TEST(Router, RefusesPatternsThatAreNone)
{
    // In turn: an empty pattern, no leading slash, an empty segment, an empty name, an unclosed
    // and an unopened brace, a repeated name, a catch-all that is not last, a placeholder filling
    // only part of a segment, and two misplaced stars.
    const char* const bad[]
        = { "", "l/{a}", "/l//x", "/l/{}", "/l/{a", "/l/a}", "/l/{a}/{a}", "/{*rest}/x", "/x{a}", "/{a*}", "/{**a}" };
    for (const char* pattern : bad) {
        SCOPED_TRACE(pattern);
        // A new router for each pattern means that a throw can't come from a clash with an earlier
        // one.
        Router router;
        EXPECT_THROW(router.add("GET", QString::fromLatin1(pattern), answering("x")), std::invalid_argument);
    }
    Router router;
    router.add("GET", "/a/{id}", answering("x"));
    // A route is identified by method and pattern together: the same pair is refused a second
    // time, while the same pattern under POST is accepted.
    EXPECT_THROW(router.add("GET", "/a/{id}", answering("y")), std::invalid_argument);
    EXPECT_NO_THROW(router.add("POST", "/a/{id}", answering("y")));
}

TEST(HttpTarget, SplitsAndDecodesPathAndQuery)
{
    struct Case {
        const char* target;
        bool valid;
        QStringList segments;
        QList<std::pair<QString, QString>> query;
    };
    // Splitting has to come before decoding. In the long query, "%26" turns into "&" inside the
    // value of c and does not start a new pair. A piece without "=" ("d") gets an empty value,
    // "=e" gets an empty name, and the empty piece in "&&" yields no pair at all. For paths, "/"
    // has no segments, while "/a/" keeps an empty last one.
    const Case cases[] = {
        { "/", true, {}, {} },
        { "/a", true, { "a" }, {} },
        { "/a/", true, { "a", "" }, {} },
        { "//a", true, { "", "a" }, {} },
        { "/a%2Fb/c", true, { "a/b", "c" }, {} }, // an escaped slash stays inside its segment
        { "/%2e%2e/x", true, { "..", "x" }, {} },
        { "/caf%C3%A9", true, { "café" }, {} },
        { "/a+b", true, { "a+b" }, {} }, // '+' is a space only in the query
        { "/x?a=1&b=two+words&c=%26&d&=e&&f=", true, { "x" },
            { { "a", "1" }, { "b", "two words" }, { "c", "&" }, { "d", "" }, { "", "e" }, { "f", "" } } },
        { "/x?", true, { "x" }, {} },
        { "/?q=%E6%B3%84", true, {}, { { "q", "泄" } } },
        { "", false, {}, {} },
        { "*", false, {}, {} },
        { "http://host/a", false, {}, {} },
        { "a/b", false, {}, {} },
        { "/%", false, {}, {} },
        { "/%4", false, {}, {} },
        { "/%zz", false, {}, {} },
        { "/a%00b", false, {}, {} },
        { "/a%0ab", false, {}, {} },
        { "/a%7f", false, {}, {} },
        { "/%C3", false, {}, {} },       // cut UTF-8
        { "/%C0%AE", false, {}, {} },    // an overlong '.'
        { "/%ED%A0%80", false, {}, {} }, // a surrogate
        { "/x?a=%", false, {}, {} },
        { "/x?a=%0d", false, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::optional<HttpTarget> parts = parseHttpTarget(QByteArrayView(c.target));
        // Ends the whole test on a mismatch, so later rows are not run. Segments and query are
        // compared only for targets that parsed.
        ASSERT_EQ(parts.has_value(), c.valid);
        if (parts) {
            EXPECT_EQ(parts->segments, c.segments);
            EXPECT_EQ(parts->query, c.query);
        }
    }
    // The path is rebuilt from decoded segments and not escaped again, so "%20" comes back as a
    // plain space.
    HttpRequest request;
    request.segments = segmentsOf("/a/b%20c");
    EXPECT_EQ(request.path(), QStringLiteral("/a/b c"));
}

TEST(HttpTarget, ContentLengthIsDigitsOnly)
{
    EXPECT_EQ(parseContentLength("0"), 0);
    EXPECT_EQ(parseContentLength("1048576"), 1048576);
    EXPECT_EQ(parseContentLength("999999999999999999"), 999999999999999999LL);
    // Signs, surrounding spaces, hex and exponents are refused, not trimmed or partly read. The
    // last entry, nineteen nines, is above the signed 64-bit maximum of about 9.22e18 and must
    // give no value, not a wrapped one.
    for (const char* bad : { "", "-1", "+1", " 1", "1 ", "0x10", "1e3", "9999999999999999999" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseContentLength(bad).has_value());
    }
}

TEST(HttpHeaders, NamesCompareWithoutCase)
{
    HttpHeaders headers;
    headers.add("Content-Type", "text/plain");
    headers.add("X-One", "1");
    // Adding under another spelling keeps both entries, and a lookup then returns the first, "1".
    headers.add("x-one", "2");
    EXPECT_EQ(headers.value("content-type"), QByteArray("text/plain"));
    EXPECT_EQ(headers.value("X-ONE"), QByteArray("1"));
    // Replaces both earlier entries, whatever their case: three headers shrink to two,
    // Content-Type and a single X-One.
    headers.set("X-One", "3");
    EXPECT_EQ(headers.all().size(), 2);
    EXPECT_EQ(headers.value("x-one"), QByteArray("3"));
    headers.remove("CONTENT-TYPE");
    EXPECT_FALSE(headers.contains("Content-Type"));
}

TEST(StaticFiles, NamesAndTypes)
{
    for (const char* good : { "app.js", "index.html", "a-b_c.min.css", "x", "icon-192.png" }) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(StaticFiles::isSafeName(QString::fromUtf8(good)));
    }
    // The check covers one path segment, so both kinds of slash are refused, as is a leading dot.
    // "a%2e" fails on the percent sign itself; nothing is decoded here.
    for (const char* bad : { "", ".", "..", ".hidden", "a\\b", "a/b", "a b", "a%2e", "caf\xc3\xa9", "a:b", "~x" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(StaticFiles::isSafeName(QString::fromUtf8(bad)));
    }
    EXPECT_EQ(StaticFiles::contentTypeFor("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(StaticFiles::contentTypeFor("app.js"), "text/javascript; charset=utf-8");
    // The extension is compared without case. An unknown extension, or a name with none such as
    // "README", falls back to application/octet-stream.
    EXPECT_EQ(StaticFiles::contentTypeFor("app.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(StaticFiles::contentTypeFor("m.webmanifest"), "application/manifest+json");
    EXPECT_EQ(StaticFiles::contentTypeFor("p.jpeg"), "image/jpeg");
    EXPECT_EQ(StaticFiles::contentTypeFor("a.exe"), "application/octet-stream");
    EXPECT_EQ(StaticFiles::contentTypeFor("README"), "application/octet-stream");
}
