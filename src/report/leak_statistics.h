#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/leak.h"

// The figures of the report's statistics pages: leaks grouped by location, by group and by grade.

struct StatisticsRow {
    std::string caption;
    std::int64_t count = 0;
    double loss = 0;
    double cost = 0;
};

struct Statistics {
    std::vector<StatisticsRow> rows;
    double totalLoss = 0;
    std::int64_t largestCount = 0;
};

// One row per distinct text (exact: case and blanks count, the empty text is a key of its own),
// in the order the texts are first met.
Statistics statisticsByLocation(const std::vector<std::shared_ptr<Leak>>& leaks);
Statistics statisticsByGroup(const std::vector<std::shared_ptr<Leak>>& leaks);
// Rows for grades 0 to 4 always, in that order, then any other grade in the order first met; the
// caption is `level` + " " + the grade.
Statistics statisticsByGrade(const std::vector<std::shared_ptr<Leak>>& leaks, const std::string& level);

// The rows dealt out to tables of `perTable` rows each, in order (every row is in a table).
std::vector<std::vector<StatisticsRow>> statisticsTables(
    const std::vector<StatisticsRow>& rows, std::size_t perTable = 20);

// The colour of slice `index` (from 0): the fixed table of 111 colours in order, and round again
// for more slices than the table has.
std::uint32_t chartColor(std::size_t index);

// The whole percent of `loss` in `total`, the fraction dropped.
int wholePercent(double loss, double total);
