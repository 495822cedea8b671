/*
 * Turns the texts of a leak's repair row into a stored repair and writes each change together with
 * a history row naming who made it, when and with what note. A save runs one way: the texts are
 * checked, converted to a record, written inside a transaction while the leak is held, committed,
 * and only then announced to listeners. When a write fails, the transaction is rolled back and the
 * repair list is read again before anyone is told. Marking leaks verified follows the same path
 * for a whole batch, without a form or dialogs. The field table, the column names and the form
 * texts share one index order.
 */
#include "commands/repair_commands.h"

#include <QDate>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "commands/command_transaction.h"
#include "commands/conflict.h"
#include "commands/dialogs.h"
#include "commands/project_settings.h"
#include "data/database.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/leak_format.h"
#include "utils/log.h"
#include "utils/number_format.h"

namespace {

// History rows need ids of their own: several changes of one leak may come within a second, from
// one program or from several.
std::string eventId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The row takes its status and time from the repair, so both must be set on it before this is
// called. An empty author means the user running the program.
RepairEvent eventOf(
    const AppStates& states, const LeakRepair& repair, const std::string& note, const QString& author = QString())
{
    RepairEvent event;
    event.id = eventId();
    event.leak_id = repair.id;
    event.project_id = repair.project_id;
    event.status = repair.status;
    event.changed_by = (author.isEmpty() ? historyAuthor(states) : author).toStdString();
    event.changed_at = repair.update_at;
    event.note = note;
    return event;
}

// A batch of repair writes that failed: the database drops all of them, and the list, which
// took each write as it went through, is read again so that it shows what the file holds.
void undo(AppStates& states, std::optional<ScopedTransaction>& transaction)
{
    // The rollback comes before the reload, since reading first would bring back the writes being
    // dropped. An exception here is only logged, so that the caller can still report the failure
    // that led to it.
    try {
        if (transaction)
            transaction->rollback();
        transaction.reset();
        states.repairState.loadRepairs();
    } catch (const std::exception& e) {
        Log::line(std::string("exception ") + e.what());
    }
}

} // namespace

const std::array<RepairFieldInfo, kRepairFieldCount>& repairFields()
{
    using F = RepairField;
    using R = LeakRepair;
    using L = AppLocalizations;
    // The rows must stay in the order of the enum, because fieldIndex() picks a row by position;
    // kRepairColumns relies on the same order.
    static const std::array<RepairFieldInfo, kRepairFieldCount> fields { {
        { F::Status, "repair_status", &R::status, &L::repairStatus, false, 10, 1, false, "--status" },
        { F::Assignee, "repair_assignee", &R::assignee, &L::repairAssignee, false, 40, 1, false, "--assignee" },
        { F::DueDate, "repair_due_date", &R::due_date, &L::repairDueDate, false, 10, 1, false, "--due" },
        { F::Note, "repair_note", &R::note, &L::repairNote, false, 200, 1, false, "--note" },
        // A number: the save reads it.
        { F::Cost, "repair_cost", nullptr, &L::repairCost, false, 12, 1, false, "--cost" },
    } };
    return fields;
}

RepairForm repairFormOf(const LeakRepair* repair)
{
    // With no stored repair the form shows status open and its other fields as a new record has
    // them.
    LeakRepair open;
    open.status = repairStatusText(RepairStatus::Open);
    RepairForm form = formTextsOf(repairFields(), repair ? *repair : open);
    // The cost has no text member in the table, so its text is filled in here. A cost that was not
    // set leaves the field empty, while a cost of zero is shown.
    if (repair && repair->repair_cost)
        form[fieldIndex(RepairField::Cost)] = QString::fromStdString(Utils::realToString(*repair->repair_cost));
    return form;
}

QString repairFieldLabel(RepairField field, const AppLocalizations& l10n)
{
    return fieldLabel(repairFields()[fieldIndex(field)], l10n);
}

