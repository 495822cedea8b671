#pragma once

#include <optional>
#include <string>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "fixtures.h"
#include "models/json_value.h"

// A detector export folder built in a test: project_leaks.json and one small file per media url
// whose content is the url itself, so a copy can be traced back to its source.
class ExportFolder {
public:
    explicit ExportFolder(const std::string& projectId = "P1")
    {
        file["project"] = makeProject(projectId)->toJson();
        file["leaks"] = Json::array();
    }

    QString path() const { return m_dir.path(); }
    Json& project() { return file["project"]; }
    Json& leak(std::size_t i) { return file["leaks"][i]; }

    // A leak with both photos and both memos that states no units of its own: its values are in
    // the project's units.
    Json& addLeak(const std::string& id)
    {
        Json leak = makeLeak(id, file["project"]["id"].get<std::string>())->toJson();
        leak["image1_url"] = "images/" + id + "_1.jpg";
        leak["image2_url"] = "images/" + id + "_2.jpg";
        leak["voice1_url"] = "voices/" + id + "_1.wav";
        leak["voice2_url"] = "voices/" + id + "_2.wav";
        leak["distance_unit"] = nullptr;
        leak["pressure_unit"] = nullptr;
        leak["flow_unit"] = nullptr;
        leak["volume_unit"] = nullptr;
        leak["cost_per_unit"] = 1.5;
        file["leaks"].push_back(std::move(leak));
        return file["leaks"].back();
    }

    // Writes project_leaks.json and the media of every leak.
    void write()
    {
        writeJson();
        for (const Json& leak : file["leaks"]) {
            for (const char* key : { "image1_url", "image2_url", "voice1_url", "voice2_url" }) {
                const std::string url = leak[key].get<std::string>();
                if (!url.empty())
                    writeMedia(url, url);
            }
        }
    }

    // Writes `file`, or `rawJson` when a test needs bytes that no JSON value gives.
    void writeJson() { writeBytes("project_leaks.json", rawJson ? *rawJson : QByteArray::fromStdString(file.dump(2))); }

    void writeMedia(const std::string& url, const std::string& content)
    {
        writeBytes(QString::fromStdString(url), QByteArray::fromStdString(content));
    }

    void writeBytes(const QString& relative, const QByteArray& bytes)
    {
        const QString target = path() + "/" + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(bytes);
    }

    void removeMedia(const std::string& url) { QFile::remove(path() + "/" + QString::fromStdString(url)); }

    Json file;
    std::optional<QByteArray> rawJson;

private:
    QTemporaryDir m_dir;
};

// The content of a file, or "<missing>".
inline std::string contentOf(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return "<missing>";
    return in.readAll().toStdString();
}

inline void writeContent(const QString& path, const std::string& content)
{
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(QByteArray::fromStdString(content));
}

// Every file and folder below `root`, relative and sorted, the database files left out.
inline QStringList treeOf(const QString& root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        // A server's mirror keeps its files' hashes beside them; they are no media.
        if (!relative.startsWith("quor/quor.db") && !relative.endsWith("/.quor-hashes") && relative != ".quor-hashes")
            entries << relative;
    }
    entries.sort();
    return entries;
}
