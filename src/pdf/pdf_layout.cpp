#include "pdf/pdf_layout.h"

#include <charconv>
#include <cmath>
#include <exception>

#include <QTemporaryFile>

#include <cairo-pdf.h>
#include <cairo.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

// A page as laid out: the part of its group's content it holds, and its header and footer.
struct Page {
    std::size_t group = 0;
    BlockPtr content;
    double headerHeight = 0;
    BlockPtr footer;
    double footerHeight = 0;
};

std::string points(double value)
{
    return std::to_string(static_cast<long>(std::ceil(value - 1e-9))) + " pt";
}

// Numbers in cairo's link attributes. Whole points: cairo 1.16 reads a real in an attribute with
// sscanf, which expects the decimal separator of the process's locale, so "12.50" fails under a
// German one (and "12,50" under "C"); a bookmark needs no finer position than a point.
std::string number(double value)
{
    return std::to_string(std::lround(value));
}

// What cairo writes when it finishes (the catalogue, the structure, the trailer), kept for the
// incremental update. The structure grows with the document (a 10,000-leak report writes some
// 35 MB of it there), so it goes to a temporary file and is read back through a mapping, of which
// only the few objects the update looks at are ever touched. Where no temporary file can be made
// it is kept in memory.
class Tail {
public:
    void start()
    {
        if (!file_.open())
            inMemory_ = true;
    }

    // False when the temporary file cannot take more.
    bool append(const char* data, std::size_t size)
    {
        size_ += size;
        if (inMemory_) {
            memory_.append(data, size);
            return true;
        }
        return file_.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
    }

    std::uint64_t size() const { return size_; }

    // The bytes kept; valid until `release`. Empty where they cannot be read back.
    std::string_view view()
    {
        if (inMemory_)
            return memory_;
        if (size_ == 0 || !file_.flush())
            return {};
        const uchar* mapped = file_.map(0, static_cast<qint64>(size_));
        if (!mapped)
            return {};
        return { reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(size_) };
    }

    void release()
    {
        memory_ = std::string();
        file_.close();
    }

private:
    QTemporaryFile file_;
    std::string memory_;
    bool inMemory_ = false;
    std::uint64_t size_ = 0;
};

// The PDF's bytes pass through here; an exception from the sink must not cross cairo's C code,
// so it is kept and thrown again once cairo has returned, and nothing more is written after it.
struct Output {
    const std::function<void(const char* data, std::size_t size)>* sink = nullptr;
    std::exception_ptr error;
    bool closed = false;
    std::uint64_t written = 0; // bytes so far
    Tail* tail = nullptr;      // while cairo finishes
    bool tailLost = false;

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* output = static_cast<Output*>(closure);
        if (output->closed)
            return CAIRO_STATUS_WRITE_ERROR;
        try {
            (*output->sink)(reinterpret_cast<const char*>(data), length);
            output->written += length;
            if (output->tail && !output->tail->append(reinterpret_cast<const char*>(data), length))
                output->tailLost = true;
            return CAIRO_STATUS_SUCCESS;
        } catch (...) {
            output->error = std::current_exception();
            output->closed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
    }
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// The outline's entries as cairo takes them: each one under the latest entry of the level above.
class Outline {
public:
    explicit Outline(cairo_surface_t* surface)
        : surface_(surface)
    {
    }

    void add(const OutlineEntry& entry)
    {
        int parent = CAIRO_PDF_OUTLINE_ROOT;
        for (int level = entry.level - 1; level >= 1; --level) {
            if (static_cast<std::size_t>(level) < latest_.size() && latest_[static_cast<std::size_t>(level)] >= 0) {
                parent = latest_[static_cast<std::size_t>(level)];
                break;
            }
        }
        const std::string link
            = "page=" + std::to_string(entry.page) + " pos=[" + number(entry.x) + " " + number(entry.y) + "]";
        const int id = cairo_pdf_surface_add_outline(surface_, parent, printableUtf8(entry.title).c_str(), link.c_str(),
            static_cast<cairo_pdf_outline_flags_t>(0));
        const auto level = static_cast<std::size_t>(entry.level);
        latest_.resize(std::max(latest_.size(), level + 1), -1);
        latest_[level] = id;
        std::fill(latest_.begin() + static_cast<std::ptrdiff_t>(level) + 1, latest_.end(), -1);
    }

private:
    cairo_surface_t* surface_;
    std::vector<int> latest_; // by level
};

} // namespace

