/*
 * Runs the field server inside the test process and talks to it over real sockets, then checks
 * both the HTTP answers and the rows and files left behind. Served builds the data, pairs two
 * devices straight in the database and starts the server; its get, post and repair build request
 * bytes and hand them to ask. The server lives on the test thread's event loop, so a request has
 * to be made from a second thread while this one processes events. A device's token opens reads,
 * and a write also needs its csrf and the repair role. The last test starts the built program as a
 * separate process instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <csignal>

#include <QProcess>
#include <QRegularExpression>

#include "../serve/serve_support.h"
#include "commands/field_devices.h"
#include "data/table.h"
#include "fixtures.h"
#include "run_quor.h"
#include "serve/attempt_limit.h"
#include "serve/field_server.h"
#include "state/app_states.h"
#include "temp_data_dir.h"

namespace {

// The buffer writes into `bytes` through its pointer, so the returned array holds the whole
// encoded file. The single fill colour keeps it small even at 2000 x 1500.
QByteArray jpegOf(int width, int height, QColor color = QColor(200, 90, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Asks the reader for the size instead of decoding the picture. Bytes that are no readable picture
// give an invalid QSize, which equals none of the sizes expected here.
QSize pictureSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// Parsing is told not to throw: a body that is not JSON becomes a discarded value.
Json jsonOf(const RawResponse& response)
{
    return Json::parse(response.body.toStdString(), nullptr, false);
}

// What a paired client has to remember: `token` goes into the Authorization header, `csrf` into
// X-Quor-Csrf on a POST. `name` is what the repair history records as the author of a change.
struct Device {
    QByteArray token;
    QByteArray csrf;
    std::string name;
};

// Project P1 with leak L1 (a photo of 2000 x 1500 and a memo on disk) and L2, whose tag and
// location are markup; a repair phone and a view tablet; the server on a free port of 127.0.0.1,
// on this thread's event loop, which spins while a client on a thread of its own asks.
struct Served {
    // Members are built in this order and destroyed in reverse: `states` is built from `dir`, and
    // the server, which is given `states`, goes before both.
    TempDataDir dir;
    AppStates states { dir.data() };
    std::unique_ptr<FieldServer> server;
    Device crew;
    Device tablet;

    // The limit reaches the server's options so that a test can exhaust it quickly. The two
    // devices here are paired through the database and not over HTTP, so they use up none of the
    // attempts.
    explicit Served(int pairingAttemptsPerMinute = 10)
    {
        states.loadAll();
        states.projectState.createProject(makeProject("P1", "Hall 3"));
        auto first = makeLeak("L1", "P1");
        first->voice1_url = "voices/L1_1.wav";
        states.leakState.createLeakNoNotify(first);
        auto second = makeLeak("L2", "P1");
        second->tag = "<script>alert(1)</script>";
        second->location = "<img src=x onerror=alert(2)>";
        // With no photo of its own, L2 lets the tests ask for a picture that does not exist.
        second->image1_url = "";
        states.leakState.createLeakNoNotify(second);
        states.leakState.notify();
        writeMedia("images/L1_1.jpg", jpegOf(2000, 1500));
        // The length is given because the literal contains zero bytes: 4 + 4 + 4 + 4 = 16. Without
        // it the array would end after the fifth byte.
        writeMedia("voices/L1_1.wav", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
        crew = pair("Crew phone", "repair");
        tablet = pair("Office tablet", "view");

        FieldServerOptions options;
        // Port 0 lets the system choose a free port, so parallel runs do not collide; ask reads
        // the chosen one from the server.
        options.http.listen = QStringLiteral("127.0.0.1:0");
        options.pairingAttemptsPerMinute = pairingAttemptsPerMinute;
        server = std::make_unique<FieldServer>(states, options);
        QString error;
        // A fatal ASSERT cannot be used in a constructor, so a failed start is recorded and the
        // requests that follow fail as well.
        if (!server->start(&error))
            ADD_FAILURE() << error.toStdString();
    }

    // Ends in a slash, so relative paths are appended to it directly.
    QString mediaFolder() const { return dir.appFolder() + "/storage/P1/"; }

    // Returns void because ASSERT_TRUE needs it; a failed open leaves this method only, and the
    // caller carries on.
    void writeMedia(const QString& relative, const QByteArray& bytes)
    {
        // Creates the `images` or `voices` folder first, since opening a file for writing does not
        // create its parents.
        QDir().mkpath(QFileInfo(mediaFolder() + relative).absolutePath());
        QFile file(mediaFolder() + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Makes a pairing code without redeeming it, for tests that redeem it over HTTP themselves.
    std::string code(const std::string& name, const std::string& role)
    {
        return FieldDevices::createPairing(dir.db(), name, role, QDateTime::currentSecsSinceEpoch()).code;
    }

    // Creates and redeems a code in one go, giving the same kind of token and csrf that /api/pair
    // hands out.
    Device pair(const std::string& name, const std::string& role)
    {
        const auto paired = FieldDevices::redeemPairing(dir.db(), code(name, role), QDateTime::currentSecsSinceEpoch());
        return { QByteArray::fromStdString(paired.token), QByteArray::fromStdString(paired.csrf), name };
    }

    // The answer to raw request bytes on a fresh connection.
    std::optional<RawResponse> ask(const QByteArray& request)
    {
        // Written by the client thread and read here only after the join, so it needs no lock. It
        // stays empty when connecting, sending or reading fails, which is why callers assert on it
        // first.
        std::optional<RawResponse> response;
        std::atomic<bool> done { false };
        const quint16 port = server->port();
        // The client blocks while it waits. On this thread it would stop the event loop the server
        // needs to answer, and both would hang until the timeout.
        std::thread client([&] {
            RawClient raw;
            if (raw.connect(port) && raw.send(request))
                response = raw.readResponse(10000);
            done = true;
        });
        // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
        // from taking a full core.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Needed even though `done` is set: destroying a thread that is still joinable terminates
        // the program.
        client.join();
        return response;
    }

    // Without a device no Authorization header is sent at all, which is a different case from
    // sending an unknown token.
    std::optional<RawResponse> get(const QByteArray& target, const Device* device = nullptr)
    {
        return ask(getRequest(target, device ? "Authorization: Bearer " + device->token + "\r\n" : QByteArray()));
    }

    // A POST with the device's token and csrf (`csrf` replaces it; "-" sends none).
    std::optional<RawResponse> post(const QByteArray& target, const QByteArray& body, const Device* device,
        const QByteArray& contentType = "application/json", const QByteArray& extra = {}, const QByteArray& csrf = {})
    {
        // Content-Length is taken from the body, so `extra` must not bring its own. Each line in
        // `extra` has to end in \r\n, because further headers are appended right after it.
        QByteArray headers = "POST " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: " + contentType
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra;
        if (device) {
            headers += "Authorization: Bearer " + device->token + "\r\n";
            // An empty `csrf` stands for the device's own, so this helper cannot send an empty
            // header value; "-" leaves the header out.
            const QByteArray sent = csrf.isEmpty() ? device->csrf : csrf;
            if (sent != "-")
                headers += "X-Quor-Csrf: " + sent + "\r\n";
        }
        return ask(headers + "\r\n" + body);
    }

    // The project is fixed to P1, the only one the fixture creates.
    std::optional<RawResponse> repair(const Device& device, const std::string& leak, const Json& body)
    {
        return post(QByteArray::fromStdString("/api/projects/P1/leaks/" + leak + "/repair"),
            QByteArray::fromStdString(body.dump()), &device);
    }

    // The leak's current version mark, which a repair sends back as `state` to show what it was
    // based on. Asked as the crew phone; an empty string means no answer or no such field.
    std::string stateOf(const std::string& leak)
    {
        const auto answer = get(QByteArray::fromStdString("/api/projects/P1/leaks/" + leak), &crew);
        return answer ? jsonOf(*answer).value("state", std::string()) : std::string();
    }
};

// `cost` is text, as typed on the phone, so a malformed amount can be sent too. `clientId`
// identifies one change across resends; a new change needs a new one.
Json change(const std::string& status, const std::string& state, const std::string& clientId,
    const std::string& cost = "", const std::string& note = "")
{
    return { { "status", status }, { "note", note }, { "repairCost", cost }, { "state", state },
        { "clientId", clientId } };
}

} // namespace

// Follows one phone from code to API access. It makes four pairing requests, which stays below the
// fixture's default of ten a minute; adding many more would turn the expected 410 and 400 into
// 429.
TEST(FieldServer, APhonePairsOnceThenItsTokenOpensTheApi)
{
    Served s;
    // The page and its files need no token: it is what shows an unpaired phone how to pair.
    for (const char* page : { "/", "/p/P1", "/l/P1/L1", "/pair/abc", "/static/app.js" }) {
        const auto answer = s.get(page);
        ASSERT_TRUE(answer) << page;
        EXPECT_EQ(answer->status, 200) << page;
    }
    EXPECT_EQ(s.get("/l/P1/L1")->headers.value("Content-Type"), "text/html; charset=utf-8");

    const std::string code = s.code("Anna's phone", "repair");
    const QByteArray body = QByteArray::fromStdString(Json { { "code", code } }.dump());
    // A null device sends neither token nor csrf: pairing is the one POST that has to work before
    // a phone has either.
    const auto paired = s.post("/api/pair", body, nullptr);
    ASSERT_TRUE(paired);
    ASSERT_EQ(paired->status, 200) << paired->body.toStdString();
    const Json pairing = jsonOf(*paired);
    EXPECT_EQ(pairing["device"], "Anna's phone");
    EXPECT_EQ(pairing["role"], "repair");
    const Device anna { QByteArray::fromStdString(pairing["token"]), QByteArray::fromStdString(pairing["csrf"]),
        "Anna's phone" };

    const auto session = s.get("/api/session", &anna);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 200);
    EXPECT_EQ(jsonOf(*session)["device"], "Anna's phone");
    EXPECT_EQ(jsonOf(*session)["role"], "repair");
    const auto projects = s.get("/api/projects", &anna);
    ASSERT_TRUE(projects);
    EXPECT_EQ(jsonOf(*projects)[0]["id"], "P1");
    // The link works once; a code never made gets the same answer.
    EXPECT_EQ(s.post("/api/pair", body, nullptr)->status, 410);
    // Same error for an unknown code as for a used one, so the answer does not tell whether a code
    // ever existed.
    EXPECT_EQ(jsonOf(*s.post("/api/pair", R"({"code":"made-up"})", nullptr))["error"], "expired");
    EXPECT_EQ(s.post("/api/pair", "not json", nullptr)->status, 400);
}

// Covers three callers: no token, a token never issued, and one revoked while the server is
// running.
TEST(FieldServer, WithoutAPairedTokenTheApiAndTheMediaAnswerUnpaired)
{
    Served s;
    const Device stranger { "not-a-token", "x", "" };
    // Revoked in the database after the server started, so the 401 for the tablet shows that the
    // server does not go on accepting a token it knew at start. The returned count must be 1.
    ASSERT_EQ(FieldDevices::revokeDevices(s.dir.db(), "Office tablet", QDateTime::currentSecsSinceEpoch()), 1);
    for (const Device* device : std::initializer_list<const Device*> { nullptr, &stranger, &s.tablet }) {
        for (const char* target : { "/api/session", "/api/projects", "/api/projects/P1/leaks",
                 "/api/projects/P1/leaks/L1", "/media/P1/L1/photo1?size=thumb", "/media/P1/L1/memo1" }) {
            SCOPED_TRACE(std::string(target) + (device ? " as " + device->token.toStdString() : ""));
            const auto answer = s.get(target, device);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 401);
            EXPECT_EQ(jsonOf(*answer)["error"], "unpaired");
        }
        // repair needs a device, so the round without one writes as the stranger.
        const auto write = s.repair(device ? *device : stranger, "L1", change("repaired", "open", "c1"));
        EXPECT_EQ(write->status, 401);
    }
    EXPECT_TRUE(s.dir.stored<LeakRepair>().empty());
    // The texts are the program's own: the pairing help is shown in the phone's language.
    const auto texts = s.get("/api/texts?lang=de");
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->status, 200);
    const Json catalogue = jsonOf(*texts);
    EXPECT_EQ(catalogue.value("fieldPairTitle", std::string()), "Dieses Telefon koppeln");
    // rfind with position 0 can match only at the start, so this is a prefix test: the catalogue
    // given out without a token holds nothing but keys beginning with "field".
    for (const auto& entry : catalogue.items())
        EXPECT_EQ(entry.key().rfind("field", 0), 0u) << entry.key();
}

// All refusals are 403, so the error text is what tells a wrong csrf from a role that may not
// write.
TEST(FieldServer, AWriteNeedsTheCsrfOfARepairDeviceBeforeItsBodyIsRead)
{
    Served s;
    const Json body = change("repaired", "open", "c1");
    struct Case {
        const char* what;
        const Device* device;
        QByteArray csrf;
        const char* error;
    } cases[] = {
        { "no csrf", &s.crew, "-", "csrf" },
        { "another device's csrf", &s.crew, s.tablet.csrf, "csrf" },
        { "a view device", &s.tablet, {}, "view_only" },
    };
    // The view device's case has an empty csrf, so post sends its own valid one and only its role
    // can be the reason for the refusal.
    for (const Case& c : cases) {
        const auto answer = s.post("/api/projects/P1/leaks/L1/repair", QByteArray::fromStdString(body.dump()), c.device,
            "application/json", {}, c.csrf);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, 403) << c.what;
        EXPECT_EQ(jsonOf(*answer)["error"], c.error) << c.what;
    }
    // A view device announcing a photo gets its answer from the headers: no byte of the body sent.
    RawClient client;
    std::optional<RawResponse> early;
    std::atomic<bool> done { false };
    const quint16 port = s.server->port();
    // Announces 1000000 bytes and sends none. A server that waited for the body would not answer,
    // and `early` would stay empty.
    const QByteArray headers = "POST /api/projects/P1/leaks/L1/photos HTTP/1.1\r\nHost: localhost\r\n"
                               "Content-Type: image/jpeg\r\nContent-Length: 1000000\r\nAuthorization: Bearer "
        + s.tablet.token + "\r\nX-Quor-Csrf: " + s.tablet.csrf + "\r\n\r\n";
    std::thread phone([&] {
        if (client.connect(port) && client.send(headers))
            early = client.readResponse(5000);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    phone.join();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 403);
    EXPECT_EQ(jsonOf(*early)["error"], "view_only");
    EXPECT_TRUE(s.dir.stored<LeakRepair>().empty());
}

// First the limit as a client meets it, then the counting on its own with made-up times, so that
// nothing has to sleep for a minute.
TEST(FieldServer, PairingAttemptsAreLimitedPerAddress)
{
    Served s(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.post("/api/pair", R"({"code":"guess"})", nullptr)->status, 410) << i;
    // This code is valid and unused, yet it is refused: the three wrong guesses have used up the
    // address's attempts.
    const auto refused
        = s.post("/api/pair", QByteArray::fromStdString(Json { { "code", s.code("Late", "view") } }.dump()), nullptr);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(jsonOf(*refused)["error"], "too_many");
    EXPECT_GE(refused->headers.value("Retry-After").value_or("0").toInt(), 1);
    // Tokens already given keep working.
    EXPECT_EQ(s.get("/api/projects", &s.crew)->status, 200);

    using Clock = AttemptLimit::Clock;
    // Two attempts in any 60 seconds for each key.
    AttemptLimit limit(2, std::chrono::seconds(60));
    const Clock::time_point t0 = Clock::now();
    EXPECT_TRUE(limit.allow("a", t0));
    EXPECT_TRUE(limit.allow("a", t0 + std::chrono::seconds(10)));
    // The attempts at 0 and 10 seconds fill the window. This refused one must not count itself: if
    // it did, 10 and 20 would still fill the window at 60 and the attempt there would fail.
    EXPECT_FALSE(limit.allow("a", t0 + std::chrono::seconds(20)));
    EXPECT_TRUE(limit.allow("b", t0 + std::chrono::seconds(20))); // another address
    // The oldest attempt, at 0, leaves the window at 60, so from 20 there are 40 seconds to wait.
    EXPECT_EQ(limit.wait("a", t0 + std::chrono::seconds(20)), std::chrono::seconds(40));
    // An attempt exactly 60 seconds old no longer counts.
    EXPECT_TRUE(limit.allow("a", t0 + std::chrono::seconds(60))); // the first left the window
    // Now the attempts at 10 and 60 fill the window again.
    EXPECT_FALSE(limit.allow("a", t0 + std::chrono::seconds(61)));
}

TEST(FieldServer, ALeakIsJsonWhoseMarkupIsDataAndWhoseMediaAreIds)
{
    Served s;
    const auto answer = s.get("/api/projects/P1/leaks/L2", &s.crew);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->headers.value("Content-Type"), "application/json");
    EXPECT_EQ(answer->headers.value("X-Content-Type-Options"), "nosniff");
    // Together with nosniff this keeps markup in a leak's fields from running as script, while the
    // JSON itself carries the text unchanged.
    EXPECT_TRUE(answer->headers.value("Content-Security-Policy").value_or("").contains("script-src 'self'"));
    const Json leak = jsonOf(*answer);
    EXPECT_EQ(leak["tag"], "<script>alert(1)</script>");
    EXPECT_EQ(leak["location"], "<img src=x onerror=alert(2)>");
    EXPECT_EQ(leak["repairPhotos"], Json::array());

    const Json first = jsonOf(*s.get("/api/projects/P1/leaks/L1", &s.crew));
    // The links name the project, the leak and a slot such as photo1; the stored file name
    // images/L1_1.jpg does not appear.
    EXPECT_EQ(first["photos"][0]["thumb"], "/media/P1/L1/photo1?size=thumb");
    EXPECT_EQ(first["memos"][0]["url"], "/media/P1/L1/memo1");
    // Only L2 has "alert" in its tag and location, so the search must leave L1 out.
    const auto list = s.get("/api/projects/P1/leaks?q=alert", &s.crew);
    ASSERT_EQ(jsonOf(*list).size(), 1u);
    EXPECT_EQ(jsonOf(*list)[0]["id"], "L2");
    EXPECT_EQ(s.get("/api/projects/P9/leaks", &s.crew)->status, 404);
    EXPECT_EQ(s.get("/api/projects/P1/leaks/L9", &s.crew)->status, 404);
    // The phone's language decides the texts of the figures.
    const auto german = s.ask(getRequest("/api/projects/P1/leaks/L1",
        "Authorization: Bearer " + s.crew.token + "\r\nAccept-Language: fr-FR, de;q=0.8, en;q=0.5\r\n"));
    // French comes first in the header but is not what is answered; German at 0.8 wins over
    // English at 0.5.
    EXPECT_EQ(jsonOf(*german)["statusText"], "Offen");

    // A photo fits the size asked for; a memo keeps its bytes and says what it is.
    const auto thumb = s.get("/media/P1/L1/photo1?size=thumb", &s.crew);
    ASSERT_EQ(thumb->status, 200);
    EXPECT_EQ(thumb->headers.value("Content-Type"), "image/jpeg");
    // The 2000 x 1500 original is scaled by 0.16 to 320 x 240; the full size scales by 0.8 to 1600
    // x 1200. Both keep the 4:3 shape.
    EXPECT_EQ(pictureSize(thumb->body), QSize(320, 240));
    EXPECT_EQ(pictureSize(s.get("/media/P1/L1/photo1?size=full", &s.crew)->body), QSize(1600, 1200));
    const QByteArray etag = thumb->headers.value("ETag").value_or("");
    // Sending the ETag back must give 304, so a phone need not load an unchanged picture twice.
    EXPECT_EQ(s.ask(getRequest("/media/P1/L1/photo1?size=thumb",
                        "Authorization: Bearer " + s.crew.token + "\r\nIf-None-Match: " + etag + "\r\n"))
                  ->status,
        304);
    const auto memo = s.get("/media/P1/L1/memo1", &s.crew);
    EXPECT_EQ(memo->headers.value("Content-Type"), "audio/wav");
    EXPECT_TRUE(memo->body.startsWith("RIFF"));
    // An unknown size is a bad request (400), while a photo the leak does not have is not found
    // (404).
    EXPECT_EQ(s.get("/media/P1/L1/photo1?size=huge", &s.crew)->status, 400);
    EXPECT_EQ(s.get("/media/P1/L2/photo1", &s.crew)->status, 404);
}

// The client id makes a resend harmless, and the state guards against overwriting. The steps build
// on each other: the later ones need the repair stored by the first.
TEST(FieldServer, ARepairLandsOnceUnderThePhonesNameAndNeverOverAnotherChange)
{
    Served s;
    // The server logs to this process's standard output, so it can be captured. The capture also
    // holds the line of the GET made by stateOf, hence the search for a substring.
    testing::internal::CaptureStdout();
    const auto stored = s.repair(s.crew, "L1", change("repaired", s.stateOf("L1"), "c-1", "12.50", "new seal"));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, 200) << stored->body.toStdString();
    EXPECT_EQ(jsonOf(*stored)["status"], "repaired");
    EXPECT_NE(
        log.find("POST /api/projects/P1/leaks/L1/repair -> 200, device Crew phone, from 127.0.0.1"), std::string::npos)
        << log;
    // Read straight from the table, so the check does not depend on the server's own answer.
    const auto repair = Table<LeakRepair>(s.dir.db()).getById("L1");
    ASSERT_TRUE(repair);
    EXPECT_EQ(repair->status, "repaired");
    EXPECT_EQ(repair->note, "new seal");

    // The answer was lost and the phone sends the same change again: applied once.
    const auto again = s.repair(s.crew, "L1", change("repaired", "open", "c-1", "12.50", "new seal"));
    // The state sent is by now out of date, yet the answer is 200 and not 409: a known client id
    // counts before the state is compared.
    EXPECT_EQ(again->status, 200);
    auto history = Table<RepairEvent>(s.dir.db()).getAll();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->changed_by, "Crew phone");

    // Made on the version before that change: refused with the leak as it is now.
    const auto late = s.repair(s.crew, "L1", change("deferred", "open", "c-2"));
    ASSERT_TRUE(late);
    // A new client id with the same old state is a real conflict. The answer carries the current
    // leak, so the phone can show it without asking again.
    EXPECT_EQ(late->status, 409);
    EXPECT_EQ(jsonOf(*late)["error"], "conflict");
    EXPECT_EQ(jsonOf(*late)["leak"]["status"], "repaired");
    // Sent with the current state, so only the malformed cost can be the reason for the 422; the
    // message is filed under the field it belongs to.
    const auto invalid = s.repair(s.crew, "L1", change("deferred", s.stateOf("L1"), "c-3", "12,5,0"));
    EXPECT_EQ(invalid->status, 422);
    EXPECT_FALSE(jsonOf(*invalid)["messages"]["repairCost"].get<std::string>().empty());
    EXPECT_EQ(s.post("/api/projects/P1/leaks/L1/repair", "{\"status\":", &s.crew)->status, 400);
    // None of the resent, late, invalid or broken requests added a history entry or changed the
    // status.
    EXPECT_EQ(Table<RepairEvent>(s.dir.db()).getAll().size(), 1u);
    EXPECT_EQ(Table<LeakRepair>(s.dir.db()).getById("L1")->status, "repaired");
}

// Uploads go to L1 until it is full, so the order matters: the ids r1 to r3 and the final 409
// depend on how many were accepted before.
TEST(FieldServer, RepairPhotosAreCheckedStoredBesideTheMediaAndServedAsTheirIds)
{
    Served s;
    const QByteArray photo = jpegOf(1200, 900, QColor(10, 120, 200));
    const QByteArray target = "/api/projects/P1/leaks/L1/photos";
    const auto first = s.post(target, photo, &s.crew, "image/jpeg", "X-Quor-Client-Id: up-1\r\n");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 201) << first->body.toStdString();
    EXPECT_EQ(jsonOf(*first)["id"], "r1");
    EXPECT_EQ(jsonOf(*first)["thumb"], "/media/P1/L1/r1?size=thumb");
    // Sent again (the answer was lost): the same photo, stored once.
    const auto again = s.post(target, photo, &s.crew, "image/jpeg", "X-Quor-Client-Id: up-1\r\n");
    // 200 instead of 201 tells that nothing new was created.
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(jsonOf(*again)["id"], "r1");

    struct Refusal {
        const char* what;
        QByteArray body;
        QByteArray type;
        int status;
    } refusals[] = {
        { "a text", "hello", "text/plain", 415 },
        { "no picture though it says so", "\x89PNG\r\n\x1a\nnot really", "image/png", 415 },
        { "a picture of another kind", photo, "image/gif", 415 },
    };
    // The second case starts with a genuine PNG signature followed by text, so the first bytes
    // alone must not be enough. The third is a real JPEG announced as GIF.
    for (const Refusal& r : refusals) {
        const auto answer = s.post(target, r.body, &s.crew, r.type);
        ASSERT_TRUE(answer) << r.what;
        EXPECT_EQ(answer->status, r.status) << r.what;
    }
    // Too large by its Content-Length: refused before the body, which is never sent.
    const auto large = s.ask("POST " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: image/jpeg\r\n"
        + "Content-Length: " + QByteArray::number(15 * 1024 * 1024 + 1) + "\r\nAuthorization: Bearer " + s.crew.token
        + "\r\nX-Quor-Csrf: " + s.crew.csrf + "\r\n\r\n");
    // The announced length is 15728641, one byte over 15 MiB.
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);

    // A parameter after the media type is accepted. Without a client id each upload is a new
    // photo, so the same bytes become r2 and r3.
    EXPECT_EQ(s.post(target, photo, &s.crew, "image/jpeg; charset=binary")->status, 201);
    EXPECT_EQ(s.post(target, photo, &s.crew, "image/jpeg")->status, 201);
    const auto fourth = s.post(target, photo, &s.crew, "image/jpeg");
    // A leak takes three repair photos; the refused uploads and the resend used up no place.
    EXPECT_EQ(fourth->status, 409);
    EXPECT_EQ(jsonOf(*fourth)["error"], "full");

    const auto rows = s.dir.stored<FieldPhoto>();
    ASSERT_EQ(rows.size(), 3u);
    // The client id becomes the row's id, which is how a resend is recognised, while the public id
    // r1 appears in the file name.
    EXPECT_EQ(rows[0]->id, "up-1");
    EXPECT_EQ(rows[0]->path, "repairs/L1_r1.jpg");
    // The row refers to the device by the hash of its token, not by the token itself.
    EXPECT_EQ(rows[0]->device_id, FieldDevices::hashOf(s.crew.token.toStdString()));
    EXPECT_TRUE(QFileInfo::exists(s.mediaFolder() + "repairs/L1_r3.jpg"));
    if (s.dir.onServer()) {
        // Where the other workstations read the team's media.
        EXPECT_EQ(s.dir.database()
                      .query("SELECT count(*) AS n FROM quor_media WHERE project_id = 'P1' AND path LIKE 'repairs/%'")
                      .at(0)["n"],
            3);
    }
    const Json leak = jsonOf(*s.get("/api/projects/P1/leaks/L1", &s.crew));
    ASSERT_EQ(leak["repairPhotos"].size(), 3u);
    EXPECT_EQ(leak["repairPhotos"][2]["id"], "r3");
    const auto thumb = s.get("/media/P1/L1/r2?size=thumb", &s.crew);
    ASSERT_EQ(thumb->status, 200);
    EXPECT_EQ(pictureSize(thumb->body), QSize(320, 240));
    // r1 exists but belongs to L1, so asking for it through another leak finds nothing.
    EXPECT_EQ(s.get("/media/P1/L2/r1", &s.crew)->status, 404);
}

TEST(FieldServer, NoTargetReachesAFileBesideTheMedia)
{
    Served s;
    // A leak whose stored url leads out of its folder is served nothing.
    s.states.leakState.findLeakByID("L2")->image1_url = "../../quor.db";
    // The same escape is tried with plain and percent-encoded dots and slashes, in the project,
    // leak, media and static parts, plus a trailing zero byte.
    const char* const targets[] = {
        "/media/P1/L1/..%2f..%2fquor.db",
        "/media/P1/L1/../../quor.db",
        "/media/P1/..%2f..%2f/photo1",
        "/media/..%2f..%2fquor.db/L1/photo1",
        "/media/P1/L2/photo1",
        "/media/P1/L1/photo1%00",
        "/static/../quor.db",
        "/static/..%2fquor.db",
        "/static/%2e%2e/%2e%2e/quor.db",
        "/l/P1/..%2f..%2fquor.db",
    };
    for (const char* target : targets) {
        const auto answer = s.get(target, &s.crew);
        ASSERT_TRUE(answer) << target;
        EXPECT_TRUE(answer->status == 404 || answer->status == 400) << target << ": " << answer->status;
        // Every SQLite database file begins with this text, so finding it would mean the database
        // itself was served.
        EXPECT_FALSE(answer->body.contains("SQLite format 3")) << target;
    }
}

// The server must not go on answering from what it loaded at start once another connection has
// changed the data.
TEST(FieldServer, AnswersFollowWhatAnotherProgramWrote)
{
    Served s;
    ASSERT_EQ(jsonOf(*s.get("/api/projects/P1/leaks/L2", &s.crew))["status"], "open");
    // The window, beside the server, records a repair on its own connection.
    AppData window(s.dir.documents(), s.dir.server());
    // A second set of states on its own connection to the same data; the server's `states` is not
    // told directly.
    AppStates desk(window);
    desk.loadAll();
    LeakRepair repair;
    repair.id = "L2";
    repair.project_id = "P1";
    repair.status = "deferred";
    repair.note = "needs a shutdown";
    Table<LeakRepair>(window.db()).create(repair);
    // A server tells of the row as the window commits; it may take a moment to arrive.
    Json leak;
    // Up to 50 tries with 40 ms between them, about two seconds plus the requests. Each get also
    // runs the event loop, where a notice of the change can arrive; the sleep alone would not do
    // that.
    for (int i = 0; i < 50; ++i) {
        leak = jsonOf(*s.get("/api/projects/P1/leaks/L2", &s.crew));
        if (leak["status"] == "deferred")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_EQ(leak["status"], "deferred");
    EXPECT_EQ(leak["repairNote"], "needs a shutdown");
    window.db().close();
}

// `quor serve` beside the data, as a user starts and stops it: the address it prints answers, the
// public address it was given is the team's, and SIGTERM ends it cleanly.
TEST(FieldServeVerb, ListensWhereItSaysStoresThePublicAddressAndStopsOnSigterm)
{
    TempDataDir dir;
    const QStringList base { "--data-dir", dir.documents(), "serve" };
    // An address without a host, a scheme other than the web's, a certificate on its own and a
    // stray argument are all usage errors, exit code 2.
    for (const QStringList& bad : { QStringList { "--listen", "8765" }, QStringList { "--public-url", "ftp://x" },
             QStringList { "--tls-cert", "cert.pem" }, QStringList { "extra" } }) {
        const QuorRun refused = quor(base + bad);
        EXPECT_EQ(refused.code, 2) << bad.join(' ').toStdString() << refused.err.toStdString();
    }
    // The refused runs must have stored no address, otherwise the check after the real run would
    // prove less.
    EXPECT_EQ(FieldDevices::publicUrl(dir.db()), "");
    dir.db().close();

    QProcess serve;
    const QStringList args
        = base + QStringList { "--listen", "127.0.0.1:0", "--public-url", "https://quor.plant.example" };
    serve.setProcessEnvironment(quorEnvironment(args));
    serve.start(QUOR_BINARY, args);
    ASSERT_TRUE(serve.waitForStarted(10000));
    QByteArray out;
    const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)");
    QRegularExpressionMatch found;
    // Output can arrive in pieces, so it is collected until both lines are there, for at most 100
    // rounds of 100 ms.
    for (int i = 0;
         i < 100 && !((found = listening.match(QString::fromUtf8(out))).hasMatch() && out.contains("public address"));
         ++i) {
        serve.waitForReadyRead(100);
        out += serve.readAllStandardOutput();
    }
    ASSERT_TRUE(found.hasMatch()) << out.toStdString() << serve.readAllStandardError().toStdString();
    const auto port = static_cast<quint16>(found.captured(1).toUInt());
    // The server is a process of its own here, so this thread can block on the request without an
    // event loop.
    const auto page = fetch(port, getRequest("/"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(fetch(port, getRequest("/api/projects"))->status, 401);
    EXPECT_TRUE(out.contains("https://quor.plant.example")) << out.toStdString();
    EXPECT_EQ(FieldDevices::publicUrl(dir.db()), "https://quor.plant.example");
    dir.db().close();

    ::kill(static_cast<pid_t>(serve.processId()), SIGTERM);
    ASSERT_TRUE(serve.waitForFinished(10000));
    // A process that SIGTERM kills outright is reported as a crash exit, so a normal exit with
    // code 0 shows that the program handled the signal and shut down itself.
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
    EXPECT_TRUE(serve.readAllStandardOutput().contains("stopped"));
}
