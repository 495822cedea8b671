/*
 * Turns stored repairs into statuses, labels and totals, and typed text into due dates. The totals
 * go through statusOf(), so a leak without a repair adds to the open figures.
 */
#include "rules/repair_status.h"

#include <QRegularExpression>

#include "l10n/app_localizations.h"

RepairStatus RepairLookup::statusOf(const std::string& leakId) const
{
    const std::shared_ptr<LeakRepair> repair = findRepairByLeakID(leakId);
    return repair ? repair->repairStatus() : RepairStatus::Open;
}

QString repairStatusLabel(RepairStatus status, const AppLocalizations& l10n)
{
    switch (status) {
    case RepairStatus::Open:
        return l10n.repairOpen();
    case RepairStatus::Assigned:
        return l10n.repairAssigned();
    case RepairStatus::Repaired:
        return l10n.repairRepaired();
    case RepairStatus::Verified:
        return l10n.repairVerified();
    case RepairStatus::Deferred:
        return l10n.repairDeferred();
    }
    return {};
}

std::optional<QDate> readDueDate(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}$");
    // A text of this shape is decided here: 2026-02-30 gives nothing and is not tried again in the
    // locale's form.
    if (iso.match(trimmed).hasMatch()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    // The system's own short form ("15.01.2026" in Germany), with the year in full or short.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // A short form like dd.MM.yy is tried as dd.MM.yyyy first, so a year typed in full is taken as
    // it stands.
    QString fullYear = shortFormat;
    if (!fullYear.contains("yyyy"))
        fullYear.replace("yy", "yyyy");
    for (const QString& format : { fullYear, shortFormat }) {
        QDate date = locale.toDate(trimmed, format);
        // Qt reads a two-digit year as 19xx: 15.01.26 comes out as 1926 and is moved to 2026,
        // while 15.01.75 stays 1975.
        if (date.isValid() && format != fullYear && date.year() < 1950)
            date = date.addYears(100);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

RepairTotals repairTotals(const std::vector<std::shared_ptr<Leak>>& leaks, const RepairLookup& repairs)
{
    RepairTotals totals;
    for (const auto& leak : leaks) {
        const RepairStatus status = repairs.statusOf(leak->id);
        // The status is the array index, so its values have to stay within 0 and
        // kRepairStatusCount - 1.
        ++totals.leaks[static_cast<std::size_t>(status)];
        if (isFixed(status)) {
            totals.savedCost += leak->calculate_costs;
        } else {
            totals.openLoss += leak->calculate_loss;
            totals.openCost += leak->calculate_costs;
        }
    }
    return totals;
}