struct Document::Impl {
    DocumentSetup setup;
    std::vector<PageGroup> groups;

    double contentHeight() const { return setup.pageHeight - 2 * setup.margin; }

    // Flows every group over pages. A footer is measured as it reads with `pageCount` pages in
    // all, or with its own page number as the count when the count is not known yet. `checkpoint`
    // is called before each page (and may throw to stop).
    std::vector<Page> layOut(
        TextEngine& text, double width, int pageCount, const std::function<void()>& checkpoint) const
    {
        std::vector<Page> pages;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const PageGroup& group = groups[g];
            const double headerHeight = group.header ? group.header->measure(text, width) : 0;
            BlockPtr rest = group.content;
            do {
                checkpoint();
                const int number = static_cast<int>(pages.size()) + 1;
                Page page;
                page.group = g;
                page.headerHeight = headerHeight;
                if (group.footer) {
                    page.footer = group.footer(number, pageCount > 0 ? pageCount : number);
                    page.footerHeight = page.footer ? page.footer->measure(text, width) : 0;
                }
                const double room = contentHeight() - headerHeight - page.footerHeight;
                if (room < 0)
                    throw LayoutError("The header and footer of page " + std::to_string(number) + " take "
                        + points(headerHeight + page.footerHeight) + ", more than the page's "
                        + points(contentHeight()));
                if (rest) {
                    Split split = rest->split(text, width, room);
                    if (!split.head)
                        throw LayoutError("Cannot lay out page " + std::to_string(number) + ": " + split.blocker
                            + " is " + points(split.blockerHeight) + " tall, more than the " + points(room)
                            + " a page has for it");
                    page.content = std::move(split.head);
                    rest = std::move(split.tail);
                }
                pages.push_back(std::move(page));
            } while (rest);
        }
        return pages;
    }

    // Lays out until every footer knows the page count and is as tall as it was measured.
    std::vector<Page> layOutAll(TextEngine& text, double width, const std::function<void()>& checkpoint) const
    {
        std::vector<Page> pages = layOut(text, width, 0, checkpoint);
        for (int round = 0; round < 4; ++round) {
            const int pageCount = static_cast<int>(pages.size());
            bool same = true;
            std::vector<BlockPtr> footers(pages.size());
            for (std::size_t i = 0; i < pages.size(); ++i) {
                const FooterMaker& maker = groups[pages[i].group].footer;
                if (!maker)
                    continue;
                footers[i] = maker(static_cast<int>(i) + 1, pageCount);
                const double height = footers[i] ? footers[i]->measure(text, width) : 0;
                same = same && std::abs(height - pages[i].footerHeight) <= kFitSlack;
            }
            if (same) {
                for (std::size_t i = 0; i < pages.size(); ++i)
                    pages[i].footer = std::move(footers[i]);
                return pages;
            }
            pages = layOut(text, width, pageCount, checkpoint);
            if (static_cast<int>(pages.size()) == pageCount)
                return pages;
        }
        return pages;
    }
};

Document::Document(DocumentSetup setup)
    : m(std::make_unique<Impl>())
{
    m->setup = std::move(setup);
}

Document::~Document() = default;

void Document::addGroup(PageGroup group)
{
    m->groups.push_back(std::move(group));
}

double Document::contentWidth() const
{
    return m->setup.pageWidth - 2 * m->setup.margin;
}

