/*
 * Turns fuzzer bytes into one request, puts it to a field server directly and aborts if the answer
 * breaks a rule. The first byte selects the sender, the headers and the kind of request, and the
 * remaining bytes are the target and body. One project with two paired devices is set up on the
 * first call and reused, so a repair stored by one input is seen by the next. The checks cover the
 * status code, the JSON, what an unpaired sender may get, the media and who may store a repair.
 */
#include "fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "commands/field_access.h"
#include "commands/field_devices.h"
#include "data/app_data.h"
#include "data/table.h"
#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "serve/field_server.h"
#include "state/app_states.h"

namespace {

// Aborting is what makes the fuzzer report the input; a return or a plain message would let the
// run go on.
[[noreturn]] void broken(const std::string& rule)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n", rule.c_str());
    std::abort();
}

// A real picture, since the media check in fuzzField decodes what the server sends. If encoding
// fails the result is empty, and Field stops with "cannot prepare the photo" because nothing was
// written.
QByteArray jpeg()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A data folder of its own with project P1 (leaks "L1", with a photo and a memo, and "L 2"), a
// repair phone and a view tablet, and the field server over it, asked without a connection.
struct Field {
    // The order matters: the server refers to the states, the states to the data, and the data to
    // the folder, so destruction in reverse takes each user down before what it uses.
    QTemporaryDir dir;
    std::unique_ptr<AppData> data;
    std::unique_ptr<AppStates> states;
    std::unique_ptr<FieldServer> server;
    FieldDevices::Paired crew;
    FieldDevices::Paired tablet;

