/*
 * Drives the thumbnail cache, photo viewer and memo button through their public calls and signals,
 * on real files made at run time. Small helpers write JPEG photos, WAV tones and undecodable bytes
 * into a temporary directory that belongs to each test. Because decoding and playback finish
 * later, the tests start an action, run the event loop until a signal spy or a counter shows the
 * result, then check the state left behind. Short extra waits after that give an unwanted second
 * signal time to arrive. The number of running playbacks is static and so shared by all memo
 * buttons, which is why the tests let it fall back to zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include "ui/frame/theme.h"
#include "ui/pages/project_detail/media/memo_button.h"
#include "ui/pages/project_detail/media/photo_viewer.h"
#include "ui/pages/project_detail/media/thumbnail_cache.h"
#include "ui_support.h"
#include "utils/assets.h"

namespace {

// CI machines can be slow to decode and to start a media pipeline.
constexpr int kTimeout = 10000;

// A photo with a gradient and a few shapes, so the JPEG encoder has real content to compress.
QString writePhoto(const QTemporaryDir& dir, const QString& name, QSize size,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, Qt::darkCyan);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::red);
    // The ellipse sits in the top left third and the gradient runs corner to corner, so a turned
    // photo differs visibly from an upright one.
    painter.drawEllipse(QRect(QPoint(0, 0), size / 3));
    // The painter has to let go of the image before the writer reads it.
    painter.end();
    QString path = dir.filePath(name);
    QImageWriter writer(path, "jpg");
    writer.setQuality(80);
    // The turn is stored as orientation metadata; the pixels are still written in the given size,
    // so a reader has to apply the turn itself.
    writer.setTransformation(transformation);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// Writes the bytes as they are and returns the full path. The file is closed when the local QFile
// goes out of scope, so callers can open it at once. Empty bytes give an existing file of length
// zero.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A mono 16-bit PCM WAV of a quiet 440 Hz tone.
QString writeWav(const QTemporaryDir& dir, const QString& name, double seconds, int rate = 16000)
{
    // With 1.0 second at 16000 samples per second this is 16000 samples, hence 32000 data bytes at
    // two bytes each.
    const int samples = int(seconds * rate);
    const quint32 dataBytes = quint32(samples) * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Tags go out raw because streaming a char pointer with << would put a length in front of it.
    out.writeRawData("RIFF", 4);
    // The size counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk with its
    // header, 8 for the data header, then the samples. 32000 data bytes give 32036.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVE", 4);
    out.writeRawData("fmt ", 4);
    // In order: chunk length, PCM format, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample. The bytes per second and per frame follow from 16-bit mono, so a
    // change of channels or depth must change them too.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (int i = 0; i < samples; ++i)
        out << qint16(std::lround(3000 * std::sin(2 * M_PI * 440 * i / rate)));
    return writeBytes(dir, name, bytes);
}

// Produces the same 20000 bytes on every run, so a failure can be repeated. The sequence starts
// 13, 151 and stays within 0 to 250.
QByteArray garbage()
{
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes.append(char((i * 7919 + 13) % 251));
    return bytes;
}

// Whether the icon, drawn at its size, has fully opaque pixels of exactly `color`.
bool iconHasColor(const QIcon& icon, QIcon::Mode mode, const QColor& color)
{
    // Converting to ARGB32 gives plain, unpremultiplied values that compare directly with
    // QColor::rgb(), whose alpha is 255. Blended edge pixels don't match, but a single solid pixel
    // is enough.
    const QImage image = icon.pixmap(QSize(20, 20), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color.rgb())
                return true;
    return false;
}

} // namespace

// Runs five photo and box pairs through one shared cache, checking for each that there is one
// decoding, the right size, the right orientation and a stable cached result.
TEST(ThumbnailCache, DecodesPhotosScaledIntoTheBoxOnceAndKeepsThem)
{
    QTemporaryDir dir;
    const QString landscape = writePhoto(dir, "landscape.jpg", QSize(4000, 3000));
    const QString portrait = writePhoto(dir, "portrait.jpg", QSize(3000, 4000));
    const QString small = writePhoto(dir, "small.jpg", QSize(200, 100));
    // Stored landscape, to be shown turned upright as a portrait.
    const QString sideways
        = writePhoto(dir, "sideways.jpg", QSize(4000, 3000), QImageIOHandler::TransformationRotate90);
    {
        // Confirms that the orientation survived writing. Without it the sideways case would be
        // just another landscape and would prove nothing about turning. The size is taken from the
        // decoded image because the transform is applied on read.
        QImageReader check(sideways);
        check.setAutoTransform(true);
        ASSERT_EQ(check.read().size(), QSize(3000, 4000)) << "the writer kept no orientation";
    }

    // The expected size uses the smaller of the two ratios, capped at 1. For the portrait,
    // 320/3000 is about 0.107 and 240/4000 is 0.06, so 0.06 wins and gives 180 x 240.
    struct Case {
        const char* name;
        QString path;
        QSize box;
        QSize expected;
    } cases[] = {
        { "landscape fills a box of its aspect", landscape, QSize(320, 240), QSize(320, 240) },
        { "landscape in a square", landscape, QSize(200, 200), QSize(200, 150) },
        { "portrait in a wide box", portrait, QSize(320, 240), QSize(180, 240) },
        { "turned upright before fitting", sideways, QSize(320, 240), QSize(180, 240) },
        { "a small photo is not enlarged", small, QSize(320, 240), QSize(200, 100) },
    };
    ThumbnailCache cache;
    QSignalSpy ready(&cache, &ThumbnailCache::ready);
    bool onUiThread = true;
    // A direct connection runs the lambda in whichever thread emits. A queued one would move it to
    // the cache's own thread and hide a signal sent from a worker. Once false, the flag stays
    // false.
    QObject::connect(
        &cache, &ThumbnailCache::ready, &cache,
        [&onUiThread] { onUiThread = onUiThread && QThread::currentThread() == qApp->thread(); }, Qt::DirectConnection);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spy outlives each case, so it is emptied to let the counts below start from zero.
        ready.clear();
        EXPECT_TRUE(cache.picture(c.path, c.box).isNull());
        EXPECT_TRUE(cache.picture(c.path, c.box).isNull()) << "asked again while decoding";
        ASSERT_TRUE(waitUntil([&] { return ready.count() > 0; }, kTimeout));
        // Leaves time for a second ready() to show up, in case the repeated request above had
        // started its own decoding.
        QTest::qWait(50);
        ASSERT_EQ(ready.count(), 1) << "one decoding per path and size";
        EXPECT_EQ(ready.at(0).at(0).toString(), c.path);
        EXPECT_EQ(ready.at(0).at(1).toSize(), c.box);
        EXPECT_FALSE(ready.at(0).at(2).toBool());

        const QPixmap pixmap = cache.picture(c.path, c.box);
        EXPECT_EQ(pixmap.size(), c.expected);
        EXPECT_FALSE(cache.failed(c.path, c.box));
        // The same corners as the full photo turned upright: a picture fitted but not turned shows
        // the gradient from another corner.
        QImageReader full(c.path);
        full.setAutoTransform(true);
        // scaled() ignores the aspect ratio by default, which does no harm here because the
        // expected size already has the photo's proportions.
        const QImage reference = full.read().scaled(c.expected);
        const QImage image = pixmap.toImage();
        // The points lie two pixels inside each corner, away from the outermost edge. For 320 x
        // 240 they are (2,2), (317,237), (317,2) and (2,237).
        for (const QPoint corner : { QPoint(2, 2), QPoint(c.expected.width() - 3, c.expected.height() - 3),
                 QPoint(c.expected.width() - 3, 2), QPoint(2, c.expected.height() - 3) }) {
            const QColor got = image.pixelColor(corner);
            const QColor want = reference.pixelColor(corner);
            // The summed difference of the three channels may reach 59, which absorbs the
            // different scaling and JPEG decoding paths but not a gradient that starts from
            // another corner.
            EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green())
                    + std::abs(got.blue() - want.blue()),
                60)
                << corner.x() << "," << corner.y();
        }

        // Equal cache keys mean the same pixmap data is handed out again, not an equal copy built
        // anew.
        EXPECT_EQ(cache.picture(c.path, c.box).cacheKey(), pixmap.cacheKey());
        QTest::qWait(50);
        EXPECT_EQ(ready.count(), 1) << "a cached picture starts no decoding";
    }
    EXPECT_TRUE(onUiThread) << "ready() must come on the UI thread";
}

// Covers a path with no file, a file of undecodable bytes and a file of length zero, each with a
// fresh cache so that no failure carries over.
TEST(ThumbnailCache, MissingAndUndecodableFilesFailUntilCleared)
{
    QTemporaryDir dir;
    const QString broken = writeBytes(dir, "broken.jpg", garbage());
    const QString empty = writeBytes(dir, "empty.jpg", {});
    for (const QString& path : { dir.filePath("missing.jpg"), broken, empty }) {
        SCOPED_TRACE(path.toStdString());
        ThumbnailCache cache;
        QSignalSpy ready(&cache, &ThumbnailCache::ready);
        const QSize box(320, 240);
        EXPECT_TRUE(cache.picture(path, box).isNull());
        // wait() reacts to signals emitted after it begins, so the failure has to arrive through
        // the event loop and not from inside picture().
        ASSERT_TRUE(ready.wait(kTimeout));
        EXPECT_TRUE(ready.at(0).at(2).toBool());
        EXPECT_TRUE(cache.failed(path, box));
        // A failure belongs to the path and the box together; the same file at another size has
        // not been tried.
        EXPECT_FALSE(cache.failed(path, QSize(100, 100)));

        EXPECT_TRUE(cache.picture(path, box).isNull());
        QTest::qWait(50);
        EXPECT_EQ(ready.count(), 1) << "a failure is remembered";

        cache.clear();
        EXPECT_FALSE(cache.failed(path, box));
        EXPECT_TRUE(cache.picture(path, box).isNull());
        ASSERT_TRUE(ready.wait(kTimeout)) << "tried again after clear()";
        // The spy was not cleared, so index 1 is the second attempt.
        EXPECT_TRUE(ready.at(1).at(2).toBool());
    }
}

TEST(ThumbnailCache, KeepsTheRecentlyUsedWithinItsBytes)
{
    QTemporaryDir dir;
    const QSize box(320, 240);
    QStringList photos;
    for (const char* name : { "a.jpg", "b.jpg", "c.jpg" })
        photos << writePhoto(dir, name, QSize(800, 600));
    // A 4:3 photo fills the box exactly, at four bytes a pixel: 307200 bytes. The limit of two and
    // a half pictures is 768000, which holds two of them but not three (921600).
    const qint64 onePicture = 320ll * 240 * 4;
    ThumbnailCache cache(2 * onePicture + onePicture / 2);
    QSignalSpy ready(&cache, &ThumbnailCache::ready);

    cache.picture(photos[0], box);
    cache.picture(photos[1], box);
    // Both must be in the cache before the next lookup, otherwise their order of use would depend
    // on which decoding finished first.
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 2; }, kTimeout));
    ASSERT_FALSE(cache.picture(photos[0], box).isNull()); // a is now the most recently used
    cache.picture(photos[2], box);
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 3; }, kTimeout));

    // The evicted photo is asked for last because that lookup starts a new decoding, which could
    // push out one of the other two.
    EXPECT_FALSE(cache.picture(photos[2], box).isNull());
    EXPECT_FALSE(cache.picture(photos[0], box).isNull());
    EXPECT_TRUE(cache.picture(photos[1], box).isNull()) << "the least recently used goes first";
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 4; }, kTimeout)) << "and is decoded again";
}

// Queues eight sizes of one photo, drops those not yet begun, then checks that dropped requests
// can be made again and that a cache may be destroyed in mid-decoding.
TEST(ThumbnailCache, ForgottenRequestsAreNotDecodedAndDestructionWaitsForWorkers)
{
    QTemporaryDir dir;
    const QString photo = writePhoto(dir, "photo.jpg", QSize(4000, 3000));
    QList<QSize> boxes;
    for (int width = 100; width <= 800; width += 100)
        boxes << QSize(width, width);

    ThumbnailCache cache;
    QSignalSpy ready(&cache, &ThumbnailCache::ready);
    for (const QSize& box : boxes)
        cache.picture(photo, box);
    cache.forgetPending();
    cache.waitForDone();
    QTest::qWait(50);
    // The two workers had started on the first two; the rest were never begun.
    ASSERT_EQ(ready.count(), 2);
    // Compared as a set, since the two workers may finish in either order.
    QSet<int> delivered { ready.at(0).at(1).toSize().width(), ready.at(1).at(1).toSize().width() };
    EXPECT_EQ(delivered, (QSet<int> { boxes[0].width(), boxes[1].width() }));
    EXPECT_FALSE(cache.picture(photo, boxes[1]).isNull());

    // Asked for again after being forgotten, a picture is decoded.
    EXPECT_TRUE(cache.picture(photo, boxes.last()).isNull());
    cache.waitForDone();
    // No event loop runs between the wait and this check, so waitForDone() must itself have
    // delivered the result by the time it returns.
    EXPECT_EQ(ready.count(), 3);
    EXPECT_EQ(cache.picture(photo, boxes.last()).size(), QSize(800, 600));

    // Gone while its workers decode: they finish first, and nothing is delivered to the dead cache.
    auto doomed = std::make_unique<ThumbnailCache>();
    for (const QSize& box : boxes)
        doomed->picture(photo, box);
    doomed.reset();
    // Runs the event loop so that a delivery still queued for the destroyed cache would surface
    // within this test.
    QTest::qWait(100);
}

TEST(PhotoViewer, FitsThePhotoOnTheScreenAndCloses)
{
    QTemporaryDir dir;
    const QString big = writePhoto(dir, "big.jpg", QSize(4000, 3000));
    const QString small = writePhoto(dir, "small.jpg", QSize(200, 100));
    const QSize placeholder = QImageReader(Assets::path("images/defaultPic.png")).size();
    // Guards the missing file case below, which compares against this size.
    ASSERT_TRUE(placeholder.isValid());

    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    const QSize available = parent.screen()->availableGeometry().size();
    // Nine tenths of the usable screen in each direction, multiplied before dividing to keep the
    // integer precision: 1920 x 1080 gives 1728 x 972.
    const QSize limit(available.width() * 9 / 10, available.height() * 9 / 10);

    enum class Close { escape, click, button };
    struct Case {
        const char* name;
        QString path;
        Close close;
    } cases[] = {
        { "big photo, Escape", big, Close::escape },
        { "small photo, click", small, Close::click },
        { "missing file, close button", dir.filePath("missing.jpg"), Close::button },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoViewer viewer(c.path, "Leak 7", &parent);
        // open() returns at once, unlike exec(), so the test can go on to inspect and close the
        // dialog.
        viewer.open();
        ASSERT_TRUE(waitUntil([&] { return viewer.isVisible(); }, kTimeout));
        EXPECT_EQ(viewer.windowTitle(), "Leak 7");
        EXPECT_TRUE(viewer.isModal());
        EXPECT_LE(viewer.width(), limit.width());
        EXPECT_LE(viewer.height(), limit.height());

        const QSize shown = viewer.shownSize();
        EXPECT_LE(shown.width(), viewer.width());
        EXPECT_LE(shown.height(), viewer.height());
        if (c.path == big) {
            // Scaled down to nearly fill the window, in the photo's aspect.
            EXPECT_GE(std::max(double(shown.width()) / limit.width(), double(shown.height()) / limit.height()), 0.8)
                << shown.width() << "x" << shown.height();
            EXPECT_NEAR(shown.width() * 3.0 / 4.0, shown.height(), 1.0);
        } else if (c.path == small) {
            EXPECT_EQ(shown, QSize(200, 100)) << "never enlarged";
        } else {
            EXPECT_EQ(shown, placeholder) << "the placeholder stands in for the photo";
        }

        switch (c.close) {
        case Close::escape:
            QTest::keyClick(&viewer, Qt::Key_Escape);
            break;
        case Close::click:
            // Found by object name, here and for the close button, so renaming either widget
            // breaks this test.
            QTest::mouseClick(viewer.findChild<QLabel*>("photo"), Qt::LeftButton);
            break;
        case Close::button:
            QTest::mouseClick(viewer.findChild<QToolButton*>("closePhoto"), Qt::LeftButton);
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return !viewer.isVisible(); }, kTimeout));
    }
}

TEST(MemoButton, PlaysEachPressToTheEndWithoutAnAudioDevice)
{
    QTemporaryDir dir;
    const QString memo = writeWav(dir, "memo.wav", 1.0);
    MemoButton button;
    button.setFile(memo);
    button.show();
    ASSERT_TRUE(button.isEnabled());
    EXPECT_TRUE(iconHasColor(button.icon(), QIcon::Normal, Theme::accent));
    QSignalSpy ended(&button, &MemoButton::playbackEnded);

    for (const int presses : { 1, 2 }) {
        SCOPED_TRACE(presses);
        ended.clear();
        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(&button, Qt::LeftButton);
        // Checked straight after the clicks, before any playback can end. A second press adds a
        // playback and neither stops nor restarts the first.
        EXPECT_EQ(MemoButton::playing(), presses) << "quick presses overlap";
        ASSERT_TRUE(waitUntil([] { return MemoButton::playing() == 0; }, kTimeout));
        ASSERT_EQ(ended.count(), presses);
        // The signal's argument is true for a failure, so false means a normal end.
        for (const QList<QVariant>& args : ended)
            EXPECT_FALSE(args.at(0).toBool()) << "played to its end";
    }

    // A playback outlives its button.
    auto recycled = std::make_unique<MemoButton>();
    recycled->setFile(memo);
    QTest::mouseClick(recycled.get(), Qt::LeftButton);
    recycled.reset();
    // 100 ms is well inside the one second memo, so the count of 1 shows that the sound goes on
    // after its button is deleted.
    QTest::qWait(100);
    EXPECT_EQ(MemoButton::playing(), 1);
    // Waits for the end also because the count is static and would otherwise carry over into a
    // later test.
    EXPECT_TRUE(waitUntil([] { return MemoButton::playing() == 0; }, kTimeout));
}

TEST(MemoButton, FilesThatCannotBePlayed)
{
    QTemporaryDir dir;
    const QString broken = writeBytes(dir, "broken.wav", garbage());
    MemoButton button;
    QSignalSpy ended(&button, &MemoButton::playbackEnded);

    // Without a file the button is grey and does nothing.
    for (const QString& path : { QString(), dir.filePath("missing.wav"), dir.path() }) {
        SCOPED_TRACE(path.toStdString());
        button.setFile(path);
        EXPECT_FALSE(button.isEnabled());
        EXPECT_TRUE(iconHasColor(button.icon(), QIcon::Disabled, Theme::disabled));
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(MemoButton::playing(), 0);
    }

    // Garbage named .wav: its player is released and the button says it failed, naming the file;
    // it stays pressable to try again, and another file makes it a play button again.
    button.setTexts("Memo 1", "This memo cannot be played.");
    // Having a file there is enough to enable the button; that its content is bad comes out on the
    // press.
    button.setFile(broken);
    ASSERT_TRUE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), "Memo 1");
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return MemoButton::playing() == 0; }, kTimeout));
    // The spy has been listening since the start, so a count of one also shows that the clicks on
    // the disabled button emitted nothing.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_TRUE(button.failed());
    EXPECT_TRUE(button.isEnabled());
    // Just the beginning is compared, which leaves open what follows the file name.
    EXPECT_TRUE(button.toolTip().startsWith("This memo cannot be played.\nbroken.wav"))
        << button.toolTip().toStdString();
    EXPECT_TRUE(iconHasColor(button.icon(), QIcon::Normal, Theme::error));
    const QString good = writeWav(dir, "good.wav", 0.2);
    button.setFile(good);
    EXPECT_FALSE(button.failed());
    EXPECT_EQ(button.toolTip(), "Memo 1");
    EXPECT_TRUE(iconHasColor(button.icon(), QIcon::Normal, Theme::accent));

    // A file deleted after the button was pointed at it.
    const QString gone = writeWav(dir, "gone.wav", 0.2);
    button.setFile(gone);
    ASSERT_TRUE(button.isEnabled());
    QFile::remove(gone);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Nothing is waited for here: the press itself has to notice the missing file and report the
    // failure before it returns.
    EXPECT_EQ(MemoButton::playing(), 0);
    ASSERT_EQ(ended.count(), 2);
    EXPECT_TRUE(ended.at(1).at(0).toBool());
    // Unlike the garbage file, which stays pressable, a file that has vanished turns the button
    // off.
    EXPECT_FALSE(button.isEnabled());
}
