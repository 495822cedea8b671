/*
 * Serves the field page and its JSON API over HTTP, on top of the application's loaded states.
 * Requests reach the handlers through the router, which may first run a route's gate. The data
 * handlers begin with callerOf(), directly or through refuseCaller(): it brings the states up to
 * date with other programs' writes and then identifies the device by its bearer token, so it has
 * to come before any read of the states. generation_ ties the caches together: when it moves,
 * remembered devices and mirrored media no longer count as current.
 */
#include "serve/field_server.h"

#include <algorithm>
#include <utility>

#include <QDateTime>

#include "commands/field_access.h"
#include "commands/field_devices.h"
#include "commands/field_photos.h"
#include "http/static_files.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "state/server_watch.h"
#include "utils/log.h"

namespace {

QByteArray jsonBytes(const Json& value)
{
    // A text that is no UTF-8 (a record written by another program) is sent with its bad bytes
    // replaced rather than failing the answer.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

HttpResponse jsonAnswer(int status, const Json& value)
{
    return HttpResponse::json(status, jsonBytes(value));
}

HttpResponse failure(int status, const char* error)
{
    return jsonAnswer(status, { { "error", error } });
}

// HTTP wants a 401 answer to name the scheme the client should use, hence the extra header.
HttpResponse unpaired()
{
    HttpResponse response = failure(401, "unpaired");
    response.headers.set("WWW-Authenticate", "Bearer");
    return response;
}

std::string idOf(const HttpRequest& request, const char* name)
{
    return request.params.id(QString::fromLatin1(name)).toStdString();
}

// The bearer token of the request; empty without one.
std::string bearerToken(const HttpRequest& request)
{
    const QByteArray value = request.headers.value("Authorization").value_or(QByteArray()).trimmed();
    constexpr QByteArrayView scheme("Bearer ");
    // The size test comes first because first() and sliced() need that many bytes. The scheme
    // matches in any case: "bearer abc" gives "abc", while a bare "Bearer" gives an empty token.
    if (value.size() <= scheme.size() || !value.first(scheme.size()).toLower().startsWith("bearer "))
        return {};
    return value.sliced(scheme.size()).trimmed().toStdString();
}

// A text for one line of the log: control characters (a device's name is the user's) become
// blanks.
std::string oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text.toStdString();
}

// The languages of an Accept-Language header, most wanted first; "*" and weights of 0 are left out.
QList<AppLocale> acceptedLocales(const QByteArray& header)
{
    struct Wanted {
        AppLocale locale;
        double weight;
    };
    std::vector<Wanted> wanted;
    for (const QByteArray& part : header.split(',')) {
        const QList<QByteArray> pieces = part.split(';');
        const QString tag = QString::fromLatin1(pieces.value(0).trimmed());
        if (tag.isEmpty() || tag == QLatin1String("*"))
            continue;
        // A language without a weight counts as 1, and one whose weight cannot be read as 0, which
        // drops it. "de;q=0.5, en, fr;q=0" thus gives en, then de.
        double weight = 1;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QByteArray parameter = pieces[i].trimmed();
            if (parameter.startsWith("q=")) {
                bool ok = false;
                weight = parameter.mid(2).toDouble(&ok);
                if (!ok)
                    weight = 0;
            }
        }
        if (weight > 0)
            wanted.push_back({ AppLocale::parse(tag), weight });
    }
    // The stable sort keeps languages of equal weight in the order the header names them.
    std::stable_sort(
        wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.weight > b.weight; });
    QList<AppLocale> locales;
    for (const Wanted& w : wanted)
        locales << w.locale;
    return locales;
}

// Whether the catalogue has a language the locales name (the first supported one wins).
std::optional<AppLocale> supportedAmong(const QList<AppLocale>& locales)
{
    // The wanted languages form the outer loop, so the client's order decides and not the
    // catalogue's. Only the language code is compared; a region in the wanted locale plays no
    // part.
    for (const AppLocale& locale : locales) {
        for (const AppLocale& supported : supportedLocales()) {
            if (supported.languageCode == canonicalLanguageCode(locale.languageCode))
                return supported;
        }
    }
    return std::nullopt;
}

} // namespace

