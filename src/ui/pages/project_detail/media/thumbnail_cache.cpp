#include "ui/pages/project_detail/media/thumbnail_cache.h"

#include <QMutexLocker>

#include "utils/fitted_image.h"

namespace {

// Two workers keep the UI responsive while a list fills; more would mostly fight over the disk.
constexpr int kWorkers = 2;

QString keyOf(const QString& path, QSize box)
{
    return QString::number(box.width()) + 'x' + QString::number(box.height()) + '|' + path;
}

qint64 bytesOf(const QPixmap& pixmap)
{
    return qint64(pixmap.width()) * pixmap.height() * qMax(pixmap.depth(), 8) / 8;
}

} // namespace

ThumbnailCache::ThumbnailCache(qint64 maxBytes, QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(kWorkers);
    m_cache.setMaxCost(qMax<qint64>(maxBytes, 0));
}

ThumbnailCache::~ThumbnailCache()
{
    // A running decoding cannot be interrupted; it refers to this object, so it must end first.
    m_pending.clear();
    m_pool.clear();
    m_pool.waitForDone();
}

QPixmap ThumbnailCache::picture(const QString& path, QSize box)
{
    const QString key = keyOf(path, box);
    if (const QPixmap* cached = m_cache.object(key))
        return *cached;
    if (key == m_oversizedKey)
        return m_oversized;
    if (m_failed.contains(key) || m_wanted.contains(key))
        return {};
    m_wanted.insert(key);
    m_pending.append(Job { path, box, key });
    startJobs();
    return {};
}

bool ThumbnailCache::failed(const QString& path, QSize box) const
{
    return m_failed.contains(keyOf(path, box));
}

void ThumbnailCache::forgetPending()
{
    for (const Job& job : std::as_const(m_pending))
        m_wanted.remove(job.key);
    m_pending.clear();
}

void ThumbnailCache::clear()
{
    ++m_generation;
    m_cache.clear();
    m_oversizedKey.clear();
    m_oversized = QPixmap();
    m_failed.clear();
    m_pending.clear();
    m_wanted.clear();
}

void ThumbnailCache::waitForDone()
{
    while (m_running > 0 || !m_pending.isEmpty()) {
        m_pool.waitForDone();
        // Delivering frees the workers' slots and starts what is still pending.
        deliver();
    }
}

// The pool is fed one job per free worker instead of all at once, so forgetPending() can drop
// jobs that have not started.
void ThumbnailCache::startJobs()
{
    while (m_running < kWorkers && !m_pending.isEmpty()) {
        const Job job = m_pending.takeFirst();
        const quint64 generation = m_generation;
        ++m_running;
        m_pool.start([this, job, generation] { decodeOnWorker(job, generation); });
    }
}

void ThumbnailCache::decodeOnWorker(const Job& job, quint64 generation)
{
    QImage image = FittedImage::read(job.path, job.box);
    {
        QMutexLocker lock(&m_doneMutex);
        m_done.append(Result { job, std::move(image), generation });
    }
    // The destructor waits for every worker, so this object is alive here; an event still queued
    // when it goes is discarded with it.
    QMetaObject::invokeMethod(this, &ThumbnailCache::deliver, Qt::QueuedConnection);
}

void ThumbnailCache::deliver()
{
    QList<Result> done;
    {
        QMutexLocker lock(&m_doneMutex);
        done.swap(m_done);
    }
    if (done.isEmpty())
        return;
    m_running -= int(done.size());
    startJobs();

    for (Result& result : done) {
        if (result.generation != m_generation)
            continue;
        const Job& job = result.job;
        m_wanted.remove(job.key);
        const bool failed = result.image.isNull();
        if (failed) {
            m_failed.insert(job.key);
        } else {
            // A QPixmap belongs to the UI thread, so the worker's QImage becomes one only here.
            auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(result.image)));
            const qint64 cost = bytesOf(*pixmap);
            if (cost > m_cache.maxCost()) {
                m_oversizedKey = job.key;
                m_oversized = *pixmap;
                delete pixmap;
            } else {
                m_cache.insert(job.key, pixmap, cost);
            }
        }
        emit ready(job.path, job.box, failed);
    }
}
