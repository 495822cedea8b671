/*
 * Takes a repair photo from the phone's bytes to a file and a row, and lists what is stored. add
 * is the write path: it checks device, leak and upload id, answers a repeated upload from its row,
 * decodes the bytes, picks a slot, writes the file and then the row. The slot ties the rest
 * together, since the media id, the file name and the page's links are all built from it. Rows
 * hold paths relative to the project's media folder, so whoever opens a file must put that folder
 * in front.
 */
#include "commands/field_photos.h"

#include <algorithm>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QUuid>

#include "commands/field_devices.h"
#include "data/db_manager.h"
#include "data/media_files.h"
#include "data/table.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/fitted_image.h"
#include "utils/log.h"

namespace FieldPhotos {

namespace {

// The picture formats a phone's camera or gallery gives, by the name the image reader knows them
// by, with the extension they are stored under.
struct Kind {
    const char* contentType;
    const char* format;
    const char* extension;
};
// acceptedType matches the first column and kindOfFormat the second, so a new kind needs both, and
// an image reader plugin that decodes it.
constexpr Kind kKinds[] = {
    { "image/jpeg", "jpeg", "jpg" },
    { "image/png", "png", "png" },
    { "image/webp", "webp", "webp" },
};

// The reader names no format for bytes it does not recognise, so null covers unreadable data as
// well as pictures of other kinds. The pointer is into the constant table and stays valid.
const Kind* kindOfFormat(const QByteArray& format)
{
    for (const Kind& kind : kKinds) {
        if (format == kind.format)
            return &kind;
    }
    return nullptr;
}

FieldAccess::Answer refusal(int status, const char* error)
{
    return { status, { { "error", error } } };
}

// The picture's kind when the bytes decode as one of the kinds above; decoded small, which proves
// the whole header and the start of the data and costs little even for a large photo (JPEG
// scales while decoding).
const Kind* decodedKind(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The kind comes from the bytes, not from the Content-Type: a PNG sent as image/jpeg is stored
    // as png.
    const Kind* kind = kindOfFormat(reader.format());
    if (!kind)
        return nullptr;
    const QSize size = reader.size();
    // The scaled size must be set before read(); where the reader cannot tell the size, the
    // picture is decoded in full.
    if (size.isValid())
        reader.setScaledSize(FittedImage::fit(size, QSize(320, 320)));
    return reader.read().isNull() ? nullptr : kind;
}

} // namespace

bool acceptedType(QByteArrayView contentType)
{
    // "Image/JPEG; q=1" is cut at the semicolon, trimmed and lowercased to "image/jpeg" before the
    // comparison.
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray type
        = (semicolon < 0 ? contentType : contentType.first(semicolon)).toByteArray().trimmed().toLower();
    return std::any_of(
        std::begin(kKinds), std::end(kKinds), [&](const Kind& kind) { return type == kind.contentType; });
}

bool isClientId(const std::string& id)
{
    // The bounds leave out the space (0x20) and DEL (0x7f). Bytes from 0x80 up fail too, being
    // negative where char is signed and above 0x7f where it is not.
    return !id.empty() && id.size() <= 64
        && std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

std::string mediaId(std::int64_t slot)
{
    return "r" + std::to_string(slot);
}

int slotOf(const std::string& mediaId)
{
    for (int slot = 1; slot <= FieldPhoto::kSlots; ++slot) {
        // Comparing with the ids of the real slots, instead of parsing a number, makes "r01",
        // "r1x" and "r0" all give 0. The name is qualified because the parameter hides the
        // function.
        if (mediaId == FieldPhotos::mediaId(slot))
            return slot;
    }
    return 0;
}

std::vector<FieldPhoto> ofLeak(DBManager& db, const std::string& projectId, const std::string& leakId)
{
    std::vector<FieldPhoto> photos;
    for (const Json& row : db.database().query(
             "SELECT * FROM field_photo WHERE project_id = ? AND leak_id = ? ORDER BY slot", { projectId, leakId }))
        photos.push_back(FieldPhoto::fromJson(row));
    return photos;
}

std::vector<QString> photosOf(AppStates& states, const std::string& leakId)
{
    const auto leak = states.leakState.findLeakByID(leakId);
    if (!leak)
        return {};
    const QString folder = MediaFiles::projectMediaFolder(states.data.storage(), leak->project_id);
    std::vector<QString> files;
    for (const FieldPhoto& photo : ofLeak(states.data.db(), leak->project_id, leakId))
        files.push_back(folder + QString::fromStdString(photo.path));
    return files;
}

// A leak without photos has no entry, so a caller must expect to miss when looking one up.
std::unordered_map<std::string, std::vector<std::string>> pathsOfProject(DBManager& db, const std::string& projectId)
{
    std::unordered_map<std::string, std::vector<std::string>> paths;
    for (const Json& row : db.database().query(
             "SELECT leak_id, path FROM field_photo WHERE project_id = ? ORDER BY leak_id, slot", { projectId }))
        paths[row["leak_id"].get<std::string>()].push_back(row["path"].get<std::string>());
    return paths;
}

// Built from the ids and the slot alone, with no read, so add can answer with it right after
// storing.
Json photoJson(const std::string& projectId, const std::string& leakId, std::int64_t slot)
{
    const std::string at = FieldAccess::mediaBase(projectId, leakId) + mediaId(slot);
    return { { "id", mediaId(slot) }, { "thumb", at + "?size=thumb" }, { "full", at + "?size=full" } };
}

Json listJson(DBManager& db, const std::string& projectId, const std::string& leakId)
{
    Json list = Json::array();
    for (const FieldPhoto& photo : ofLeak(db, projectId, leakId))
        list.push_back(photoJson(projectId, leakId, photo.slot));
    return list;
}

QString relativePath(const std::string& leakId, std::int64_t slot, const QString& extension)
{
    // Letters, digits, '-' and '_' stay; every other byte of the id is written %XX, '%' itself
    // too, so the name is one file name of this folder and no two ids write the same one.
    QString name;
    for (const char c : leakId) {
        // char may be signed; as an unsigned byte 0xC3 is 195 and gives two hex digits, not a
        // negative number.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_';
        if (kept)
            name += QLatin1Char(c);
        else
            name += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("repairs/%1_r%2.%3").arg(name).arg(slot).arg(extension);
}

FieldAccess::Answer add(AppStates& states, const FieldDevice& device, const std::string& projectId,
    const std::string& leakId, const QByteArray& bytes, const std::string& clientId)
{
    if (!FieldDevices::mayRepair(device))
        return refusal(403, "view_only");
    const auto leak = states.leakState.findLeakByID(leakId);
    // The project must match as well, so a leak cannot be reached under another project's id.
    if (!leak || leak->project_id != projectId)
        return refusal(404, "not_found");
    if (!clientId.empty() && !isClientId(clientId))
        return refusal(400, "bad_request");
    DBManager& db = states.data.db();
    try {
        // Sent before, and the answer was lost: it is stored once.
        if (!clientId.empty()) {
            // Looked up before decoding and before the slots are counted, so a resend gets its 200
            // even when the leak is full by now. The bytes sent again are not compared with the
            // stored ones.
            if (const auto stored = Table<FieldPhoto>(db).getById(clientId)) {
                if (stored->project_id != projectId || stored->leak_id != leakId)
                    return refusal(409, "conflict");
                return { 200, photoJson(projectId, leakId, stored->slot) };
            }
        }
        const Kind* kind = decodedKind(bytes);
        if (!kind)
            return refusal(415, "unsupported");
        std::int64_t slot = 0;
        const std::vector<FieldPhoto> taken = ofLeak(db, projectId, leakId);
        // Takes the lowest free slot, not the count plus one: with 1 and 3 taken, s = 2 finds no
        // photo and is chosen. The slot stays 0 when all are taken.
        for (std::int64_t s = 1; s <= FieldPhoto::kSlots && slot == 0; ++s) {
            if (std::none_of(taken.begin(), taken.end(), [s](const FieldPhoto& p) { return p.slot == s; }))
                slot = s;
        }
        if (slot == 0)
            return refusal(409, "full");

        // The project id becomes part of a path, so it is checked before any folder is made from
        // it.
        MediaFiles::checkProjectFolderName(projectId);
        MediaFiles::checkAppFolderKnown(states.data.storage());
        const QString folder = MediaFiles::projectMediaFolder(states.data.storage(), projectId);
        const QString relative = relativePath(leakId, slot, QString::fromLatin1(kind->extension));
        const QString file = folder + relative;
        MediaFiles::makeFolder(folder + "repairs");
        // QSaveFile writes to a temporary file and renames it on commit, so a full disk or a short
        // write leaves no partial photo under the final name.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw std::runtime_error(
                "Cannot write file '" + file.toStdString() + "' (" + out.errorString().toStdString() + ")");

        FieldPhoto photo;
        // The client's id becomes the row's key, which is how a resend is found above; an upload
        // without one cannot be recognised again.
        photo.id = clientId.empty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() : clientId;
        photo.project_id = projectId;
        photo.leak_id = leakId;
        photo.slot = slot;
        photo.path = relative.toStdString();
        photo.created_at = Utils::nowSeconds();
        photo.device_id = device.id;
        Database& database = db.database();
        try {
            // The row comes after the file, so no committed row points at a photo not yet written.
            // Sharing happens before the commit, so its failure keeps the row from being stored.
            ScopedTransaction transaction(database);
            Table<FieldPhoto>(db).create(photo);
            // Where the other workstations read a team's media.
            db.media().shareFile(projectId, folder, relative);
            transaction.commit();
        } catch (...) {
            // The file was already in place before the transaction began, and no rollback reaches
            // it, so it is removed by hand; the rethrow then leads to the 500 below.
            QFile::remove(file);
            throw;
        }
        Log::line("Field photo " + mediaId(slot) + " of leak " + leakId + " by " + device.name + " (" + photo.id + ", "
            + std::to_string(bytes.size()) + " bytes)");
        return { 201, photoJson(projectId, leakId, slot) };
    } catch (const std::exception& e) {
        Log::line(std::string("Field photo exception: ") + e.what());
        return { 500, { { "error", "failed" }, { "message", e.what() } } };
    }
}

} // namespace FieldPhotos
