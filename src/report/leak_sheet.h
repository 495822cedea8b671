#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/leak.h"
#include "models/leak_repair.h"
#include "models/project.h"
#include "models/project_energy.h"

class AppLocalizations;

// A project's leaks as a table for spreadsheet programs: one row per leak, the figures as numbers,
// written as CSV or as an Excel workbook (XLSX) whose second sheet holds the project's settings and
// totals.

// One cell: nothing, a number, a text, a moment (whole seconds since 1970, shown in local time) or
// a day ("YYYY-MM-DD").
struct SheetCell {
    enum class Kind { Empty, Number, Text, DateTime, Date };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;

    static SheetCell empty() { return {}; }
    static SheetCell of(double value) { return { Kind::Number, value, {} }; }
    static SheetCell of(std::string value) { return { Kind::Text, 0, std::move(value) }; }
    static SheetCell dateTime(std::string seconds) { return { Kind::DateTime, 0, std::move(seconds) }; }
    static SheetCell date(std::string day) { return { Kind::Date, 0, std::move(day) }; }
};

// How a number column shows its figures in a workbook (the value itself is kept whole).
enum class NumberStyle { General, TwoDecimals, Whole };

struct SheetColumn {
    std::string header; // in the chosen language, with the unit: "Loss (l/min)"
    NumberStyle style = NumberStyle::General;
};

// A line of the settings sheet: a label and its value.
struct SheetLine {
    std::string label;
    SheetCell value;
};

struct LeakSheetTexts {
    std::string leaksSheet;            // the first sheet's name, "Leaks"
    std::string settingsSheet;         // "Settings and totals"
    std::string title;                 // the workbook's title, before the project's name
    std::vector<std::string> statuses; // the repair statuses' names, in RepairStatus order
    // A text too long for a workbook's cell: %1 its column, %2 its leak.
    std::string cellTooLong;
};
LeakSheetTexts leakSheetTexts(const AppLocalizations& l10n);

struct LeakSheetInputs {
    LeakSheetTexts texts;
    Project project;
    ProjectEnergy energy;
    // The rows, in this order; the holders replace a record when it changes and never change one in
    // place, so these stay as they are while a worker thread writes them.
    std::vector<std::shared_ptr<const Leak>> leaks;
    // Beside `leaks`: each leak's stored repair, null where it has none (the leak is open).
    std::vector<std::shared_ptr<const LeakRepair>> repairs;
    // Beside `leaks`: the paths of each leak's repair photos below the project's media folder, by
    // slot (missing or empty where it has none).
    std::vector<std::vector<std::string>> repairPhotos;
    std::vector<SheetColumn> columns; // from leakSheetColumns()
    std::vector<SheetLine> settings;  // the second sheet of a workbook
};

// The columns: id, tag, location, group, grade, distance, pressure, sound level, loss, yearly
// cost, energy, CO2, status, assignee, due date, note, created, updated; then energy cost, repair
// cost, payback and repair note; then the repair photos' files, joined by "; ". Headers in the language of `l10n`,
// units the project's.
std::vector<SheetColumn> leakSheetColumns(const AppLocalizations& l10n, const Project& project);

// Told how far the writing is, and asked whether to stop (then the writer throws SheetCancelled).
struct SheetObserver {
    std::function<void(int done, int total)> rows;
    std::function<bool()> cancelled;
};
struct SheetCancelled { };

namespace LeakSheet {

// The cells of leak `index`'s row, in column order.
std::vector<SheetCell> row(const LeakSheetInputs& inputs, std::size_t index);

// RFC 4180: a UTF-8 byte order mark, the header line, then a line per leak, lines ended by CR LF;
// a field holding the delimiter, a quote or a line break is quoted, its quotes doubled. Numbers
// in the shortest form that reads back as the same value, whatever the locale: with a point, or
// with the semicolon as delimiter (the form for spreadsheet programs set to German and other
// languages that write a decimal comma) with a comma, in plain decimal notation; no digit
// grouping. A text starting with "=", "+", "-", "@", a tab or a carriage return gets a leading
// "'", so that no spreadsheet program takes it as a formula. Moments as "YYYY-MM-DD HH:MM:SS" in
// local time.
void writeCsv(const LeakSheetInputs& inputs, char delimiter, const std::function<void(const std::string&)>& sink,
    const SheetObserver& observer = {});

// The workbook at `path`: sheet one the leaks with numbers as number cells, moments and days as
// date cells, the header row frozen and filtered, columns as wide as their longest text; sheet two
// the settings and totals. Written row by row, so memory stays flat however many leaks. Throws
// std::runtime_error naming the failure, and the file as `shownPath` (the one the user chose, where
// `path` is a temporary name beside it).
void writeXlsx(const LeakSheetInputs& inputs, const std::string& path, const std::string& shownPath,
    const SheetObserver& observer = {});

} // namespace LeakSheet
