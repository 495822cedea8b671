#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QLocale>
#include <QString>

#include "models/leak.h"
#include "models/leak_repair.h"

class AppLocalizations;

// Where the rules find a leak's stored repair; the repair state holder is one. The rules read
// repairs only through it, so they need no database.
class RepairLookup {
public:
    virtual ~RepairLookup() = default;
    virtual std::shared_ptr<LeakRepair> findRepairByLeakID(const std::string& leakId) const = 0;
    // A leak without a stored repair is open.
    RepairStatus statusOf(const std::string& leakId) const;

protected:
    RepairLookup() = default;
    RepairLookup(const RepairLookup&) = default;
    RepairLookup& operator=(const RepairLookup&) = default;
};

// Each status's name in the current language, for menus and summaries.
QString repairStatusLabel(RepairStatus status, const AppLocalizations& l10n);

// A due date typed as YYYY-MM-DD or in the short form of `locale` ("15.01.2026"); nothing for
// another text or a day the calendar lacks.
std::optional<QDate> readDueDate(const QString& text, const QLocale& locale = QLocale::system());

// The repair figures of a project's leaks.
struct RepairTotals {
    std::array<int, kRepairStatusCount> leaks {}; // by status
    // Leaks neither repaired nor verified: their losses (in the project's flow unit) and yearly
    // costs go on.
    double openLoss = 0;
    double openCost = 0;
    // The yearly costs of the repaired and verified leaks, which are saved from now on.
    double savedCost = 0;

    int leaksWith(RepairStatus status) const { return leaks[static_cast<std::size_t>(status)]; }
};

// The repair figures of a list of leaks; a leak without a stored repair is open.
RepairTotals repairTotals(const std::vector<std::shared_ptr<Leak>>& leaks, const RepairLookup& repairs);
