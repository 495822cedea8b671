#include "report/leak_sheet.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <ctime>
#include <locale.h>
#include <stdexcept>
#include <string_view>

#include <xlsxwriter.h>

#include "l10n/app_localizations.h"
#include "rules/energy_figures.h"
#include "rules/repair_status.h"
#include "utils/leak_format.h"
#include "utils/number_format.h"

LeakSheetTexts leakSheetTexts(const AppLocalizations& l10n)
{
    LeakSheetTexts texts;
    texts.leaksSheet = l10n.exportLeaksSheet().toStdString();
    texts.settingsSheet = l10n.exportSettingsSheet().toStdString();
    texts.title = l10n.exportTitle().toStdString();
    texts.cellTooLong = l10n.exportCellTooLong().toStdString();
    for (int i = 0; i < kRepairStatusCount; ++i)
        texts.statuses.push_back(repairStatusLabel(static_cast<RepairStatus>(i), l10n).toStdString());
    return texts;
}

std::vector<SheetColumn> leakSheetColumns(const AppLocalizations& t, const Project& project)
{
    const auto unit = [&t](const QString& label, const std::string& unit) {
        return t.exportWithUnit().arg(label, QString::fromStdString(unit)).toStdString();
    };
    const QString currency = QString::fromStdString(project.currency_unit);
    return {
        { t.exportId().toStdString() },
        { t.tag().toStdString() },
        { t.location().toStdString() },
        { t.group().toStdString() },
        { t.grade().toStdString(), NumberStyle::Whole },
        { unit(t.distance(), project.distance_unit) },
        { unit(t.pressure(), project.pressure_unit) },
        { unit(t.soundLevel(), "dB") },
        { t.workOrderLoss().arg(QString::fromStdString(project.flow_unit)).toStdString(), NumberStyle::TwoDecimals },
        { t.workOrderCost().arg(currency).toStdString(), NumberStyle::TwoDecimals },
        { t.exportEnergy().toStdString(), NumberStyle::Whole },
        { t.exportCo2().toStdString(), NumberStyle::TwoDecimals },
        { t.repairStatus().toStdString() },
        { t.repairAssignee().toStdString() },
        { t.repairDueDate().toStdString() },
        { t.note().toStdString() },
        { t.leakCreatedTime().toStdString() },
        { t.leakUpdatedTime().toStdString() },
        { t.exportEnergyCost().arg(currency).toStdString(), NumberStyle::TwoDecimals },
        { unit(t.repairCost(), project.currency_unit), NumberStyle::TwoDecimals },
        { t.exportPayback().toStdString(), NumberStyle::TwoDecimals },
        { t.repairNote().toStdString() },
        { t.repairPhotos().toStdString() },
    };
}

namespace {

// The figures worked out here are kept to the cent (or the hundredth of a kWh): more digits would
// only show the rounding of the arithmetic.
double hundredths(double value)
{
    return std::round(value * 100) / 100;
}

SheetCell textCell(const std::string& text)
{
    return text.empty() ? SheetCell::empty() : SheetCell::of(text);
}

// The shortest text that reads back as the same double, with a point in every locale.
std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A moment as the leak panels show it. The writers look the time zone up once before their first
// row.
std::string localDateTime(const std::string& seconds)
{
    return LeakFormat::dateTime(seconds, Utils::ZoneLookup::Done);
}

} // namespace

