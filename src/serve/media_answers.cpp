/*
 * Answers photo and memo requests straight from the file system. The file's state is first turned
 * into a key, the key into an ETag, and a request that names this ETag gets a 304 before a picture
 * is decoded or a memo read. Otherwise a photo comes from the kept JPEGs or is made and kept,
 * while memos are read from disk each time.
 */
#include "serve/media_answers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "utils/fitted_image.h"

namespace {

// What identifies the file as it is now: a file written again gets another key.
std::string fileKey(const QFileInfo& file, const QString& what)
{
    // The last part tells apart answers made from one file: the box for a photo ("320", "1600"),
    // "memo" for a memo. After a rewrite the picture under the old key is no longer asked for and
    // leaves by eviction.
    return (file.absoluteFilePath() + QLatin1Char('\n') + QString::number(file.size()) + QLatin1Char('\n')
        + QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char('\n') + what)
        .toStdString();
}

QByteArray etagOf(const std::string& key)
{
    // The quotes belong to the ETag's value. The hash keeps the file's path out of the header.
    return '"' + QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(32)
        + '"';
}

// 304 when the request names the ETag already.
std::optional<HttpResponse> notModified(const HttpRequest& request, const QByteArray& etag)
{
    // Compares the whole header, so a list of ETags or a weak one (W/"...") does not match and
    // gets the full answer.
    if (request.headers.value("If-None-Match") != etag)
        return std::nullopt;
    HttpResponse response;
    response.status = 304;
    return response;
}

HttpResponse validated(HttpResponse response, const QByteArray& etag)
{
    response.headers.set("ETag", etag);
    // Kept by the phone's browser alone, and asked for again each time (a 304 costs nothing).
    response.headers.set("Cache-Control", "private, no-cache");
    return response;
}

QByteArray jpegOf(QImage image)
{
    // A picture with transparency (a PNG) is shown on white, as a page would show it.
    if (image.hasAlphaChannel()) {
        // JPEG has no alpha channel, so the blending has to happen before the save.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A picture that could not be read arrives here as a null image; its save fails, and the empty
    // result becomes photo()'s 404.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85))
        return {};
    return bytes;
}

} // namespace

QByteArray MediaAnswers::audioTypeFor(const QString& fileName)
{
    struct Type {
        const char* extension;
        const char* contentType;
    };
    static const Type kTypes[] = {
        { "wav", "audio/wav" },
        { "m4a", "audio/mp4" },
        { "mp4", "audio/mp4" },
        { "aac", "audio/aac" },
        { "mp3", "audio/mpeg" },
        { "ogg", "audio/ogg" },
        { "oga", "audio/ogg" },
        { "opus", "audio/ogg" },
        { "webm", "audio/webm" },
        { "amr", "audio/amr" },
        { "3gp", "audio/3gpp" },
        { "flac", "audio/flac" },
    };
    // Only the part after the last dot counts, in lower case: "a.b.M4A" gives "m4a", so audio/mp4.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    for (const Type& type : kTypes) {
        if (extension == QLatin1String(type.extension))
            return type.contentType;
    }
    return "application/octet-stream";
}

HttpResponse MediaAnswers::photo(const QString& path, int box, const HttpRequest& request)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return HttpResponse::error(404);
    const std::string key = fileKey(file, QString::number(box));
    const QByteArray etag = etagOf(key);
    if (auto same = notModified(request, etag))
        return validated(*same, etag);
    if (const QByteArray* jpeg = kept(key))
        return validated(HttpResponse::bytes(200, *jpeg, "image/jpeg"), etag);
    QByteArray jpeg = jpegOf(FittedImage::read(path, QSize(box, box)));
    if (jpeg.isEmpty())
        return HttpResponse::error(404);
    keep(key, jpeg);
    return validated(HttpResponse::bytes(200, std::move(jpeg), "image/jpeg"), etag);
}

HttpResponse MediaAnswers::memo(const QString& path, const HttpRequest& request)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return HttpResponse::error(404);
    const QByteArray etag = etagOf(fileKey(info, QStringLiteral("memo")));
    if (auto same = notModified(request, etag))
        return validated(*same, etag);
    return validated(HttpResponse::bytes(200, file.readAll(), audioTypeFor(path)), etag);
}

const QByteArray* MediaAnswers::kept(const std::string& key)
{
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end())
        return nullptr;
    // Splicing moves the node without copying it, so the iterators in m_byKey stay valid.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return &found->second->jpeg;
}

void MediaAnswers::keep(const std::string& key, QByteArray jpeg)
{
    // One picture may take a quarter of the budget at most (8 MiB of the default 32), so the loop
    // below never evicts the one just added.
    if (jpeg.size() > m_budget / 4 || m_byKey.count(key))
        return;
    m_used += jpeg.size();
    m_entries.push_front(Entry { key, std::move(jpeg) });
    m_byKey[key] = m_entries.begin();
    while (m_used > m_budget && !m_entries.empty()) {
        m_used -= m_entries.back().jpeg.size();
        // The map's entry goes first, as its key is read from the list node that pop_back()
        // destroys.
        m_byKey.erase(m_entries.back().key);
        m_entries.pop_back();
    }
}
