/*
 * While pages are drawn, Structure opens and closes cairo's tags and notes, in drawing order, the
 * figures' alternative texts and the texts that stand in for what is drawn. When the file is
 * complete, incrementalUpdate reads its end with Scanner, finds the catalogue and the structure
 * elements, and returns bytes to append that define those objects again with extra entries.
 * Recorded texts and elements in the file are matched by order alone, so the counts are compared
 * before a text is attached. Bytes already written are not touched.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include <QString>

#include <cairo.h>

#include "pdf/private/pdf_layout_internal.h"

namespace pdf {

namespace {

// Both the count kept while drawing and the count made in the finished file ask here. If the two
// used different sets of roles, every later index would shift and texts would no longer meet their
// elements.
bool isTextRole(std::string_view role)
{
    return role == "P" || role == "H1" || role == "H2" || role == "H3";
}

} // namespace

// Stores on open_ whether the tag was really written, even when it was not, so that each begin has
// an entry for its end to pop. A null actualText means no replacement; an empty string is recorded
// like any other.
void Structure::begin(const char* tag, const std::string* actualText)
{
    const bool written = suspended_ == 0;
    if (written) {
        cairo_tag_begin(cr_, tag, "");
        if (isTextRole(tag)) {
            // The index is taken before the count goes up: after two earlier text elements the
            // pair is (2, text), and incrementalUpdate stands at 2 when it meets the same element.
            // The pairs are thus in rising order, which its single pass relies on.
            if (actualText)
                actualTexts_.emplace_back(textElements_, *actualText);
            ++textElements_;
        }
    }
    open_.push_back(written);
}

// Goes by what begin stored, not by suspended_ as it is now: an element opened before a suspension
// is still closed, and one that was skipped sends cairo no unmatched end. With nothing open it
// does nothing.
void Structure::end(const char* tag)
{
    if (open_.empty())
        return;
    if (open_.back())
        cairo_tag_end(cr_, tag);
    open_.pop_back();
}

void Structure::beginFigure(const std::string& alt)
{
    const bool written = suspended_ == 0;
    if (written) {
        cairo_tag_begin(cr_, "Figure", "");
        // An empty text is pushed too: the list needs one entry per Figure tag, or the later ones
        // would move to the wrong figures.
        figureAlts_.push_back(alt);
    }
    open_.push_back(written);
    // A figure is read as its alternative text: what it is drawn of is not tagged again.
    suspend();
}

void Structure::endFigure()
{
    resume();
    end("Figure");
}

namespace {

// Just enough of PDF's syntax to read what cairo writes at the end of a file: the objects of its
// cross-reference table, their dictionaries and the trailer.
class Scanner {
public:
    // The scanner keeps a view only, so the text must outlive it; pos is an index into that text,
    // not an offset in the file.
    Scanner(std::string_view text, std::size_t pos)
        : text_(text)
        , pos_(pos)
    {
    }

    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= text_.size(); }

    static bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
    static bool isDelimiter(char c)
    {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
            || c == '%';
    }

    // A comment, from "%" to the end of its line, counts as blank space. String contents are never
    // passed through here, as "%" is an ordinary character there.
    void skipWhite()
    {
        while (!atEnd()) {
            if (isWhite(text_[pos_])) {
                ++pos_;
            } else if (text_[pos_] == '%') {
                while (!atEnd() && text_[pos_] != '\n' && text_[pos_] != '\r')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // Matches whole words only: "R" is found in "0 R>>" but not in "0 RG". After a mismatch only
    // blanks have been skipped, so the caller can try another word from the same place.
    bool keyword(std::string_view word)
    {
        skipWhite();
        if (text_.substr(pos_, word.size()) != word)
            return false;
        const std::size_t after = pos_ + word.size();
        if (after < text_.size() && !isWhite(text_[after]) && !isDelimiter(text_[after]))
            return false;
        pos_ = after;
        return true;
    }

    // Unsigned decimal digits only: "0000000017" gives 17. A sign, a letter or a value beyond 64
    // bits gives nullopt, with nothing but blanks skipped.
    std::optional<std::uint64_t> integer()
    {
        skipWhite();
        std::uint64_t value = 0;
        const auto result = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value);
        if (result.ec != std::errc() || result.ptr == text_.data() + pos_)
            return std::nullopt;
        pos_ = static_cast<std::size_t>(result.ptr - text_.data());
        return value;
    }

    // Skips one object (an indirect reference counts as one); false at anything else.
    bool skipObject()
    {
        skipWhite();
        if (atEnd())
            return false;
        const char c = text_[pos_];
        if (c == '/') {
            ++pos_;
            while (!atEnd() && !isWhite(text_[pos_]) && !isDelimiter(text_[pos_]))
                ++pos_;
            return true;
        }
        if (c == '(')
            return skipLiteralString();
        // Must come before the test for a single "<", which would take a dictionary for a
        // hexadecimal string and stop at its first ">".
        if (c == '<' && text_.substr(pos_, 2) == "<<")
            return skipDictionary();
        if (c == '<') {
            const std::size_t close = text_.find('>', pos_);
            if (close == std::string_view::npos)
                return false;
            pos_ = close + 1;
            return true;
        }
        if (c == '[') {
            ++pos_;
            for (;;) {
                skipWhite();
                if (atEnd())
                    return false;
                if (text_[pos_] == ']') {
                    ++pos_;
                    return true;
                }
                if (!skipObject())
                    return false;
            }
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            const std::size_t start = pos_;
            ++pos_;
            while (!atEnd() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
                ++pos_;
            // "12 0 R" is one object.
            const std::size_t afterNumber = pos_;
            // A second scanner looks ahead so that pos_ stays put when this is no reference. In
            // "[0 0 595 842]" the first 0 is followed by an integer but no "R", so it is skipped
            // alone and the next 0 is read as an object of its own.
            Scanner ahead(text_, pos_);
            if (text_[start] != '-' && ahead.integer() && ahead.keyword("R")) {
                pos_ = ahead.pos();
                return true;
            }
            pos_ = afterNumber;
            return true;
        }
        if (keyword("true") || keyword("false") || keyword("null"))
            return true;
        return false;
    }

    // The entries of the dictionary that starts here, each key ("/Type") with its value's text.
    std::optional<std::map<std::string, std::string_view>> dictionary()
    {
        // The values are views into the scanned text and live no longer than it does. A repeated
        // key keeps its last value; a dictionary that is malformed or cut off gives nullopt.
        skipWhite();
        const std::size_t start = pos_;
        if (text_.substr(pos_, 2) != "<<")
            return std::nullopt;
        pos_ += 2;
        std::map<std::string, std::string_view> entries;
        for (;;) {
            skipWhite();
            if (atEnd())
                return std::nullopt;
            if (text_.substr(pos_, 2) == ">>") {
                pos_ += 2;
                break;
            }
            if (text_[pos_] != '/')
                return std::nullopt;
            const std::size_t keyStart = pos_;
            skipObject();
            const std::string key(text_.substr(keyStart, pos_ - keyStart));
            skipWhite();
            const std::size_t valueStart = pos_;
            if (!skipObject())
                return std::nullopt;
            entries[key] = text_.substr(valueStart, pos_ - valueStart);
        }
        dictionaryStart_ = start;
        return entries;
    }
    std::size_t dictionaryStart() const { return dictionaryStart_; }

private:
    // Starts on the opening bracket, which takes depth to 1. In "(a(b)c)" depth runs 1, 2, 1, 0
    // and the string ends at the last bracket; the character after a backslash is skipped, so "\)"
    // does not close anything.
    bool skipLiteralString()
    {
        int depth = 0;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '\\') {
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0)
                    return true;
            }
        }
        return false;
    }

    // The nested entries are read only to find where they end, then dropped. pos_ moves only if
    // the whole dictionary could be read.
    bool skipDictionary()
    {
        Scanner inner(text_, pos_);
        if (!inner.dictionary())
            return false;
        pos_ = inner.pos();
        return true;
    }

    std::string_view text_;
    std::size_t pos_;
    std::size_t dictionaryStart_ = 0;
};

// A text string: literal when it is printable ASCII, else UTF-16BE with its byte order mark.
std::string pdfText(const std::string& utf8)
{
    // Tabs and line breaks fail this test as well and take the UTF-16 form. An empty text passes
    // and becomes "()".
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (ascii) {
        std::string out = "(";
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + ")";
    }
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "<FEFF";
    // QString holds UTF-16 units, so "é" becomes <FEFF00E9> and a character beyond U+FFFF gives
    // two units, a surrogate pair. The shifts 12, 8, 4, 0 write the highest digit first.
    for (const QChar unit : QString::fromStdString(utf8)) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(unit.unicode() >> shift) & 0xF];
    }
    return out + ">";
}

struct ObjectRef {
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
};

// Working byte by byte suits UTF-8, since the bytes of its longer characters are all 0x80 or above
// and never look like markup. The cast to unsigned char below keeps those bytes from comparing as
// negative and being dropped.
std::string xmlText(const std::string& utf8)
{
    std::string out;
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0 at all.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                out += c;
        }
    }
    return out;
}

// An XMP packet as PDF/UA asks for it: its identification, and the title a reader announces.
std::string xmpPacket(const PdfAdditions& additions)
{
    std::string xmp
        = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
          " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
          "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
          "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
          "   <pdfuaid:part>1</pdfuaid:part>\n"
          "   <dc:format>application/pdf</dc:format>\n";
    // An empty field leaves its whole element out instead of writing an empty one.
    if (!additions.title.empty())
        xmp += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlText(additions.title)
            + "</rdf:li></rdf:Alt></dc:title>\n";
    if (!additions.author.empty())
        xmp += "   <dc:creator><rdf:Seq><rdf:li>" + xmlText(additions.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!additions.language.empty())
        xmp += "   <dc:language><rdf:Bag><rdf:li>" + xmlText(additions.language)
            + "</rdf:li></rdf:Bag></dc:language>\n";
    if (!additions.creator.empty())
        xmp += "   <xmp:CreatorTool>" + xmlText(additions.creator) + "</xmp:CreatorTool>\n";
    xmp += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"r\"?>";
    return xmp;
}

// "12 0 R" gives { 12, 0 }; a value written in place, such as a dictionary, gives nullopt.
std::optional<ObjectRef> referenceOf(std::string_view value)
{
    Scanner scan(value, 0);
    const auto number = scan.integer();
    const auto generation = scan.integer();
    if (!number || !generation || !scan.keyword("R"))
        return std::nullopt;
    return ObjectRef { *number, *generation };
}

// An object of the tail: where its dictionary is and what it holds.
struct TailObject {
    ObjectRef ref;
    // Indexes into the tail, not file offsets. The entries are views into the tail too, so it must
    // outlive this object.
    std::size_t dictStart = 0;
    std::size_t dictEnd = 0; // just past its ">>"
    std::map<std::string, std::string_view> entries;
};

// The object's own "12 0 obj" line must agree with the number and generation looked up, so a wrong
// offset yields nullopt instead of some other object's dictionary. An object that is not a
// dictionary gives nullopt as well.
std::optional<TailObject> objectAt(std::string_view tail, std::size_t at, ObjectRef ref)
{
    Scanner scan(tail, at);
    const auto number = scan.integer();
    const auto generation = scan.integer();
    if (!number || *number != ref.number || !generation || *generation != ref.generation || !scan.keyword("obj"))
        return std::nullopt;
    auto entries = scan.dictionary();
    if (!entries)
        return std::nullopt;
    return TailObject { ref, scan.dictionaryStart(), scan.pos(), std::move(*entries) };
}

// The dictionary with `extra` entries before its closing ">>".
std::string withEntries(std::string_view tail, const TailObject& object, const std::string& extra)
{
    // "<< /S /TH >>" loses its ">>" and the blank before it, then gets the extra lines and a new
    // ">>". Each extra must end in a line break. As "endobj" follows directly, this suits only
    // objects without a stream.
    std::string_view dict = tail.substr(object.dictStart, object.dictEnd - object.dictStart);
    dict.remove_suffix(2);
    while (!dict.empty() && Scanner::isWhite(dict.back()))
        dict.remove_suffix(1);
    return std::to_string(object.ref.number) + " " + std::to_string(object.ref.generation) + " obj\n"
        + std::string(dict) + "\n" + extra + ">>\nendobj\n";
}

} // namespace

// The tail is the last part of the file, up to its very end, and tailOffset is where it begins in
// the file. An empty result means nothing is to be appended, with the reason in `problem` if there
// is one; a result that is not empty may still come with a problem, when only some of the
// additions could be made.
std::string incrementalUpdate(
    std::string_view tail, std::uint64_t tailOffset, const PdfAdditions& additions, std::string* problem)
{
    const auto fail = [problem](const std::string& why) {
        if (problem)
            *problem = why;
        return std::string();
    };

    // startxref <offset> %%EOF
    const std::size_t startxref = tail.rfind("startxref");
    if (startxref == std::string_view::npos)
        return fail("no startxref at the end of the file");
    Scanner scan(tail, startxref + 9);
    const auto xrefOffset = scan.integer();
    // Offsets in the file count from its start: with tailOffset 1000, a table at 1500 is at index
    // 500 of the tail. The first comparison has to come before the subtraction, which would wrap
    // around for unsigned numbers.
    if (!xrefOffset || *xrefOffset < tailOffset || *xrefOffset - tailOffset >= tail.size())
        return fail("the cross-reference table is not where it was expected");

    // A classic cross-reference table (cairo writes no cross-reference streams).
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> offsets; // number: offset, generation
    scan = Scanner(tail, static_cast<std::size_t>(*xrefOffset - tailOffset));
    if (!scan.keyword("xref"))
        return fail("no classic cross-reference table");
    // Each section opens with its first object number and a count, then has one line per object.
    // Something unreadable ends in a failure, so the loop cannot run on without a trailer.
    while (!scan.keyword("trailer")) {
        const auto first = scan.integer();
        const auto count = scan.integer();
        if (!first || !count)
            return fail("a cross-reference table that cannot be read");
        for (std::uint64_t i = 0; i < *count; ++i) {
            const auto offset = scan.integer();
            const auto generation = scan.integer();
            scan.skipWhite();
            if (!offset || !generation || scan.atEnd())
                return fail("a cross-reference entry that cannot be read");
            // The letter after the two numbers tells an object in use (n) from a free one (f).
            // Free entries are read past but not kept, so a later lookup does not find them.
            const char type = tail[scan.pos()];
            scan = Scanner(tail, scan.pos() + 1);
            if (type == 'n')
                offsets[*first + i] = { *offset, *generation };
        }
    }
    const auto trailer = scan.dictionary();
    if (!trailer || !trailer->count("/Size") || !trailer->count("/Root"))
        return fail("a trailer without /Size or /Root");
    const auto root = referenceOf(trailer->at("/Root"));
    if (!root)
        return fail("a trailer whose /Root is no reference");

    // Finds an object by number, or gives nullopt when it is not in the table, starts before the
    // tail or cannot be read. Callers treat all three alike.
    const auto inTail = [&](std::uint64_t number) -> std::optional<TailObject> {
        const auto it = offsets.find(number);
        if (it == offsets.end() || it->second.first < tailOffset || it->second.first - tailOffset >= tail.size())
            return std::nullopt;
        return objectAt(tail, static_cast<std::size_t>(it->second.first - tailOffset), { number, it->second.second });
    };

    std::map<std::uint64_t, std::string> replaced; // object number: its new text
    std::map<std::uint64_t, std::string> added;    // the same for new objects

    const auto size = Scanner(trailer->at("/Size"), 0).integer();
    if (!size)
        return fail("a trailer whose /Size is no number");
    // /Size is one more than the highest object number, so it is the first free one. With /Size 40
    // the metadata becomes object 40 and the new trailer says 41.
    std::uint64_t nextNumber = *size;

    const auto catalog = inTail(root->number);
    if (!catalog)
        return fail("the catalogue is not among the last objects written");
    std::string catalogExtra;
    // As with the other additions below, an entry the object already has is left alone, so no key
    // appears twice in a dictionary.
    if (additions.metadata && !catalog->entries.count("/Metadata")) {
        const std::string xmp = xmpPacket(additions);
        const std::uint64_t number = nextNumber++;
        // Not compressed: checkers and search tools read the packet as it stands.
        added[number] = std::to_string(number) + " 0 obj\n<< /Type /Metadata /Subtype /XML /Length "
            + std::to_string(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream\nendobj\n";
        catalogExtra += "   /Metadata " + std::to_string(number) + " 0 R\n";
    }
    if (!additions.language.empty() && !catalog->entries.count("/Lang"))
        catalogExtra += "   /Lang " + pdfText(additions.language) + "\n";
    if (additions.displayDocTitle && !catalog->entries.count("/ViewerPreferences"))
        catalogExtra += "   /ViewerPreferences << /DisplayDocTitle true >>\n";
    if (!catalogExtra.empty())
        replaced[root->number] = withEntries(tail, *catalog, catalogExtra);

    std::string figureProblem;
    {
        // The Figure elements in the order they are written, and the header cells.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> byOffset; // offset, number
        byOffset.reserve(offsets.size());
        for (const auto& [number, entry] : offsets)
            byOffset.emplace_back(entry.first, number);
        // Object numbers need not follow the order of writing, so the elements are walked by file
        // offset.
        std::sort(byOffset.begin(), byOffset.end());
        std::vector<TailObject> figures;
        std::map<std::uint64_t, std::string> actual; // kept only when every text element is found
        std::size_t textElements = 0;
        auto nextActual = additions.actualTexts.begin();
        for (const auto& [offset, number] : byOffset) {
            // Elements that lie before the tail are not counted; the totals then differ and the
            // comparisons further down keep texts from being attached by a wrong index.
            if (offset < tailOffset)
                continue;
            auto object = inTail(number);
            if (!object)
                continue;
            const auto type = object->entries.find("/Type");
            const auto role = object->entries.find("/S");
            if (type == object->entries.end() || type->second != "/StructElem" || role == object->entries.end())
                continue;
            if (role->second == "/Figure") {
                figures.push_back(std::move(*object));
            } else if (isTextRole(role->second.substr(1))) {
                // With a first pair of (2, text), the elements counted 0 and 1 pass by and the
                // third one gets the text. nextActual moves on even where the element has an
                // /ActualText already, or it would wait at an index that has gone by.
                if (nextActual != additions.actualTexts.end() && nextActual->first == textElements) {
                    if (!object->entries.count("/ActualText"))
                        actual[number]
                            = withEntries(tail, *object, "   /ActualText " + pdfText(nextActual->second) + "\n");
                    ++nextActual;
                }
                ++textElements;
            } else if (role->second == "/TH" && !object->entries.count("/A"))
                // Every header cell the tables draw heads its column.
                replaced[number] = withEntries(tail, *object, "   /A << /O /Table /Scope /Column >>\n");
        }
        if (!additions.actualTexts.empty()) {
            // All or none: a single element too many or too few would put replacement texts on the
            // wrong words, so a mismatch drops them all and is reported.
            if (textElements == additions.textElements && nextActual == additions.actualTexts.end())
                replaced.merge(actual);
            else
                figureProblem = std::to_string(textElements) + " text elements in the file for "
                    + std::to_string(additions.textElements) + " drawn";
        }
        if (figures.size() != additions.figureAlts.size()) {
            figureProblem = std::to_string(figures.size()) + " figures in the file for "
                + std::to_string(additions.figureAlts.size()) + " alternative texts";
        } else {
            // An empty alternative text leaves its figure as cairo wrote it, but still takes up
            // its place in the list.
            for (std::size_t i = 0; i < figures.size(); ++i) {
                if (!additions.figureAlts[i].empty() && !figures[i].entries.count("/Alt"))
                    replaced[figures[i].ref.number]
                        = withEntries(tail, figures[i], "   /Alt " + pdfText(additions.figureAlts[i]) + "\n");
            }
        }
    }

    // With nothing to change no update is written; the problem is then empty unless the counts
    // above disagreed.
    if (replaced.empty() && added.empty())
        return fail(figureProblem);
    if (problem)
        *problem = figureProblem;

    std::string update;
    // Keeps the first new object off the line that ends the old file. The break is part of
    // `update`, so the offsets computed from its size include it.
    if (tail.empty() || (tail.back() != '\n' && tail.back() != '\r'))
        update += '\n';
    const std::uint64_t start = tailOffset + tail.size();
    std::map<std::uint64_t, std::uint64_t> newOffsets;
    for (const auto* objects : { &replaced, &added }) {
        for (const auto& [number, text] : *objects) {
            // Recorded before the text is added, so it is the file offset of the object's first
            // byte. The two maps share no number, as new objects are numbered from /Size up.
            newOffsets[number] = start + update.size();
            update += text;
        }
    }
    const std::uint64_t newXref = start + update.size();
    update += "xref\n";
    // Numbers that follow one another share a section: 3, 7, 8 and 40 give the sections "3 1", "7
    // 2" and "40 1". The inner loop moves `it` along, so it ends on the start of the next run.
    for (auto it = newOffsets.begin(); it != newOffsets.end();) {
        auto last = it;
        std::uint64_t count = 1;
        while (std::next(last) != newOffsets.end() && std::next(last)->first == last->first + 1) {
            ++last;
            ++count;
        }
        update += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (std::uint64_t i = 0; i < count; ++i, ++it) {
            char entry[32];
            // An entry is 20 bytes, blank and line break included, because readers find entries by
            // counting bytes. A redefined object keeps its generation; a new one has 0.
            std::snprintf(entry, sizeof entry, "%010llu %05llu n \n", static_cast<unsigned long long>(it->second),
                static_cast<unsigned long long>(added.count(it->first) ? 0 : offsets.at(it->first).second));
            update += entry;
        }
    }
    update
        += "trailer\n<< /Size " + std::to_string(nextNumber) + "\n   /Root " + std::string(trailer->at("/Root")) + "\n";
    // Readers start from the newest trailer, so the document's information and identifier are
    // carried over from the old one where it has them.
    for (const char* key : { "/Info", "/ID" }) {
        if (const auto it = trailer->find(key); it != trailer->end())
            update += "   " + std::string(key) + " " + std::string(it->second) + "\n";
    }
    // /Prev leads to the old table, where a reader finds every object that was not defined again;
    // startxref gives the new table's place in the whole file.
    update += "   /Prev " + std::to_string(*xrefOffset) + "\n>>\nstartxref\n" + std::to_string(newXref) + "\n%%EOF\n";
    return update;
}

} // namespace pdf