namespace LeakSheet {

std::vector<SheetCell> row(const LeakSheetInputs& in, std::size_t index)
{
    const Leak& leak = *in.leaks[index];
    const LeakRepair* repair = index < in.repairs.size() ? in.repairs[index].get() : nullptr;
    const LeakEnergy energy = leakEnergy(leak, in.project, in.energy, repair);
    const auto status = static_cast<std::size_t>(repair ? repair->repairStatus() : RepairStatus::Open);
    const auto optional = [](const std::optional<double>& value) {
        return value ? SheetCell::of(hundredths(*value)) : SheetCell::empty();
    };
    std::vector<SheetCell> cells;
    cells.reserve(23);
    cells.push_back(SheetCell::of(leak.id));
    cells.push_back(textCell(leak.tag));
    cells.push_back(textCell(leak.location));
    cells.push_back(textCell(leak.grp));
    cells.push_back(SheetCell::of(static_cast<double>(leak.leakage_grade)));
    cells.push_back(SheetCell::of(leak.distance));
    cells.push_back(SheetCell::of(leak.pressure));
    cells.push_back(SheetCell::of(leak.sound_level));
    cells.push_back(SheetCell::of(leak.calculate_loss));
    cells.push_back(SheetCell::of(leak.calculate_costs));
    cells.push_back(SheetCell::of(hundredths(energy.kWhPerYear)));
    cells.push_back(SheetCell::of(hundredths(energy.co2KgPerYear)));
    cells.push_back(SheetCell::of(status < in.texts.statuses.size() ? in.texts.statuses[status] : std::string()));
    cells.push_back(repair ? textCell(repair->assignee) : SheetCell::empty());
    cells.push_back(repair && !repair->due_date.empty() ? SheetCell::date(repair->due_date) : SheetCell::empty());
    cells.push_back(textCell(leak.note));
    cells.push_back(SheetCell::dateTime(leak.create_at));
    cells.push_back(SheetCell::dateTime(leak.update_at));
    cells.push_back(optional(energy.energyCostPerYear));
    cells.push_back(repair && repair->repair_cost ? SheetCell::of(*repair->repair_cost) : SheetCell::empty());
    cells.push_back(optional(energy.paybackMonths));
    cells.push_back(repair ? textCell(repair->note) : SheetCell::empty());
    std::string photos;
    if (index < in.repairPhotos.size()) {
        for (const std::string& path : in.repairPhotos[index])
            photos += (photos.empty() ? "" : "; ") + path;
    }
    cells.push_back(textCell(photos));
    return cells;
}

namespace {

// Progress every this many rows: often enough for the bar, rare enough to cost nothing.
constexpr std::size_t kRowsPerStep = 500;

void step(const SheetObserver& observer, std::size_t done, std::size_t total)
{
    if (observer.cancelled && observer.cancelled())
        throw SheetCancelled {};
    if (observer.rows)
        observer.rows(static_cast<int>(done), static_cast<int>(total));
}

void appendCsvField(std::string& out, const std::string& field, char delimiter)
{
    if (field.find_first_of(std::string { delimiter, '"', '\r', '\n' }) == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A number for a spreadsheet program set to a language with a decimal comma (the semicolon form
// is for those): the shortest text that reads back as the same double, in plain decimal notation
// (no exponent, no digit grouping), with a comma.
std::string decimalCommaText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// Spreadsheet programs take a text starting with one of these as a formula (or, for tab and
// carriage return, hide what follows); a leading apostrophe keeps such a note, tag or name text.
bool readAsFormula(const std::string& text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

std::string csvText(const SheetCell& cell, bool decimalComma)
{
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return {};
    case SheetCell::Kind::Number:
        return decimalComma ? decimalCommaText(cell.number) : numberText(cell.number);
    case SheetCell::Kind::DateTime:
        return localDateTime(cell.text);
    case SheetCell::Kind::Text:
        return readAsFormula(cell.text) ? "'" + cell.text : cell.text;
    case SheetCell::Kind::Date:
        return cell.text;
    }
    return {};
}

} // namespace

void writeCsv(const LeakSheetInputs& in, char delimiter, const std::function<void(const std::string&)>& sink,
    const SheetObserver& observer)
{
    // Written in pieces of about this size: a sink call per row would cost more than the row.
    constexpr std::size_t kChunk = 1 << 16;
    tzset();
    std::string out = "\xEF\xBB\xBF";
    const auto endLine = [&] {
        out += "\r\n";
        if (out.size() >= kChunk) {
            sink(out);
            out.clear();
        }
    };
    for (std::size_t c = 0; c < in.columns.size(); ++c) {
        if (c)
            out += delimiter;
        appendCsvField(out, in.columns[c].header, delimiter);
    }
    endLine();
    const bool decimalComma = delimiter == ';';
    const std::size_t total = in.leaks.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (i % kRowsPerStep == 0)
            step(observer, i, total);
        const std::vector<SheetCell> cells = row(in, i);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c)
                out += delimiter;
            appendCsvField(out, csvText(cells[c], decimalComma), delimiter);
        }
        endLine();
    }
    if (!out.empty())
        sink(out);
    step(observer, total, total);
}

namespace {

// The library prints its numbers with printf, which follows the numeric locale: under a German
// one it would write "1,25" into the workbook's XML, which spreadsheet programs cannot read.
// The writing thread uses the C locale for as long as this lives; other threads keep theirs.
class CLocaleOnThisThread {
public:
    CLocaleOnThisThread()
        : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
        , m_previous(m_c ? uselocale(m_c) : static_cast<locale_t>(nullptr))
    {
        if (!m_c)
            throw std::runtime_error("Cannot switch to the C locale for the workbook's numbers");
    }
    ~CLocaleOnThisThread()
    {
        uselocale(m_previous);
        freelocale(m_c);
    }
    CLocaleOnThisThread(const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator=(const CLocaleOnThisThread&) = delete;

private:
    locale_t m_c;
    locale_t m_previous;
};

// The columns a text takes in a spreadsheet's default font: East Asian characters (and emoji) are
// about twice as wide as Latin ones.
double displayWidth(const std::string& text)
{
    double width = 0;
    double line = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        std::size_t length = 1;
        if (byte >= 0xF0)
            length = 4, code = byte & 0x07;
        else if (byte >= 0xE0)
            length = 3, code = byte & 0x0F;
        else if (byte >= 0xC0)
            length = 2, code = byte & 0x1F;
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (code == '\n') {
            // A note of several lines is as wide as its widest line.
            width = std::max(width, line);
            line = 0;
            continue;
        }
        line += code >= 0x1100
                && (code <= 0x115F || (code >= 0x2E80 && code <= 0xA4CF) || (code >= 0xAC00 && code <= 0xD7A3)
                    || (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFE30 && code <= 0xFE4F)
                    || (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x1F300)
            ? 2
            : 1;
    }
    return std::max(width, line);
}

// What a cell reads as on screen in its column's style, for the column's width.
double cellWidth(const SheetCell& cell, NumberStyle style)
{
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return 0;
    case SheetCell::Kind::Number:
        if (style == NumberStyle::TwoDecimals)
            return static_cast<double>(Utils::toFixed(cell.number, 2).size());
        if (style == NumberStyle::Whole)
            return static_cast<double>(Utils::toFixed(cell.number, 0).size());
        return static_cast<double>(std::min<std::size_t>(numberText(cell.number).size(), 11));
    case SheetCell::Kind::DateTime:
        return 19;
    case SheetCell::Kind::Date:
        return 10;
    case SheetCell::Kind::Text:
        return displayWidth(cell.text);
    }
    return 0;
}

// A note may hold a page of text: its column stops at this width and the rest is read in the cell.
constexpr double kMaxColumnWidth = 60;

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" as the library's date; nothing for any other text.
std::optional<lxw_datetime> datetimeOf(const std::string& text)
{
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        if (at + length > text.size())
            return std::nullopt;
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, value);
        if (error != std::errc() || end != text.data() + at + length)
            return std::nullopt;
        return value;
    };
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 || *day < 1
        || *day > 31)
        return std::nullopt;
    lxw_datetime moment { *year, *month, *day, 0, 0, 0 };
    if (text.size() == 19) {
        const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        if (!hour || !minute || !second || text[10] != ' ' || text[13] != ':' || text[16] != ':')
            return std::nullopt;
        moment.hour = *hour;
        moment.min = *minute;
        moment.sec = *second;
    }
    return moment;
}