int Document::write(const std::function<void(const char* data, std::size_t size)>& sink, const WriteObserver& observer)
{
    const DocumentSetup& setup = m->setup;
    const double width = contentWidth();
    if (width <= 0 || m->contentHeight() <= 0)
        throw LayoutError(
            "The margins leave no room on a page of " + points(setup.pageWidth) + " by " + points(setup.pageHeight));
    const auto checkpoint = [&observer] {
        if (observer.cancelled && observer.cancelled())
            throw Cancelled("The writing was cancelled");
    };

    TextEngine text(setup.regularFont, setup.boldFont, setup.fallbackFonts);
    const std::vector<Page> pages = m->layOutAll(text, width, checkpoint);
    const int pageCount = static_cast<int>(pages.size());
    if (observer.pages)
        observer.pages(0, pageCount);

    std::vector<std::vector<ImageUse>> uses(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const ImageCollector collector { setup.imageDpi, &uses[i] };
        if (const BlockPtr& header = m->groups[pages[i].group].header)
            header->collectImages(collector, width);
        if (pages[i].content)
            pages[i].content->collectImages(collector, width);
        if (pages[i].footer)
            pages[i].footer->collectImages(collector, width);
    }
    PictureLoader pictures(std::move(uses), setup.imageThreads);

    Output output;
    output.sink = &sink;
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create_for_stream(&Output::write, &output, setup.pageWidth, setup.pageHeight));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    const auto check = [&] {
        if (output.error)
            std::rethrow_exception(output.error);
        cairo_status_t status = cairo_surface_status(surface.get());
        if (status == CAIRO_STATUS_SUCCESS && cr)
            status = cairo_status(cr.get());
        if (status != CAIRO_STATUS_SUCCESS)
            throw LayoutError(std::string("Cannot write the PDF: ") + cairo_status_to_string(status));
    };

    try {
        check();
        const DocumentInfo& info = setup.info;
        const std::pair<cairo_pdf_metadata_t, const std::string*> metadata[] = {
            { CAIRO_PDF_METADATA_TITLE, &info.title },
            { CAIRO_PDF_METADATA_AUTHOR, &info.author },
            { CAIRO_PDF_METADATA_CREATOR, &info.creator },
        };
        for (const auto& [key, value] : metadata) {
            if (!value->empty())
                cairo_pdf_surface_set_metadata(surface.get(), key, printableUtf8(*value).c_str());
        }
        Outline outline(surface.get());
        Structure structure(cr.get());
        DrawContext ctx;
        ctx.cr = cr.get();
        ctx.text = &text;
        ctx.dpi = setup.imageDpi;
        ctx.outline = [&outline](const OutlineEntry& entry) { outline.add(entry); };
        ctx.structure = &structure;
        // One element holds the whole structure (cairo marks a PDF as tagged only with it); what is
        // drawn outside the elements within it stays outside the structure.
        structure.begin("Document");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            checkpoint();
            const int index = static_cast<int>(i);
            pictures.prefetch(index);
            ctx.page = index + 1;
            ctx.picture = [&pictures, index](
                              const Block* block, QSize pixels) { return pictures.picture(index, block, pixels); };
            const Page& page = pages[i];
            const double x = setup.margin;
            // cairo 1.16 fails the whole document ("invalid tag name, attributes, or nesting")
            // when the first thing drawn on a page is a picture inside a tagged element: every
            // page starts with a white point in its corner, which shows nothing on paper.
            fillRect(cr.get(), 0, 0, 1, 1, Color { 1, 1, 1 });
            // Page headers and footers are page furniture, not part of the text.
            structure.suspend();
            if (const BlockPtr& header = m->groups[page.group].header)
                header->draw(ctx, x, setup.margin, width);
            structure.resume();
            if (page.content)
                page.content->draw(ctx, x, setup.margin + page.headerHeight, width);
            structure.suspend();
            if (page.footer)
                page.footer->draw(ctx, x, setup.pageHeight - setup.margin - page.footerHeight, width);
            structure.resume();
            if (i + 1 == pages.size())
                structure.end("Document");
            cairo_show_page(cr.get());
            // The page is written out: its pictures are no longer needed.
            pictures.release(index);
            check();
            if (observer.pages)
                observer.pages(index + 1, pageCount);
        }
        if (pages.empty())
            structure.end("Document");
        cr.reset();
        Tail tail;
        tail.start();
        output.tail = &tail;
        cairo_surface_finish(surface.get());
        check();
        output.tail = nullptr;

        PdfAdditions additions;
        additions.language = info.language;
        additions.displayDocTitle = !info.title.empty();
        additions.figureAlts = structure.figureAlts();
        additions.actualTexts = structure.actualTexts();
        additions.textElements = structure.textElements();
        additions.metadata = true;
        additions.title = info.title;
        additions.author = info.author;
        additions.creator = info.creator;
        std::string problem;
        std::string update;
        const std::string_view kept = output.tailLost ? std::string_view() : tail.view();
        if (kept.size() == tail.size())
            update = incrementalUpdate(kept, output.written - tail.size(), additions, &problem);
        else
            problem = "the end of the file could not be kept in a temporary file";
        tail.release();
        // A cairo that writes its PDF otherwise still writes a good PDF, only without these.
        if (!problem.empty() && observer.warning)
            observer.warning("The PDF's language or alternative texts are left out: " + problem);
        if (!update.empty())
            sink(update.data(), update.size());
    } catch (...) {
        // What cairo still writes while it is torn down would follow a failure: the sink gets none of it.
        output.closed = true;
        throw;
    }
    return pageCount;
}

} // namespace pdf