// An empty result means the text passes. Due date and cost may be left empty; a status must be one
// that repairStatusOf() knows.
QString checkRepairField(RepairField field, const QString& text, const AppLocalizations& l10n)
{
    const QString quoted = "\"" + text + "\"";
    switch (field) {
    case RepairField::Status:
        return repairStatusOf(text.toStdString()) ? QString() : l10n.repairStatusUnknown().arg(quoted);
    case RepairField::DueDate: {
        if (text.isEmpty())
            return {};
        if (readDueDate(text))
            return {};
        // A day the calendar lacks is named as such: the form was right.
        static const QRegularExpression pattern("^\\d{4}-\\d{2}-\\d{2}$");
        // For example, 31 February typed as year-month-day digits fits the pattern and gets the
        // "not a date" message; a word such as "soon" gets the one about the form.
        return pattern.match(text.trimmed()).hasMatch() ? l10n.repairDueDateNotADate().arg(quoted)
                                                        : l10n.repairDueDateInvalid().arg(quoted);
    }
    case RepairField::Cost: {
        if (text.trimmed().isEmpty())
            return {};
        const std::optional<double> cost = readLocalNumber(text);
        // Zero passes. A negative number and a text that is no number get the same message.
        return cost && *cost >= 0 ? QString() : l10n.repairCostInvalid().arg(quoted);
    }
    case RepairField::Assignee:
    case RepairField::Note:
        return {};
    }
    return {};
}

