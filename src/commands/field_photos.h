#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "commands/field_access.h"
#include "models/field_device.h"
#include "models/json_value.h"

class DBManager;
struct AppStates;

// The repair photos the phones send: up to three a leak, kept as files beside the survey's media
// of the project ("<media folder>/repairs/<leak>_r<slot>.<type>") with a row each in field_photo;
// on a team's server the file goes into the database's media too, so every workstation has it.
namespace FieldPhotos {

// The largest photo a phone may send.
inline constexpr qsizetype kMaxBytes = qsizetype { 15 } * 1024 * 1024;

// Whether a Content-Type names a kind of picture a phone may send: image/jpeg, image/png or
// image/webp, parameters and case aside.
bool acceptedType(QByteArrayView contentType);

// Whether a text may be the id of an upload (X-Quor-Client-Id): 1 to 64 visible ASCII characters.
bool isClientId(const std::string& id);

// The photos of the leak, by slot.
std::vector<FieldPhoto> ofLeak(DBManager& db, const std::string& projectId, const std::string& leakId);

// The files of the leak's photos, by slot, in the media folder of the leak's project; none for a
// leak that is not known. What the window shows: it reads no table itself.
std::vector<QString> photosOf(AppStates& states, const std::string& leakId);

// The photos of every leak of the project, by leak: their paths below the project's media folder,
// by slot. One read for a whole export.
std::unordered_map<std::string, std::vector<std::string>> pathsOfProject(DBManager& db, const std::string& projectId);

// "r1" for slot 1, and back (0 for a text that names no slot).
std::string mediaId(std::int64_t slot);
int slotOf(const std::string& mediaId);

// What the page lists of a photo: {"id": "r1", "thumb": ..., "full": ...}.
Json photoJson(const std::string& projectId, const std::string& leakId, std::int64_t slot);
// Every photo of the leak, as the leak's "repairPhotos".
Json listJson(DBManager& db, const std::string& projectId, const std::string& leakId);

// Stores `bytes` as the leak's next repair photo, sent by `device` as upload `clientId` (empty: the
// phone gave none, the upload gets an id of its own). 201 with the photo's JSON; 200 with it for
// an upload whose id is stored already (stored once); 403 for a view device; 404 where the project
// has no such leak; 400 for an id that is none; 409 {"error":"conflict"} for an upload id another
// leak's photo has, {"error":"full"} when the leak has three; 415 for bytes that are no JPEG, PNG
// or WebP picture this program can decode; 500 when it cannot be stored (nothing is kept then).
FieldAccess::Answer add(AppStates& states, const FieldDevice& device, const std::string& projectId,
    const std::string& leakId, const QByteArray& bytes, const std::string& clientId);

// The relative path a leak's photo of a slot and a type ("jpg") is stored at: the leak id written
// so that it stays one file name and two ids never share one.
QString relativePath(const std::string& leakId, std::int64_t slot, const QString& extension);

} // namespace FieldPhotos