// The options parameter has been moved from once options_ is set, so the later members read
// options_. That needs options_ to be declared ahead of them in the class.
FieldServer::FieldServer(AppStates& states, FieldServerOptions options, QObject* parent)
    : QObject(parent)
    , states_(states)
    , options_(std::move(options))
    , http_(std::make_unique<HttpServer>(options_.http, this))
    , pairingAttempts_(options_.pairingAttemptsPerMinute, std::chrono::minutes(1))
{
    http_->setWriteLogger(
        [this](const HttpRequest& request, const HttpResponse& response) { logWrite(request, response); });
    http_->setDiagnosticLogger([](const QString& line) { Log::line("serve: " + line); });
    addRoutes();
}

FieldServer::~FieldServer()
{
    stop();
}

bool FieldServer::start(QString* error)
{
    // The holders are loaded once for the server's life; afterwards only when another program
    // wrote the data, or what the server's notifications name.
    if (!states_.loadAll()) {
        if (error)
            *error = QString::fromStdString(states_.loadError());
        return false;
    }
    // Made once: a start() after a stop(), or after a failed listen, goes on with the same watch.
    if (!watch_) {
        watch_ = new ServerWatch(states_, this);
        watch_->start();
    }
    // What another program wrote up to now is in the lists just read.
    try {
        // The answer is dropped: the call is there so that the first refresh() does not take those
        // writes for new ones and load everything again. An exception here does not keep the
        // server from starting.
        states_.data.db().database().changedElsewhere();
    } catch (const std::exception&) {
    }
    return http_->start(error);
}

void FieldServer::stop()
{
    http_->stop();
}

void FieldServer::addRoutes()
{
    Router& router = http_->router();
    // Wraps a member handler so that an exception becomes an answer. A DatabaseError gives 503 and
    // any other standard exception 500; the exception's text goes to the log, and the client gets
    // only the short error word.
    const auto guarded = [this](HttpResponse (FieldServer::*handler)(const HttpRequest&)) {
        return [this, handler](const HttpRequest& request) {
            try {
                return (this->*handler)(request);
            } catch (const DatabaseError& e) {
                Log::line(std::string("serve: the database cannot be reached: ") + e.what());
                return failure(503, "unavailable");
            } catch (const std::exception& e) {
                Log::line(std::string("serve: ") + request.method.toStdString() + " " + request.target.toStdString()
                    + " failed: " + e.what());
                return failure(500, "failed");
            }
        };
    };
    // A write of a repair device, with its csrf, or no body is read.
    const auto gate = [this]() {
        return [this](const HttpRequest& request) -> std::optional<HttpResponse> {
            try {
                // Both flags are set, so the gate asks for a paired device, a matching csrf and
                // the right to repair. It can only refuse or let pass; the handler has to find the
                // caller again for itself.
                return refuseCaller(request, true, true);
            } catch (const DatabaseError&) {
                return failure(503, "unavailable");
            }
        };
    };

    // The page itself: one file, which reads the address it was opened at.
    const StaticFiles files;
    files.addRoutes(router);
    // The lambda holds its own copy of files, because the local one is gone when addRoutes()
    // returns while the routes live on.
    const auto page = [files](const HttpRequest& request) { return files.serve({ "index.html" }, request); };
    for (const char* pattern : { "/p/{project}", "/l/{project}/{leak}", "/pair/{code}" })
        router.add("GET", QString::fromLatin1(pattern), page);

    router.add("POST", "/api/pair", guarded(&FieldServer::pair), kMaxJsonBytes,
        [this](const HttpRequest& request) -> std::optional<HttpResponse> {
            const std::string address = request.peer.toString().toStdString();
            // The attempt is counted before the code is looked at, so a malformed body or a right
            // code uses up a place just as a wrong code does.
            if (pairingAttempts_.allow(address))
                return std::nullopt;
            HttpResponse refused = failure(429, "too_many");
            // Rounded up, so that a client that waits as told is not early: 12.3 s becomes 13,
            // where a plain cast would give 12. wait() reads the clock anew and may already give
            // zero, hence the minimum of 1.
            const auto wait = std::chrono::ceil<std::chrono::seconds>(pairingAttempts_.wait(address));
            refused.headers.set("Retry-After", QByteArray::number(std::max<qint64>(1, wait.count())));
            return refused;
        });
    router.add("GET", "/api/texts", guarded(&FieldServer::texts));
    router.add("GET", "/api/session", guarded(&FieldServer::session));
    router.add("GET", "/api/projects", guarded(&FieldServer::projects));
    router.add("GET", "/api/projects/{project}/leaks", guarded(&FieldServer::leaks));
    router.add("GET", "/api/projects/{project}/leaks/{leak}", guarded(&FieldServer::leak));
    router.add(
        "POST", "/api/projects/{project}/leaks/{leak}/repair", guarded(&FieldServer::repair), kMaxJsonBytes, gate());
    const auto photoGate = gate();
    router.add("POST", "/api/projects/{project}/leaks/{leak}/photos", guarded(&FieldServer::photo),
        FieldPhotos::kMaxBytes, [photoGate](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (auto refused = photoGate(request))
                return refused;
            // Asked after the caller is accepted, so an unpaired device gets 401 whatever type it
            // sends.
            if (!FieldPhotos::acceptedType(request.headers.value("Content-Type").value_or(QByteArray())))
                return failure(415, "unsupported");
            return std::nullopt;
        });
    router.add("GET", "/media/{project}/{leak}/{medium}", guarded(&FieldServer::media));
}

