/*
 * Sums leaks into captioned rows with a count, a loss and a cost, then derives the figures the
 * report's charts need. The text groupings share one routine and the grade grouping has its own,
 * but both fill the rows first and add up the totals last. The remaining functions hold no state:
 * they split finished rows into table-sized pieces, pick a slice's colour and turn a loss into a
 * whole percent.
 */
#include "report/leak_statistics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

void add(StatisticsRow& row, const Leak& leak)
{
    ++row.count;
    row.loss += leak.calculate_loss;
    row.cost += leak.calculate_costs;
}

// Runs once, after the last leak is counted: it adds to the totals, so a second run would double
// totalLoss. Without rows both figures stay 0.
void addTotals(Statistics& stats)
{
    for (const StatisticsRow& row : stats.rows) {
        stats.totalLoss += row.loss;
        stats.largestCount = std::max(stats.largestCount, row.count);
    }
}

// `key` points to the text member to group by, so one loop serves location and group. Texts "A",
// "B", "A" give row A with count 2, then row B with count 1.
Statistics byText(const std::vector<std::shared_ptr<Leak>>& leaks, std::string Leak::*key)
{
    Statistics stats;
    std::unordered_map<std::string, std::size_t> rowOf;
    for (const auto& leak : leaks) {
        const std::string& text = (*leak).*key;
        // The map holds a row's index, not its address, because the vector may move its rows as it
        // grows. The size before the insertion is the index a new row will get.
        auto [it, added] = rowOf.emplace(text, stats.rows.size());
        if (added)
            stats.rows.push_back({ text, 0, 0, 0 });
        add(stats.rows[it->second], *leak);
    }
    addTotals(stats);
    return stats;
}

} // namespace

Statistics statisticsByLocation(const std::vector<std::shared_ptr<Leak>>& leaks)
{
    return byText(leaks, &Leak::location);
}

Statistics statisticsByGroup(const std::vector<std::shared_ptr<Leak>>& leaks)
{
    return byText(leaks, &Leak::grp);
}

Statistics statisticsByGrade(const std::vector<std::shared_ptr<Leak>>& leaks, const std::string& level)
{
    Statistics stats;
    // `grades` and `stats.rows` run in parallel: entry n of one belongs to entry n of the other,
    // so both must grow together.
    std::vector<std::int64_t> grades { 0, 1, 2, 3, 4 };
    for (const std::int64_t grade : grades)
        stats.rows.push_back({ level + " " + std::to_string(grade), 0, 0, 0 });
    for (const auto& leak : leaks) {
        auto it = std::find(grades.begin(), grades.end(), leak->leakage_grade);
        // Taken before push_back, which can invalidate `it`. For an unknown grade it equals the
        // old size: a first grade 7 gives 5, the index of the row appended below.
        std::size_t index = static_cast<std::size_t>(it - grades.begin());
        if (it == grades.end()) {
            grades.push_back(leak->leakage_grade);
            stats.rows.push_back({ level + " " + std::to_string(leak->leakage_grade), 0, 0, 0 });
        }
        add(stats.rows[index], *leak);
    }
    addTotals(stats);
    return stats;
}

// `perTable` must be above zero, since the loop advances by it. 45 rows at 20 give tables of 20,
// 20 and 5; no rows give no table.
std::vector<std::vector<StatisticsRow>> statisticsTables(const std::vector<StatisticsRow>& rows, std::size_t perTable)
{
    std::vector<std::vector<StatisticsRow>> tables;
    for (std::size_t i = 0; i < rows.size(); i += perTable)
        tables.emplace_back(
            rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(std::min(rows.size(), i + perTable)));
    return tables;
}

std::uint32_t chartColor(std::size_t index)
{
    // Eleven hues a line (amber, blue, cyan, deep purple, green, indigo, orange, pink, red, teal,
    // yellow) in shades 900, 800, 700, 900 again, 600, 500, 400, 300, 200, 100; then black.
    // clang-format off
    static const std::uint32_t colors[111] = {
        0xFF6F00, 0x0D47A1, 0x006064, 0x311B92, 0x1B5E20, 0x1A237E, 0xE65100, 0x880E4F, 0xB71C1C, 0x004D40, 0xF57F17,
        0xFF8F00, 0x1565C0, 0x00838F, 0x4527A0, 0x2E7D32, 0x283593, 0xEF6C00, 0xAD1457, 0xC62828, 0x00695C, 0xF9A825,
        0xFFA000, 0x1976D2, 0x0097A7, 0x512DA8, 0x388E3C, 0x303F9F, 0xF57C00, 0xC2185B, 0xD32F2F, 0x00796B, 0xFBC02D,
        0xFF6F00, 0x0D47A1, 0x006064, 0x311B92, 0x1B5E20, 0x1A237E, 0xE65100, 0x880E4F, 0xB71C1C, 0x004D40, 0xF57F17,
        0xFFB300, 0x1E88E5, 0x00ACC1, 0x5E35B1, 0x43A047, 0x3949AB, 0xFB8C00, 0xD81B60, 0xE53935, 0x00897B, 0xFDD835,
        0xFFC107, 0x2196F3, 0x00BCD4, 0x673AB7, 0x4CAF50, 0x3F51B5, 0xFF9800, 0xE91E63, 0xF44336, 0x009688, 0xFFEB3B,
        0xFFCA28, 0x42A5F5, 0x26C6DA, 0x7E57C2, 0x66BB6A, 0x5C6BC0, 0xFFA726, 0xEC407A, 0xEF5350, 0x26A69A, 0xFFEE58,
        0xFFD54F, 0x64B5F6, 0x4DD0E1, 0x9575CD, 0x81C784, 0x7986CB, 0xFFB74D, 0xF06292, 0xE57373, 0x4DB6AC, 0xFFF176,
        0xFFE082, 0x90CAF9, 0x80DEEA, 0xB39DDB, 0xA5D6A7, 0x9FA8DA, 0xFFCC80, 0xF48FB1, 0xEF9A9A, 0x80CBC4, 0xFFF59D,
        0xFFECB3, 0xBBDEFB, 0xB2EBF2, 0xD1C4E9, 0xC8E6C9, 0xC5CAE9, 0xFFE0B2, 0xF8BBD0, 0xFFCDD2, 0xB2DFDB, 0xFFF9C4,
        0x000000,
    };
    // clang-format on
    // Slice i (from 0) takes entry i + 1 of the table as it is counted from 1; more slices than
    // entries start the table again instead of failing the report.
    return colors[index % 111];
}

// `total` must not be zero. A loss of 30 in 400 is 7.5 percent and gives 7, so the percents of a
// chart may add up to less than 100.
int wholePercent(double loss, double total)
{
    return static_cast<int>(std::floor(loss / total * 100));
}
