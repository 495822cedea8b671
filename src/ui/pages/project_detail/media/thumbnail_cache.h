#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

// Pictures of photo files decoded at the size they are shown, off the UI thread, and kept in a
// cache of bounded memory. A 4000 x 3000 photo is never decoded at full size for a thumbnail:
// the reader decodes it scaled (QImageReader::setScaledSize, which JPEG does while decoding).
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // `maxBytes` bounds the decoded pictures kept; the least recently used go first.
    explicit ThumbnailCache(qint64 maxBytes = 64ll * 1024 * 1024, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The picture of `path` fitted into `box` (device pixels, aspect kept, never enlarged) when
    // it is in the cache; otherwise a null pixmap, and the decoding is started (once per
    // path and size) so ready() follows. A file that is missing or cannot be decoded gives
    // ready() with failed = true, and is tried again only after clear().
    QPixmap picture(const QString& path, QSize box);
    // Whether `path` at `box` failed to decode.
    bool failed(const QString& path, QSize box) const;

    // Decodings that nobody asked for since the last call are not started (for a list that
    // scrolled on): call before asking for the pictures now in view.
    void forgetPending();

    // Drops every picture and failure (files changed on disk, e.g. after an import).
    void clear();

    // Waits until no decoding is running (tests, benchmarks).
    void waitForDone();

signals:
    void ready(const QString& path, QSize box, bool failed);

private:
    struct Job {
        QString path;
        QSize box;
        QString key;
    };
    struct Result {
        Job job;
        QImage image; // null: failed
        quint64 generation;
    };

    void startJobs();
    void decodeOnWorker(const Job& job, quint64 generation);
    void deliver();

    QThreadPool m_pool;
    QCache<QString, QPixmap> m_cache;
    // A picture too big for the whole cache, kept so the caller's picture() after ready() finds it.
    QString m_oversizedKey;
    QPixmap m_oversized;
    QSet<QString> m_failed;
    QList<Job> m_pending;   // asked for, not started
    QSet<QString> m_wanted; // pending or decoding now, so a second request starts nothing
    int m_running = 0;
    // Raised by clear(): decodings started before it deliver into a cache that no longer wants them.
    quint64 m_generation = 0;

    // Filled by the workers, emptied on the UI thread.
    QMutex m_doneMutex;
    QList<Result> m_done;
};