// Takes a request through the routing steps by direct call: target, route, method, body size,
// gate, handler. The first step that fails decides the answer, so an oversized body gives 413
// before the gate is asked.
HttpResponse FieldServer::answer(HttpRequest request)
{
    const std::optional<HttpTarget> target = parseHttpTarget(request.target);
    if (!target)
        return HttpResponse::error(400);
    request.segments = target->segments;
    request.query = target->query;
    const Router::Match match = http_->router().match(request.method, request.segments);
    if (match.kind == Router::Match::Kind::NotFound)
        return HttpResponse::error(404);
    if (match.kind == Router::Match::Kind::MethodNotAllowed) {
        HttpResponse refused = HttpResponse::error(405);
        refused.headers.set("Allow", match.allow);
        return refused;
    }
    request.params = match.params;
    if (request.body.size() > match.route->maxBodyBytes)
        return HttpResponse::error(413);
    if (match.route->gate) {
        // The gate sees an empty body here, as it does when it runs before the body is read. The
        // body is put back only for the handler, so a gate must not depend on it.
        const QByteArray body = std::exchange(request.body, QByteArray());
        if (std::optional<HttpResponse> refused = match.route->gate(request))
            return *refused;
        request.body = body;
    }
    return match.route->handler(request);
}

std::optional<FieldServer::Caller> FieldServer::callerOf(const HttpRequest& request)
{
    // Without a token the answer is known at once, and neither the refresh nor a device lookup is
    // done.
    const std::string token = bearerToken(request);
    if (token.empty())
        return std::nullopt;
    // Every data route asks this first, so here the server catches up with what another program
    // changed; a revocation among it counts before the token does.
    refresh();
    Database& db = states_.data.db().database();
    // Remembered devices hold only while the data stands still. generation_ moves with changes
    // from elsewhere, and totalChanges() shows what this server wrote since the last call; either
    // one empties the cache, so a changed role or a revocation takes effect on the next request.
    if (knownGeneration_ != generation_ || knownChanges_ != db.totalChanges()) {
        knownDevices_.clear();
        knownGeneration_ = generation_;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::string address = request.peer.toString().toStdString();
    const std::string hash = FieldDevices::hashOf(token);
    std::optional<FieldDevice> device;
    // A remembered device needs the same address and a check less than 60 s old: one checked at
    // second 1000 is reused up to 1059 and looked up again at 1060. The key is the token's hash,
    // so the map does not hold the token itself.
    if (const auto known = knownDevices_.find(hash);
        known != knownDevices_.end() && known->second.address == address && now - known->second.checkedAt < 60) {
        device = known->second.device;
    } else {
        device = FieldDevices::deviceOfToken(states_.data.db(), token, now, address);
        // Only devices that were found are remembered; an unknown token is looked up again on each
        // request.
        if (device)
            knownDevices_[hash] = { *device, address, now };
    }
    // Its own note of the visit leaves the others good.
    knownChanges_ = db.totalChanges();
    if (!device)
        return std::nullopt;
    deviceNames_[device->id] = device->name;
    // A missing or wrong csrf does not refuse the caller here. The result is only reported in
    // Caller, because reads do without it and refuseCaller() asks for it on writes.
    const std::string csrf = request.headers.value("X-Quor-Csrf").value_or(QByteArray()).trimmed().toStdString();
    return Caller { *device, FieldDevices::csrfMatches(*device, csrf) };
}

// The checks go from who to what: no paired device gives 401, then a csrf mismatch 403, then a
// role that may not repair 403. Callers may use `found` without a test only after an empty result,
// as it is empty itself when the device is unknown.
std::optional<HttpResponse> FieldServer::refuseCaller(
    const HttpRequest& request, bool write, bool repairs, std::optional<Caller>* found)
{
    std::optional<Caller> caller = callerOf(request);
    if (found)
        *found = caller;
    if (!caller)
        return unpaired();
    if (write && !caller->csrfMatches)
        return failure(403, "csrf");
    if (repairs && !FieldDevices::mayRepair(caller->device))
        return failure(403, "view_only");
    return std::nullopt;
}

void FieldServer::refresh()
{
    Database& db = states_.data.db().database();
    // generation_ is compared only for being equal, so it makes no difference that one call can
    // raise it twice, here and for the watch below.
    if (db.changedElsewhere()) {
        states_.loadAll();
        ++generation_;
    }
    // The watch's own signal may have taken the changes already: what counts is whether any came.
    if (watch_) {
        watch_->poll();
        if (watch_->changesTaken() != changesSeen_) {
            changesSeen_ = watch_->changesTaken();
            ++generation_;
        }
    }
}

void FieldServer::mirrorProject(const std::string& projectId, bool force)
{
    DBManager& manager = states_.data.db();
    if (!manager.database().keepsMedia())
        return;
    // The generation of the last fetch is kept per project, so a page full of pictures fetches the
    // project's media once until the data changes. `force` passes over this. The note is written
    // after the fetch, so one that throws is tried again on the next request.
    const auto found = mirrored_.find(projectId);
    if (!force && found != mirrored_.end() && found->second == generation_)
        return;
    // Here, not off the thread: the server answers one request at a time anyway.
    manager.media().mirrorProject(projectId, [](const std::function<void()>& work) { work(); });
    mirrored_[projectId] = generation_;
}

const AppLocalizations& FieldServer::languageOf(const HttpRequest& request) const
{
    // Without the header, or when it names no supported language, the preferred languages of the
    // system the server runs on decide.
    if (const auto header = request.headers.value("Accept-Language")) {
        if (const auto locale = supportedAmong(acceptedLocales(*header)))
            return lookupAppLocalizations(*locale);
    }
    return lookupAppLocalizations(resolveLocale(std::nullopt, systemPreferredLocales()));
}

void FieldServer::logWrite(const HttpRequest& request, const HttpResponse& response) const
{
    // Only names already in memory are used, so logging a write asks the database nothing. A token
    // without a known name is logged like no token at all.
    const std::string token = bearerToken(request);
    const auto known = token.empty() ? deviceNames_.end() : deviceNames_.find(FieldDevices::hashOf(token));
    const std::string device = known == deviceNames_.end() ? std::string("(no paired device)") : known->second;
    // The path without its query; no secret is ever in it (a pairing code goes in the body).
    Log::line("field write: " + request.method.toStdString() + " " + oneLine(request.path()) + " -> "
        + std::to_string(response.status) + ", device " + oneLine(QString::fromStdString(device)) + ", from "
        + request.peer.toString().toStdString());
}

HttpResponse FieldServer::pair(const HttpRequest& request)
{
    // Parsing without exceptions gives a discarded value for malformed text. That is no object, so
    // it ends in the same 400 as a body of the wrong shape.
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    const auto code = body.is_object() ? body.find("code") : body.end();
    // The order matters: code may be dereferenced only once body is known to be an object that has
    // the key. A code longer than 256 bytes is refused before the database is asked.
    if (!body.is_object() || code == body.end() || !code->is_string() || code->get_ref<const std::string&>().empty()
        || code->get_ref<const std::string&>().size() > 256)
        return failure(400, "bad_request");
    const FieldDevices::Paired paired
        = FieldDevices::redeemPairing(states_.data.db(), code->get<std::string>(), QDateTime::currentSecsSinceEpoch());
    switch (paired.refusal) {
    case FieldDevices::Refusal::None:
        break;
    case FieldDevices::Refusal::NameTaken:
        return failure(409, "name_taken");
    default:
        // Unknown, used or too old alike: the page asks for a new link.
        return failure(410, "expired");
    }
    deviceNames_[paired.device.id] = paired.device.name;
    Log::line("Field device paired: " + paired.device.name + " (" + paired.device.role + ") from "
        + request.peer.toString().toStdString());
    // The client has to keep both values: callerOf() expects the token in the Authorization header
    // and the csrf in X-Quor-Csrf.
    return jsonAnswer(200,
        { { "token", paired.token }, { "csrf", paired.csrf }, { "device", paired.device.name },
            { "role", paired.device.role } });
}

// Answers without a paired device, unlike the data routes, so the texts can be read before
// pairing.
HttpResponse FieldServer::texts(const HttpRequest& request)
{
    const QString asked = request.queryValue(QStringLiteral("lang")).value_or(QString());
    // `lang` counts only when it is exactly a supported code; any other value, or none, falls back
    // to the request's header.
    const AppLocalizations& l10n = supportedLanguageCodes().contains(asked)
        ? lookupAppLocalizations(AppLocale { asked, QString() })
        : languageOf(request);
    Json texts = Json::object();
    // The loop relies on the Text values counting from 0 without gaps and on Count being the last.
    for (int i = 0; i < static_cast<int>(AppLocalizations::Text::Count); ++i) {
        const auto entry = static_cast<AppLocalizations::Text>(i);
        const std::string name = AppLocalizations::textName(entry);
        // rfind() from position 0 tests only the start of the name, so "field" further inside it
        // does not count.
        if (name.rfind("field", 0) == 0)
            texts[name] = l10n.text(entry).toStdString();
    }
    // no-cache lets a browser store the answer but makes it ask the server before using it again,
    // so new texts show up after a program update.
    HttpResponse response = jsonAnswer(200, texts);
    // They change only with the program.
    response.headers.set("Cache-Control", "no-cache");
    return response;
}

HttpResponse FieldServer::session(const HttpRequest& request)
{
    const std::optional<Caller> caller = callerOf(request);
    if (!caller)
        return unpaired();
    // The language is worked out from this request's header and is not a setting of the device.
    return jsonAnswer(200,
        { { "device", caller->device.name }, { "role", caller->device.role },
            { "language", languageOf(request).localeName().toStdString() } });
}

HttpResponse FieldServer::projects(const HttpRequest& request)
{
    // Reading takes a paired device only; the role and the csrf are not asked. The call also
    // refreshes the states that are read next.
    if (!callerOf(request))
        return unpaired();
    return jsonAnswer(200, FieldAccess::projects(states_));
}

HttpResponse FieldServer::leaks(const HttpRequest& request)
{
    if (!callerOf(request))
        return unpaired();
    // A missing q or status is passed on as an empty text. No list at all becomes 404, while an
    // empty list is still a 200.
    const std::optional<Json> list
        = FieldAccess::leaks(states_, idOf(request, "project"), request.queryValue("q").value_or(QString()),
            request.queryValue("status").value_or(QString()), languageOf(request));
    return list ? jsonAnswer(200, *list) : failure(404, "not_found");
}

HttpResponse FieldServer::leak(const HttpRequest& request)
{
    if (!callerOf(request))
        return unpaired();
    const std::optional<Json> leak
        = FieldAccess::leak(states_, idOf(request, "project"), idOf(request, "leak"), languageOf(request));
    return leak ? jsonAnswer(200, *leak) : failure(404, "not_found");
}

HttpResponse FieldServer::repair(const HttpRequest& request)
{
    std::optional<Caller> caller;
    // The gate asked the same before, but the handler needs the device itself. After an empty
    // result caller is set, so it is dereferenced below without a test.
    if (auto refused = refuseCaller(request, true, true, &caller))
        return *refused;
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    // Only text that is no JSON is refused here. A valid value of another shape goes on to
    // saveRepair(), whose status and body are sent as they are.
    if (body.is_discarded())
        return failure(400, "bad_request");
    const FieldAccess::Answer answer = FieldAccess::saveRepair(
        states_, caller->device, idOf(request, "project"), idOf(request, "leak"), body, languageOf(request));
    return jsonAnswer(answer.status, answer.body);
}

HttpResponse FieldServer::photo(const HttpRequest& request)
{
    std::optional<Caller> caller;
    if (auto refused = refuseCaller(request, true, true, &caller))
        return *refused;
    const std::string projectId = idOf(request, "project");
    // Without the header the id is an empty text and is passed on as such. The request body is
    // handed over as raw bytes, not as JSON.
    const std::string clientId
        = request.headers.value("X-Quor-Client-Id").value_or(QByteArray()).trimmed().toStdString();
    const FieldAccess::Answer answer
        = FieldPhotos::add(states_, caller->device, projectId, idOf(request, "leak"), request.body, clientId);
    return jsonAnswer(answer.status, answer.body);
}

HttpResponse FieldServer::media(const HttpRequest& request)
{
    if (!callerOf(request))
        return unpaired();
    const std::string medium = idOf(request, "medium");
    // This decides two things: whether `size` applies, and whether the file is answered as a photo
    // or as a memo at the end.
    const bool picture = medium.rfind("photo", 0) == 0 || FieldPhotos::slotOf(medium) > 0;
    int box = MediaAnswers::kFullPixels;
    // A photo without `size` is sent in full, and an unknown size gives 400. For a memo the
    // parameter is not looked at, so even an unknown value passes.
    if (const auto size = request.queryValue("size"); size && picture) {
        if (*size == QLatin1String("thumb"))
            box = MediaAnswers::kThumbPixels;
        else if (*size != QLatin1String("full"))
            return failure(400, "bad_request");
    }
    const std::string projectId = idOf(request, "project");
    const std::string leakId = idOf(request, "leak");
    mirrorProject(projectId, false);
    std::optional<QString> file = FieldAccess::mediaFile(states_, projectId, leakId, medium);
    // The fetch has to be forced: the generation has not moved since the call above, so a plain
    // one would return at once. A medium that is still missing afterwards gives 404.
    if (!file && states_.data.db().database().keepsMedia()) {
        // Written on another workstation since the project's media were last fetched.
        mirrorProject(projectId, true);
        file = FieldAccess::mediaFile(states_, projectId, leakId, medium);
    }
    if (!file)
        return failure(404, "not_found");
    return picture ? mediaAnswers_.photo(*file, box, request) : mediaAnswers_.memo(*file, request);
}
