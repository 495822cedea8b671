/*
 * Loads the pictures of a document on worker threads, ahead of the page being drawn, and hands
 * them out as cairo surfaces. The constructor takes the uses by page; then, page by page, prefetch
 * queues loads, picture waits for the one it needs and release drops the page's surfaces. Pictures
 * with a unique id are loaded once and kept as long as the loader. The maps have no lock, so these
 * calls belong on one thread; workers hand their results back through futures.
 */
#include <future>
#include <map>
#include <tuple>

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

#include <cairo.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

// Looking further ahead only holds more pictures in memory: one page being drawn while the
// workers decode the next ones is enough to keep them busy.
constexpr int kMaxPagesAhead = 4;

// cairo tells user data apart by the address of the key, so its content does not matter.
const cairo_user_data_key_t kPixelsKey {};

struct SurfaceHolder {
    cairo_surface_t* surface = nullptr;
    ~SurfaceHolder()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};
using Loaded = std::shared_ptr<SurfaceHolder>;
using Pending = std::shared_future<Loaded>;

// An unreadable header gives an invalid size, which matches no picture, so load then decodes the
// bytes and reports the failure there.
QSize jpegSize(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    reader.setAutoTransform(false);
    return reader.size();
}

// The bytes as the PDF stores them: a viewer ignores a JPEG's orientation tag, so the pixels
// beside them are read untransformed as well.
QImage decode(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    return reader.read();
}

void attach(cairo_surface_t* surface, const char* mimeType, const QByteArray& bytes)
{
    // cairo keeps the pointer without copying the bytes, so a QByteArray on the heap holds them
    // until cairo calls the deleter. When the call fails the deleter is not run, hence the delete
    // below.
    auto* held = new QByteArray(bytes);
    const cairo_status_t status = cairo_surface_set_mime_data(
        surface, mimeType, reinterpret_cast<const unsigned char*>(held->constData()),
        static_cast<unsigned long>(held->size()), [](void* data) { delete static_cast<QByteArray*>(data); }, held);
    if (status != CAIRO_STATUS_SUCCESS) {
        delete held;
        throw LayoutError(std::string("Cannot attach a picture's data: ") + cairo_status_to_string(status));
    }
}

// Runs on a worker thread: the picture asked from its loader, as a cairo surface that carries
// the JPEG bytes to store where there are some.
Loaded load(const ImageSource& source, QSize pixels)
{
    if (!source.load)
        throw LayoutError("A picture has nothing to load it from");
    EncodedImage encoded = source.load(pixels);
    QImage image = std::move(encoded.pixels);
    QByteArray jpeg;
    if (encoded.format == EncodedImage::Format::Jpeg) {
        jpeg = std::move(encoded.data);
        // Pixels without bytes are encoded; bytes without pixels, or with pixels of another size,
        // are decoded. So 200x100 pixels beside a 400x200 JPEG are dropped, and the surface has
        // the size of the JPEG it carries.
        if (jpeg.isEmpty()) {
            if (image.isNull())
                throw LayoutError("A JPEG picture came with neither bytes nor pixels");
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "JPEG", 90))
                throw LayoutError("Cannot encode a picture as JPEG");
        } else if (image.isNull() || image.size() != jpegSize(jpeg)) {
            image = decode(jpeg, "JPEG");
        }
        if (image.isNull())
            throw LayoutError("Cannot decode a JPEG picture");
    } else if (image.isNull()) {
        // Without a format name Qt recognises the format from the content.
        image = decode(encoded.data, nullptr);
        if (image.isNull())
            throw LayoutError("Cannot decode a picture");
    }

    // The memory layouts cairo reads as they are on a little-endian machine, without a copy.
    cairo_format_t format = CAIRO_FORMAT_RGB24;
    if (image.hasAlphaChannel()) {
        // cairo wants colours already multiplied by alpha: full red at alpha 128 is stored as red
        // 128, not 255.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        format = CAIRO_FORMAT_ARGB32;
    } else {
        image.convertTo(QImage::Format_RGB32);
    }
    // The surface reads these pixels in place, so the image must outlive it: once the user data is
    // set, destroying the surface deletes the image. Until then it is deleted by hand on failure.
    auto* held = new QImage(std::move(image));
    auto result = std::make_shared<SurfaceHolder>();
    result->surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(held->constBits()), format,
        held->width(), held->height(), static_cast<int>(held->bytesPerLine()));
    if (cairo_surface_status(result->surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(
               result->surface, &kPixelsKey, held, [](void* data) { delete static_cast<QImage*>(data); })
            != CAIRO_STATUS_SUCCESS) {
        const QSize size = held->size();
        delete held;
        throw LayoutError("Cannot make a surface of a picture of " + std::to_string(size.width()) + "x"
            + std::to_string(size.height()) + " pixels");
    }
    if (!jpeg.isEmpty())
        attach(result->surface, CAIRO_MIME_TYPE_JPEG, jpeg);
    // Surfaces with the same unique id are stored once in the PDF.
    if (!source.uniqueId.empty())
        attach(result->surface, CAIRO_MIME_TYPE_UNIQUE_ID,
            QByteArray(source.uniqueId.data(), static_cast<qsizetype>(source.uniqueId.size())));
    return result;
}