    Field()
    {
        data = std::make_unique<AppData>(dir.path(), QString());
        states = std::make_unique<AppStates>(*data);
        states->loadAll();
        auto project = std::make_shared<Project>();
        project->id = "P1";
        project->name = "Plant";
        project->currency_unit = "EUR";
        project->flow_unit = "l/min";
        states->projectState.createProject(project);
        // The blank in "L 2" gives the fuzzer an id that cannot stand in a request target as it
        // is.
        for (const char* id : { "L1", "L 2" }) {
            auto leak = std::make_shared<Leak>();
            leak->id = id;
            leak->project_id = "P1";
            leak->tag = std::string("T-") + id;
            leak->currency_unit = "EUR";
            leak->flow_unit = "l/min";
            if (leak->id == "L1") {
                leak->image1_url = "images/L1_1.jpg";
                leak->voice1_url = "voices/L1_1.wav";
            }
            // Added without notifying, with a single notify() after the loop once both leaks are
            // there.
            states->leakState.createLeakNoNotify(leak);
        }
        states->leakState.notify();
        const QString media = dir.path() + "/quor/storage/P1/";
        QDir().mkpath(media + "images");
        QDir().mkpath(media + "voices");
        QFile photo(media + "images/L1_1.jpg");
        if (!photo.open(QIODevice::WriteOnly) || photo.write(jpeg()) <= 0)
            broken("cannot prepare the photo");
        photo.close();
        // Only the beginning of a WAV header, not a playable memo; the media check leaves
        // audio/wav out of decoding for that reason.
        QFile memo(media + "voices/L1_1.wav");
        if (!memo.open(QIODevice::WriteOnly) || memo.write("RIFF....WAVE") <= 0)
            broken("cannot prepare the memo");
        memo.close();
        // The code is created and redeemed at the same fixed time, so it cannot expire in between
        // and the setup does not depend on the clock.
        const auto pair = [this](const char* name, const char* role) {
            const auto code = FieldDevices::createPairing(data->db(), name, role, 1'800'000'000).code;
            return FieldDevices::redeemPairing(data->db(), code, 1'800'000'000);
        };
        crew = pair("Crew", "repair");
        tablet = pair("Tablet", "view");
        // Not listening: the fuzzer asks it directly.
        server = std::make_unique<FieldServer>(*states);
    }
};

Field& field()
{
    // Built on first use and never deleted, so its database and Qt objects are not torn down among
    // other statics when the process exits.
    static Field* const instance = new Field;
    return *instance;
}

bool oneOf(int status, std::initializer_list<int> statuses)
{
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

} // namespace

void fuzzField(const std::uint8_t* data, std::size_t size)
{
    Field& f = field();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Bits 0–1 choose the sender, 2–3 the content type, 0x10 adds a client id, 0x20 the languages
    // and 0x80 makes it a queued repair. Thus 0x81 is a queued repair from the repair phone sent
    // as JSON. Empty input counts as 0 with nothing after it.
    const auto flags = static_cast<std::uint8_t>(input.isEmpty() ? 0 : input[0]);
    QByteArray rest = input.mid(1);

    HttpRequest request;
    request.peer = QHostAddress::LocalHost;
    // Flag 0x80: the rest is a repair the phone kept while offline, for L1 ("@state" stands for
    // the leak's state as read now, so the fuzzer reaches the save); else "METHOD target" on the
    // first line and the body after it.
    const bool queued = flags & 0x80;
    if (queued) {
        request.method = "POST";
        request.target = "/api/projects/P1/leaks/L1/repair";
        const std::string state = FieldAccess::repairState(*f.states, "L1");
        request.body = rest.replace("@state", QByteArray::fromStdString(state));
    } else {
        // "POST /api/pair\n{}" gives the method, the target and the body "{}". Without a line
        // break there is no body, and without a blank the whole line is the target of a GET.
        const qsizetype end = rest.indexOf('\n');
        const QByteArray line = end < 0 ? rest : rest.first(end);
        request.body = end < 0 ? QByteArray() : rest.mid(end + 1);
        const qsizetype space = line.indexOf(' ');
        request.method = space < 0 ? QByteArray("GET") : line.first(space);
        request.target = space < 0 ? line : line.mid(space + 1);
    }
    const int who = flags & 0x3; // 0: no token, 1: the repair phone, 2: the view tablet, 3: a bad csrf
    // Sender 3 uses the repair phone's valid token, so the wrong csrf value is the one thing that
    // can get it refused.
    const FieldDevices::Paired* device = who == 2 ? &f.tablet : who == 0 ? nullptr : &f.crew;
    if (device) {
        request.headers.add("Authorization", "Bearer " + QByteArray::fromStdString(device->token));
        request.headers.add("X-Quor-Csrf", who == 3 ? QByteArray("wrong") : QByteArray::fromStdString(device->csrf));
    }
    const char* const types[] = { "application/json", "image/jpeg", "image/png", "text/plain" };
    request.headers.add("Content-Type", types[(flags >> 2) & 0x3]);
    if (flags & 0x10)
        request.headers.add("X-Quor-Client-Id", "fuzz-" + QByteArray::number(size));
    if (flags & 0x20)
        request.headers.add("Accept-Language", "de-DE, zh;q=0.5");

    const HttpResponse answer = f.server->answer(request);
    // No 5xx status is in the list, so an internal error counts as a broken rule, as does any
    // other code outside it.
    if (!oneOf(answer.status, { 200, 201, 304, 400, 401, 403, 404, 405, 409, 410, 413, 415, 422, 429 }))
        broken("answered " + std::to_string(answer.status) + " to " + request.method.toStdString() + " "
            + request.target.toStdString() + ": " + answer.body.toStdString());
    const QByteArray type = answer.headers.value("Content-Type").value_or(QByteArray());
    if (type == "application/json" && Json::parse(answer.body.toStdString(), nullptr, false).is_discarded())
        broken("JSON that does not parse: " + answer.body.left(80).toStdString());
    // The checks below use the path as parseHttpTarget splits it, not the raw target. A target
    // that does not parse gives an empty path, which none of the prefix checks match.
    const QString path = parseHttpTarget(request.target)
        ? QLatin1Char('/') + parseHttpTarget(request.target)->segments.join('/')
        : QString();
    // Pairing and the page's texts have to work before a device holds a token, so a 200 is allowed
    // there without one.
    const bool open = path == QLatin1String("/api/pair") || path == QLatin1String("/api/texts");
    if (!device && !open && (path.startsWith(QLatin1String("/api/")) || path.startsWith(QLatin1String("/media/")))
        && answer.status == 200)
        broken("answered an unpaired request for " + path.toStdString());
    // Anything under /media/ that is not the memo must both be labelled image/jpeg and decode as a
    // picture.
    if (path.startsWith(QLatin1String("/media/")) && answer.status == 200 && type != "audio/wav") {
        QBuffer buffer;
        buffer.setData(answer.body);
        buffer.open(QIODevice::ReadOnly);
        if (type != "image/jpeg" || QImageReader(&buffer).read().isNull())
            broken("a medium that is neither the memo nor a picture: " + type.toStdString());
    }
    if (request.method == "POST" && path.endsWith(QLatin1String("/repair")) && answer.status == 200) {
        const Json body = Json::parse(answer.body.toStdString(), nullptr, false);
        // A missing status reads as an empty string and so breaks the rule too. "verified" is not
        // among the values a phone may set.
        const std::string status = body.value("status", std::string());
        if (status != "open" && status != "assigned" && status != "repaired" && status != "deferred")
            broken("a phone set the status " + status);
        // A sender without a token needs no mention here, because a 200 for it under /api/ has
        // already been caught above.
        if (who == 2 || who == 3)
            broken("a repair stored for a device that may not write it");
    }
}
