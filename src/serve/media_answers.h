#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QSize>
#include <QString>

#include "http/http_message.h"

// The answers of /media: a photo as a JPEG fitted into the size asked for, a voice memo as its
// file with its audio type. Each carries a validator (ETag) made from the file's path, size and
// time, so a phone that has it asks again and gets an empty 304; the pictures made last are kept
// in memory up to a budget, as a list of leaks asks for the same thumbnails again and again.
class MediaAnswers {
public:
    // The longest side of a thumbnail and of a full-size photo (never enlarged).
    static constexpr int kThumbPixels = 320;
    static constexpr int kFullPixels = 1600;

    explicit MediaAnswers(qsizetype budgetBytes = qsizetype { 32 } * 1024 * 1024)
        : m_budget(budgetBytes)
    {
    }

    // The photo at `path` fitted into `box` × `box`, turned upright, as a JPEG; 404 when it
    // cannot be read as a picture.
    HttpResponse photo(const QString& path, int box, const HttpRequest& request);
    // The memo's bytes with the Content-Type of its extension; 404 when it cannot be read.
    HttpResponse memo(const QString& path, const HttpRequest& request);

    // The Content-Type of a voice memo's file, by its extension (audio/wav for "x.wav").
    static QByteArray audioTypeFor(const QString& fileName);

private:
    struct Entry {
        std::string key;
        QByteArray jpeg;
    };

    // The picture of the key, if kept; moves it to the front.
    const QByteArray* kept(const std::string& key);
    void keep(const std::string& key, QByteArray jpeg);

    qsizetype m_budget;
    qsizetype m_used = 0;
    std::list<Entry> m_entries; // the one used last first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byKey;
};
