/*
 * Turns a refused save into a question that tells a deleted record from a changed one and, for the
 * latter, lists the differing fields.
 */
#include "commands/conflict.h"

#include <QStringList>

#include "commands/dialogs.h"
#include "data/table.h"
#include "l10n/app_localizations.h"

namespace {

QString changedFields(
    const Json& read, const Json& current, const AppLocalizations& l10n, const std::map<std::string, QString>& labels)
{
    QStringList changed;
    // Walks the stored record's columns: one missing from `read` counts as changed, and
    // `update_at` is skipped because it says nothing about which field differs.
    for (const auto& [key, value] : current.items()) {
        if (key == "update_at" || (read.contains(key) && read[key] == value))
            continue;
        const auto label = labels.find(key);
        changed << (label != labels.end() ? label->second : QString::fromStdString(key));
    }
    return changed.join(l10n.listSeparator());
}

} // namespace

bool offerReload(Dialogs& dialogs, const AppLocalizations& l10n, const QString& name, const Json& read,
    const ConflictError& conflict, const std::map<std::string, QString>& labels)
{
    const QString text = conflict.current().is_null()
        ? l10n.deletedElsewhere().arg(name)
        : l10n.changedElsewhere().arg(name, changedFields(read, conflict.current(), l10n, labels));
    // A dialog dismissed without a button gives an empty text, which counts as not reloading.
    return dialogs.confirm(l10n.changedElsewhereTitle(), text, { l10n.reload(), l10n.cancel() }, l10n.cancel())
        == l10n.reload();
}