// The workbook: written when closed; freed without writing anything when the writing stopped
// before (a failure, a cancel).
class Workbook {
public:
    explicit Workbook(const std::string& path)
    {
        lxw_workbook_options options {};
        // Rows go to a temporary file as they are written: a workbook of 100,000 leaks would
        // otherwise be held in memory whole.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        m_book = workbook_new_opt(path.c_str(), &options);
        if (!m_book)
            throw std::runtime_error("Cannot make a workbook at '" + path + "'");
    }
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return m_book; }

    void close(const std::string& path)
    {
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw std::runtime_error("Cannot write '" + path + "' (" + lxw_strerror(error) + ")");
    }

private:
    lxw_workbook* m_book = nullptr;
};

lxw_worksheet* addSheet(lxw_workbook* book, const std::string& name)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
    if (!sheet)
        throw std::runtime_error("Cannot add the sheet '" + name + "' to the workbook");
    return sheet;
}

struct Formats {
    lxw_format* header;
    lxw_format* label;
    lxw_format* dateTime;
    lxw_format* date;
    lxw_format* twoDecimals;
    lxw_format* whole;

    explicit Formats(lxw_workbook* book)
        : header(workbook_add_format(book))
        , label(workbook_add_format(book))
        , dateTime(workbook_add_format(book))
        , date(workbook_add_format(book))
        , twoDecimals(workbook_add_format(book))
        , whole(workbook_add_format(book))
    {
        format_set_bold(header);
        format_set_bottom(header, LXW_BORDER_THIN);
        format_set_bold(label);
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        format_set_num_format(date, "yyyy-mm-dd");
        format_set_num_format(twoDecimals, "0.00");
        format_set_num_format(whole, "0");
    }

    lxw_format* number(NumberStyle style) const
    {
        switch (style) {
        case NumberStyle::TwoDecimals:
            return twoDecimals;
        case NumberStyle::Whole:
            return whole;
        case NumberStyle::General:
            break;
        }
        return nullptr;
    }
};