QString currentUserName()
{
    // The first variable that is set and not empty wins.
    for (const char* variable : { "USER", "USERNAME", "LOGNAME" }) {
        QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    // A desktop started by a display manager, a service or a job runner may set none of these;
    // the account database still knows who runs the program.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fallback size. The strings of
    // `entry` point into this buffer, so the name must be copied out while it lives.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // A return of 0 with `found` still null means the account has no entry; the numeric user id
    // then stands in for the name.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(geteuid());
}

QString historyAuthor(const AppStates& states)
{
    QString user = currentUserName();
    // Where several workstations write, the history says which one.
    if (states.data.db().database().sharedByWorkstations()) {
        const QString host = QSysInfo::machineHostName();
        if (!host.isEmpty())
            return user + "@" + host;
    }
    return user;
}

namespace {

// The repair a form's texts describe.
LeakRepair repairOfForm(const Leak& leak, const RepairForm& form)
{
    // The general copy comes first, then the fields that need more than copying overwrite it. Text
    // that cannot be read as a cost leaves the cost unset, and `update_at` is left for the caller
    // to fill.
    LeakRepair repair;
    repair.id = leak.id;
    repair.project_id = leak.project_id;
    writeFormTexts(repairFields(), form, repair);
    repair.assignee = form[fieldIndex(RepairField::Assignee)].trimmed().toStdString();
    if (const auto cost = readLocalNumber(form[fieldIndex(RepairField::Cost)]))
        repair.repair_cost = *cost;
    // Stored as YYYY-MM-DD however it was typed.
    if (const auto due = readDueDate(form[fieldIndex(RepairField::DueDate)]))
        repair.due_date = due->toString(Qt::ISODate).toStdString();
    return repair;
}

// The columns the repair form's fields write, in field order.
constexpr const char* kRepairColumns[kRepairFieldCount] = { "status", "assignee", "due_date", "note", "repair_cost" };

// The columns the user changed, each with its value when the editing began.
Json editedRepairColumns(
    const Leak& leak, const RepairForm& form, const FormStarts<kRepairFieldCount>& began, const LeakRepair* stored)
{
    // Fields the user did not begin to edit keep the stored text, so this form is the row as it
    // stood before the edits.
    RepairForm beganForm = repairFormOf(stored);
    for (std::size_t i = 0; i < kRepairFieldCount; ++i) {
        if (began[i])
            beganForm[i] = *began[i];
    }
    // Both forms take the same conversion, so only a change of value counts: an assignee retyped
    // with a trailing space is trimmed to the same name and is not reported as edited.
    const Json from = repairOfForm(leak, beganForm).toJson();
    const Json to = repairOfForm(leak, form).toJson();
    Json edited = Json::object();
    for (std::size_t i = 0; i < kRepairFieldCount; ++i) {
        const char* column = kRepairColumns[i];
        if (began[i] && from.contains(column) && from[column] != to[column])
            edited[column] = from[column];
    }
    return edited;
}

} // namespace

SaveRepairResult saveRepair(AppStates& states, Dialogs& dialogs, const AppLocalizations& l10n, const Leak& leak,
    const RepairForm& form, bool quiet, const FormStarts<kRepairFieldCount>* began, const QString& author)
{
    SaveRepairResult result;
    if (!checkForm(repairFields(), form, result,
            [&](RepairField field, const QString& text) { return checkRepairField(field, text, l10n); }))
        return result;

    auto repair = std::make_shared<LeakRepair>(repairOfForm(leak, form));
    repair->update_at = Utils::nowSeconds();
    const auto stored = states.repairState.findRepairByLeakID(leak.id);
    const Json edited = began ? editedRepairColumns(leak, form, *began, stored.get()) : Json();
    // Declared outside the try block so that the handlers can still roll it back.
    std::optional<ScopedTransaction> transaction;
    try {
        // The repair and its history row are stored together or not at all.
        transaction.emplace(states.data.db().database());
        holdLeak(states, leak.id, leak.project_id);
        // The edited columns are handed over only when a stored repair was there to compare with;
        // otherwise the save gets a null pointer.
        states.repairState.saveRepairNoNotify(
            repair, eventOf(states, *repair, repair->note, author), began && stored ? &edited : nullptr);
        transaction->commit();
    } catch (const ConflictError& conflict) {
        // The transaction ends before the dialog opens, so it does not stay open while the user
        // decides.
        undo(states, transaction);
        Log::line(std::string("Save repair exception: ") + conflict.what());
        std::map<std::string, QString> labels;
        // Keyed by column name, like the JSON records the dialog compares.
        for (const RepairFieldInfo& info : repairFields())
            labels[kRepairColumns[fieldIndex(info.field)]] = (l10n.*info.label)();
        // Cancel keeps what the user typed in the row; Reload shows the other workstation's.
        const Json read
            = began ? readBeforeEdits(conflict.current(), edited) : (stored ? stored->toJson() : Json(nullptr));
        if (offerReload(
                dialogs, l10n, l10n.leakNamed().arg(QString::fromStdString(leak.tag)), read, conflict, labels)) {
            // The list takes the record the conflict carried, then listeners are told. The outcome
            // is not set to Done here; `reloaded` is what tells the caller that the typed texts
            // are to go.
            states.repairState.reloadRecord(leak.id, conflict.current());
            states.repairState.notify();
            result.reloaded = true;
        }
        return result;
    } catch (const std::exception& e) {
        // This handler must follow the one for ConflictError, which is also a std::exception and
        // would otherwise end up here without the offer to reload.
        undo(states, transaction);
        Log::line(std::string("Save repair exception: ") + e.what());
        dialogs.message(l10n.saveRepairError(), l10n.exception() + ": " + QString::fromUtf8(e.what()), { l10n.ok() });
        return result;
    }
    states.repairState.notify();
    result.outcome = Outcome::Done;
    if (!quiet)
        dialogs.message(l10n.saveRepair(), l10n.done() + " !", { l10n.ok() });
    return result;
}

// Gives nothing on success and the error text on failure. One failing leak undoes the whole batch,
// so no leak is left verified on its own.
std::optional<std::string> markVerified(AppStates& states, const std::vector<std::shared_ptr<Leak>>& leaks,
    const Project& confirmedBy, const AppLocalizations& l10n)
{
    // Taken once, so every repair and history row of the batch carries the same time.
    const std::string stamp = Utils::nowSeconds();
    // Passing both values in one arg() call fills the places in a single pass, so a project name
    // that itself contains "%2" is not filled in again.
    const std::string note = l10n.verifiedByResurvey()
                                 .arg(QString::fromStdString(confirmedBy.name), QString::fromStdString(confirmedBy.id))
                                 .toStdString();
    std::optional<ScopedTransaction> transaction;
    try {
        transaction.emplace(states.data.db().database());
        for (const auto& leak : leaks) {
            // The hold comes before the lookup, so the copy below starts from the repair as found
            // under the hold.
            holdLeak(states, leak->id, leak->project_id);
            const auto stored = states.repairState.findRepairByLeakID(leak->id);
            // A copy is changed, not the shared record, and it keeps the assignee, due date, cost
            // and note already stored. The verification note goes into the history row only.
            auto repair = stored ? std::make_shared<LeakRepair>(*stored) : std::make_shared<LeakRepair>();
            repair->id = leak->id;
            repair->project_id = leak->project_id;
            repair->status = repairStatusText(RepairStatus::Verified);
            repair->update_at = stamp;
            states.repairState.saveRepairNoNotify(repair, eventOf(states, *repair, note));
        }
        transaction->commit();
    } catch (const std::exception& e) {
        undo(states, transaction);
        return std::string(e.what());
    }
    states.repairState.notify();
    return std::nullopt;
}

// The lines keep the order in which historyOf() gives the events; a leak without history gives an
// empty list.
std::vector<RepairHistoryLine> repairHistoryLines(
    AppStates& states, const std::string& leakId, const AppLocalizations& l10n)
{
    std::vector<RepairHistoryLine> lines;
    for (const RepairEvent& event : states.repairState.historyOf(leakId)) {
        const auto status = repairStatusOf(event.status);
        // A status this version does not know is shown as stored.
        lines.push_back({ LeakFormat::dateTime(event.changed_at),
            status ? repairStatusLabel(*status, l10n).toStdString() : event.status, event.changed_by, event.note });
    }
    return lines;
}
