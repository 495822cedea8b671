#pragma once

// The field page's server (`quor serve`): the page's files and the routes of its HTTP contract
// over the program's state holders, on the Qt event loop of the thread that makes it (one request
// at a time, so the holders and the connection need no lock).
//
//   GET  /, /p/{project}, /l/{project}/{leak}, /pair/{code}   the page (index.html), no token needed
//   GET  /static/{*file}                                       its script, style and icon
//   POST /api/pair                   a pairing code for a token; attempts limited per address
//   GET  /api/texts?lang=            the page's texts (keys "field..."), no token needed
//   GET  /api/session                the device, its role, the language
//   GET  /api/projects, /api/projects/{p}/leaks?q=&status=, /api/projects/{p}/leaks/{l}
//   POST /api/projects/{p}/leaks/{l}/repair    a repair (JSON)
//   POST /api/projects/{p}/leaks/{l}/photos    a repair photo (JPEG, PNG, WebP)
//   GET  /media/{p}/{l}/{photo1|photo2|memo1|memo2|r1|r2|r3}?size=thumb|full
//
// Every other /api route and /media need `Authorization: Bearer <token>` of a paired device (401
// {"error":"unpaired"} without); writes also the device's `X-Quor-Csrf` (403 {"error":"csrf"}).
// What the headers decide is decided before a body is read. The texts follow the phone's
// Accept-Language where the catalogue has it. Before each answer the state holders are brought up
// to what the database holds, as another program (the window) may write it meanwhile.

#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "http/http_server.h"
#include "models/field_device.h"
#include "serve/attempt_limit.h"
#include "serve/media_answers.h"

class AppLocalizations;
class ServerWatch;
struct AppStates;

struct FieldServerOptions {
    HttpServerOptions http {};
    // Pairing attempts one address may make in a minute; more are answered 429.
    int pairingAttemptsPerMinute = 10;
};

class FieldServer : public QObject {
    Q_OBJECT

public:
    // The largest body of a JSON write (a repair, a pairing).
    static constexpr qsizetype kMaxJsonBytes = qsizetype { 64 } * 1024;

    // `states` outlives the server; they are loaded at start() unless they were.
    explicit FieldServer(AppStates& states, FieldServerOptions options = {}, QObject* parent = nullptr);
    ~FieldServer() override;

    // Loads the state holders and listens; on failure says why in `error`.
    bool start(QString* error = nullptr);
    void stop();
    HttpServer& http() { return *http_; }
    quint16 port() const { return http_->port(); }

    // The answer to a request that has its headers and, unless a gate refuses it, its body, as
    // the running server gives it: routed, gated, handled. For a caller without a connection (the
    // fuzzer); 404 and 405 as the server's own.
    HttpResponse answer(HttpRequest request);

private:
    struct Caller {
        FieldDevice device;
        bool csrfMatches = false;
    };

    void addRoutes();
    // The paired device of the request's bearer token; none for none or a revoked one.
    std::optional<Caller> callerOf(const HttpRequest& request);
    // The refusal of a request that needs a device (and, for a write, its csrf and, with
    // `repairs`, a repair device); none when it may go on. `found` is given the device.
    std::optional<HttpResponse> refuseCaller(
        const HttpRequest& request, bool write, bool repairs, std::optional<Caller>* found = nullptr);
    // Brings the state holders up to what the database holds now.
    void refresh();
    // On a team's server: the project's media as every workstation has them, in this one's folder.
    void mirrorProject(const std::string& projectId, bool force);
    const AppLocalizations& languageOf(const HttpRequest& request) const;
    void logWrite(const HttpRequest& request, const HttpResponse& response) const;

    HttpResponse pair(const HttpRequest& request);
    HttpResponse texts(const HttpRequest& request);
    HttpResponse session(const HttpRequest& request);
    HttpResponse projects(const HttpRequest& request);
    HttpResponse leaks(const HttpRequest& request);
    HttpResponse leak(const HttpRequest& request);
    HttpResponse repair(const HttpRequest& request);
    HttpResponse photo(const HttpRequest& request);
    HttpResponse media(const HttpRequest& request);

    AppStates& states_;
    FieldServerOptions options_;
    std::unique_ptr<HttpServer> http_;
    ServerWatch* watch_ = nullptr;
    AttemptLimit pairingAttempts_;
    MediaAnswers mediaAnswers_;
    // The names of the devices whose tokens were seen, by the token's hash, for the write log.
    std::unordered_map<std::string, std::string> deviceNames_;
    // Counts the reloads of the state holders; the media of a project are mirrored once each.
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, std::uint64_t> mirrored_;
};
