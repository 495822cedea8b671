/*
 * Keeps the table of a leak's editable text fields and runs the editor's save and delete against
 * LeakState. Both commands work on the record shared with the rest of the program, so a save
 * changes that record first and puts a copy back when storing throws. The user is told the result
 * through Dialogs before the Outcome is returned.
 */
#include "commands/leak_commands.h"

#include <map>

#include <QStringList>

#include "commands/conflict.h"
#include "commands/dialogs.h"
#include "l10n/app_localizations.h"
#include "state/leak_state.h"
#include "utils/dates.h"
#include "utils/log.h"

const std::array<LeakFieldInfo, kLeakFieldCount>& leakFields()
{
    using F = LeakField;
    using L = AppLocalizations;
    // leakFieldLabel() picks a row by fieldIndex(), so the rows must stand in the order of
    // LeakField. saveLeak() passes its texts to editedFields() in this same order.
    static const std::array<LeakFieldInfo, kLeakFieldCount> fields { {
        { F::Location, "location", &Leak::location, &L::location, false, 34, 1 },
        { F::Group, "grp", &Leak::grp, &L::group, false, 34, 1 },
        { F::Note, "note", &Leak::note, &L::note, false, 100, 2 },
    } };
    return fields;
}

QString leakFieldLabel(LeakField field, const AppLocalizations& l10n)
{
    return fieldLabel(leakFields()[fieldIndex(field)], l10n);
}

Outcome saveLeak(LeakState& state, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Leak>& leak,
    const QString& location, const QString& group, const QString& note, const FormStarts<kLeakFieldCount>* began,
    bool* reloaded)
{
    // A copy of the record itself, not of the pointer: assigning it back through `*leak` restores
    // the old values for every holder of the record.
    const Leak before = *leak;
    const Json edited = began ? editedFields(leakFields(), { location, group, note }, *began) : Json();
    try {
        leak->location = location.toStdString();
        leak->grp = group.toStdString();
        leak->note = note.toStdString();
        // Stamped inside the try, so a failed save takes the old stamp back together with the
        // texts.
        leak->update_at = Utils::nowSeconds();
        state.updateLeak(leak, began ? &edited : nullptr);
    } catch (const ConflictError& conflict) {
        *leak = before;
        Log::line(std::string("Save leak exception: ") + conflict.what());
        const std::map<std::string, QString> labels {
            { "tag", l10n.tag() },
            { "location", l10n.location() },
            { "grp", l10n.group() },
            { "note", l10n.note() },
        };
        // Cancel keeps what the user typed on the screen; Reload shows the other workstation's.
        const Json read = began ? readBeforeEdits(conflict.current(), edited) : before.toJson();
        if (offerReload(
                dialogs, l10n, l10n.leakNamed().arg(QString::fromStdString(before.tag)), read, conflict, labels)) {
            // Only this branch sets `reloaded`, and nothing here clears it, so the caller has to
            // start it at false. The outcome is still Failed after a reload, since the typed texts
            // were not stored.
            state.reloadLeak(before.id, conflict.current());
            if (reloaded)
                *reloaded = true;
        }
        return Outcome::Failed;
    } catch (const std::exception& e) {
        *leak = before; // the record is the list's own: it must not show what was not stored
        Log::line(std::string("Save leak exception: ") + e.what());
        dialogs.message(l10n.saveLeakError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    dialogs.message(l10n.saveLeak(), l10n.done() + " !", { l10n.ok() });
    return Outcome::Done;
}

Outcome deleteLeak(LeakState& state, Dialogs& dialogs, const AppLocalizations& l10n, const std::shared_ptr<Leak>& leak)
{
    const QString answer = dialogs.confirm(l10n.deleteLeak() + ": " + QString::fromStdString(leak->tag),
        l10n.areYouSureToDelete(), { "yes", l10n.cancel() }, l10n.cancel());
    // Only the literal "yes" deletes; any other answer counts as a cancel.
    if (answer != "yes")
        return Outcome::Cancelled;
    try {
        state.deleteLeak(leak);
    } catch (const std::exception& e) {
        Log::line(std::string("Delete leak exception: ") + e.what());
        dialogs.message(l10n.deleteLeakError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return Outcome::Failed;
    }
    dialogs.message(l10n.deleteLeak(), l10n.done() + " !", { l10n.ok() });
    return Outcome::Done;
}