using PageKey = std::tuple<const Block*, int, int>;

} // namespace

struct PictureLoader::Impl {
    std::vector<std::vector<ImageUse>> uses;
    std::map<std::string, QSize> uniqueSizes;
    std::map<std::string, Pending> unique;
    std::map<int, std::map<PageKey, Pending>> pages;
    int submitted = 0; // pages whose pictures are asked for
    int threads = 1;
    QThreadPool pool;

    // The block must be an ImageBlock. The task holds it, so it lives until the load ends. The
    // promise is shared because it cannot be copied with the task. An exception is kept in the
    // future and thrown again where picture waits for it.
    Pending start(const std::shared_ptr<const Block>& block, QSize pixels)
    {
        auto promise = std::make_shared<std::promise<Loaded>>();
        Pending future = promise->get_future().share();
        auto image = std::static_pointer_cast<const ImageBlock>(block);
        pool.start([promise, image, pixels] {
            try {
                promise->set_value(load(image->source(), pixels));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future;
    }

    void submit(int page)
    {
        auto& loads = pages[page];
        for (const ImageUse& use : uses[static_cast<std::size_t>(page)]) {
            const std::string& id = static_cast<const ImageBlock&>(*use.block).source().uniqueId;
            if (!id.empty()) {
                if (!unique.contains(id))
                    unique.emplace(id, start(use.block, uniqueSizes[id]));
                continue;
            }
            const PageKey key { use.block.get(), use.pixels.width(), use.pixels.height() };
            if (!loads.contains(key))
                loads.emplace(key, start(use.block, use.pixels));
        }
    }

    // Counts loads whether finished or not, since finished ones hold memory too; pictures with a
    // unique id are not among them.
    std::size_t loadsAfter(int page) const
    {
        std::size_t count = 0;
        for (auto it = pages.upper_bound(page); it != pages.end(); ++it)
            count += it->second.size();
        return count;
    }
};

PictureLoader::PictureLoader(std::vector<std::vector<ImageUse>> uses, int threads)
    : m(std::make_unique<Impl>())
{
    m->uses = std::move(uses);
    m->threads = std::max(threads, 1);
    m->pool.setMaxThreadCount(m->threads);
    for (const auto& page : m->uses) {
        for (const ImageUse& use : page) {
            const std::string& id = static_cast<const ImageBlock&>(*use.block).source().uniqueId;
            if (id.empty())
                continue;
            // One load serves all uses of an id, so it gets the size with the largest area:
            // 250x260 (65,000) replaces 300x200 (60,000). The products are 64-bit so that large
            // sizes do not overflow.
            QSize& size = m->uniqueSizes[id];
            if (static_cast<qint64>(use.pixels.width()) * use.pixels.height()
                > static_cast<qint64>(size.width()) * size.height())
                size = use.pixels;
        }
    }
}

PictureLoader::~PictureLoader()
{
    // The pages not drawn (the writing failed) need none of what is still queued.
    m->pool.clear();
    // Loads already running cannot be stopped, so this waits for them.
    m->pool.waitForDone();
}

void PictureLoader::prefetch(int page)
{
    const int pageCount = static_cast<int>(m->uses.size());
    while (m->submitted < pageCount) {
        // The page itself is submitted whatever the limits. With 4 threads and 3 pictures a page,
        // none with an id, page 0 queues pages 0 to 3: after page 2 there are 6 loads ahead, below
        // 8, and after page 3 there are 9.
        if (m->submitted > page + kMaxPagesAhead
            || (m->submitted > page && m->loadsAfter(page) >= 2 * static_cast<std::size_t>(m->threads)))
            break;
        m->submit(m->submitted++);
    }
}

// Blocks until the picture is loaded, starting the load here if it was not queued. The caller does
// not own the surface: it lasts until the page is released or, with a unique id, until the loader
// is destroyed. The pixels must equal those collected, or the picture is loaded a second time.
cairo_surface_t* PictureLoader::picture(int page, const Block* block, QSize pixels)
{
    const auto& image = static_cast<const ImageBlock&>(*block);
    const std::string& id = image.source().uniqueId;
    if (!id.empty()) {
        if (!m->unique.contains(id))
            m->unique.emplace(
                id, m->start(image.shared_from_this(), m->uniqueSizes.contains(id) ? m->uniqueSizes[id] : pixels));
        return m->unique.at(id).get()->surface;
    }
    auto& loads = m->pages[page];
    const PageKey key { block, pixels.width(), pixels.height() };
    auto it = loads.find(key);
    if (it == loads.end())
        it = loads.emplace(key, m->start(image.shared_from_this(), pixels)).first;
    return it->second.get()->surface;
}

void PictureLoader::release(int page)
{
    // A load still running finishes unheeded, and its surface goes with the last reference.
    m->pages.erase(page);
}

} // namespace pdf