// Gives the library's answer; `format` is for a text.
lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const SheetCell& cell, NumberStyle style,
    const Formats& formats, lxw_format* format = nullptr)
{
    lxw_error error = LXW_NO_ERROR;
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        break;
    case SheetCell::Kind::Number:
        error = worksheet_write_number(sheet, row, col, cell.number, formats.number(style));
        break;
    case SheetCell::Kind::DateTime:
    case SheetCell::Kind::Date: {
        const bool moment = cell.kind == SheetCell::Kind::DateTime;
        const std::string text = moment ? localDateTime(cell.text) : cell.text;
        if (const auto value = datetimeOf(text)) {
            lxw_datetime datetime = *value;
            error = worksheet_write_datetime(sheet, row, col, &datetime, moment ? formats.dateTime : formats.date);
        } else {
            // Not a date the program knows how to read: kept as it is stored.
            error = worksheet_write_string(sheet, row, col, text.c_str(), nullptr);
        }
        break;
    }
    case SheetCell::Kind::Text:
        error = worksheet_write_string(sheet, row, col, cell.text.c_str(), format);
        break;
    }
    return error;
}

// A cell the library refused, named by `column` and `leakId` (empty outside the leak rows).
[[noreturn]] void cellFailed(
    lxw_error error, const LeakSheetTexts& texts, const std::string& column, const std::string& leakId)
{
    std::string message
        = error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED ? texts.cellTooLong : "%1: " + std::string(lxw_strerror(error));
    const auto put = [&](const std::string& marker, const std::string& value) {
        if (const auto at = message.find(marker); at != std::string::npos)
            message.replace(at, marker.size(), value);
    };
    put("%1", column);
    put("%2", leakId);
    throw std::runtime_error(message);
}

void fitColumns(lxw_worksheet* sheet, const std::vector<double>& widths)
{
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // A little room for the cell's margins and, on the header, the filter's button.
        const double width = std::min(kMaxColumnWidth, widths[c] + 3);
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
    }
}

} // namespace

void writeXlsx(
    const LeakSheetInputs& in, const std::string& path, const std::string& shownPath, const SheetObserver& observer)
{
    const CLocaleOnThisThread cLocale;
    tzset();
    Workbook book(path);
    const Formats formats(book.get());

    const std::string title = in.texts.title + " – " + in.project.name;
    lxw_doc_properties properties {};
    properties.title = const_cast<char*>(title.c_str());
    properties.author = const_cast<char*>("QUOR");
    workbook_set_properties(book.get(), &properties);

    lxw_worksheet* leaks = addSheet(book.get(), in.texts.leaksSheet);
    const std::size_t columns = in.columns.size();
    std::vector<double> widths(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::string& header = in.columns[c].header;
        if (const lxw_error error = writeCell(leaks, 0, static_cast<lxw_col_t>(c), SheetCell::of(header),
                NumberStyle::General, formats, formats.header))
            cellFailed(error, in.texts, header, {});
        // Bold is a little wider.
        widths[c] = displayWidth(header) * 1.1;
    }
    const std::size_t total = in.leaks.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (i % kRowsPerStep == 0)
            step(observer, i, total);
        const std::vector<SheetCell> cells = row(in, i);
        const auto sheetRow = static_cast<lxw_row_t>(i + 1);
        for (std::size_t c = 0; c < cells.size() && c < columns; ++c) {
            const NumberStyle style = in.columns[c].style;
            if (const lxw_error error = writeCell(leaks, sheetRow, static_cast<lxw_col_t>(c), cells[c], style, formats))
                cellFailed(error, in.texts, in.columns[c].header, in.leaks[i]->id);
            widths[c] = std::max(widths[c], cellWidth(cells[c], style));
        }
    }
    fitColumns(leaks, widths);
    worksheet_freeze_panes(leaks, 1, 0);
    if (columns > 0)
        worksheet_autofilter(leaks, 0, 0, static_cast<lxw_row_t>(total), static_cast<lxw_col_t>(columns - 1));

    lxw_worksheet* settings = addSheet(book.get(), in.texts.settingsSheet);
    std::vector<double> settingsWidths(2, 0);
    for (std::size_t i = 0; i < in.settings.size(); ++i) {
        const SheetLine& line = in.settings[i];
        const auto sheetRow = static_cast<lxw_row_t>(i);
        if (const lxw_error error
            = writeCell(settings, sheetRow, 0, SheetCell::of(line.label), NumberStyle::General, formats, formats.label))
            cellFailed(error, in.texts, line.label, {});
        // Totals to the cent; whole numbers and the settings as they are.
        const bool whole = line.value.number == std::floor(line.value.number);
        const NumberStyle style
            = line.value.kind == SheetCell::Kind::Number && !whole && std::abs(line.value.number) >= 1
            ? NumberStyle::TwoDecimals
            : NumberStyle::General;
        if (const lxw_error error = writeCell(settings, sheetRow, 1, line.value, style, formats))
            cellFailed(error, in.texts, line.label, {});
        settingsWidths[0] = std::max(settingsWidths[0], displayWidth(line.label) * 1.1);
        settingsWidths[1] = std::max(settingsWidths[1], cellWidth(line.value, style));
    }
    fitColumns(settings, settingsWidths);

    step(observer, total, total);
    book.close(shownPath);
}

} // namespace LeakSheet
