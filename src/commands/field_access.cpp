/*
 * Answers a phone's requests about projects, leaks, repairs and media, mostly as JSON. Reading
 * goes through the state holders, while saving a repair first compares with the stored row. The
 * two are tied by a state text: the leak's details hand it out, and a save must send it back
 * unchanged or is refused as a conflict. Media works in a similar round trip, with ids given out
 * in the details and later resolved to a file inside the project's folder.
 */
#include "commands/field_access.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "commands/dialogs.h"
#include "commands/field_photos.h"
#include "commands/repair_commands.h"
#include "data/media_files.h"
#include "data/table.h"
#include "l10n/app_localizations.h"
#include "rules/energy_figures.h"
#include "rules/leak_filter.h"
#include "rules/repair_status.h"
#include "state/app_states.h"
#include "utils/dates.h"
#include "utils/leak_format.h"
#include "utils/log.h"
#include "utils/number_format.h"

namespace FieldAccess {

namespace {

// The statuses a phone may set; verified is decided at the desk after a re-survey.
constexpr RepairStatus kFieldStatuses[]
    = { RepairStatus::Open, RepairStatus::Assigned, RepairStatus::Repaired, RepairStatus::Deferred };

// The comparison is exact, and the same list feeds the choices sent with a leak, so what is
// offered and what is accepted stay in step.
bool settable(const std::string& status)
{
    for (RepairStatus s : kFieldStatuses) {
        if (status == repairStatusText(s))
            return true;
    }
    return false;
}

// No window to ask: a question is answered with its "keep" button (a conflict is not reloaded
// into anything), and the messages are kept for the answer.
class AnsweringDialogs : public Dialogs {
public:
    QStringList messages;

    void progressStart(const QString&) override { }
    void cancellableProgressStart(const QString&, const QString&) override { }
    // With no one to press a button, a save run through these dialogs is never cancelled from
    // here.
    bool progressCancelled() override { return false; }
    void progressStep(int, int, const QString&) override { }
    void progressEnd() override { }
    std::optional<QString> chooseFolder() override { return std::nullopt; }
    std::optional<ChosenFile> chooseFile(const QStringList&) override { return std::nullopt; }
    std::optional<SaveTarget> chooseSaveFile(const QString&, const QString&, const QStringList&, int) override
    {
        return std::nullopt;
    }
    bool openFile(const QString&) override { return false; }
    bool openUrl(const QString&) override { return false; }

protected:
    QString showMessage(const QString&, const QString& text, const QStringList& buttons, const QString& keep) override
    {
        messages << text;
        // value(0) yields an empty text for an empty button list, where indexing would be out of
        // range.
        return keep.isEmpty() ? buttons.value(0) : keep;
    }
};

std::string text(const QString& value)
{
    return value.toStdString();
}

// A null `repair` means the leak is open, with no assignee or due date. Figures go out both as raw
// numbers and as texts with the project's units.
Json leakRow(const Leak& leak, const Project& project, const LeakRepair* repair, const AppLocalizations& l10n)
{
    const RepairStatus status = repair ? repair->repairStatus() : RepairStatus::Open;
    return {
        { "id", leak.id },
        { "tag", leak.tag },
        { "location", leak.location },
        { "group", leak.grp },
        { "grade", leak.leakage_grade },
        { "loss", leak.calculate_loss },
        { "lossText", LeakFormat::loss(leak.calculate_loss, project.flow_unit) },
        { "cost", leak.calculate_costs },
        { "costText", LeakFormat::costPerYear(leak.calculate_costs, project.currency_unit, text(l10n.year())) },
        { "status", repairStatusText(status) },
        { "statusText", text(repairStatusLabel(status, l10n)) },
        { "assignee", repair ? repair->assignee : std::string() },
        { "due", repair ? repair->due_date : std::string() },
    };
}

// A leak that exists in another project is treated like an unknown one, so an id cannot be used
// under the wrong project.
std::shared_ptr<Leak> leakOf(AppStates& states, const std::string& projectId, const std::string& leakId)
{
    const auto leak = states.leakState.findLeakByID(leakId);
    return leak && leak->project_id == projectId ? leak : nullptr;
}

// The fingerprint is written as a number, so it can never equal the word "open". A leak with no
// stored repair thus differs from one whose stored repair has the status open.
std::string stateOf(const LeakRepair* repair)
{
    return repair ? std::to_string(Table<LeakRepair>::fingerprint(*repair)) : std::string("open");
}

} // namespace

Json projects(AppStates& states)
{
    Json list = Json::array();
    const auto leaks = states.leakState.leakList();
    // Counted in one pass over the leaks rather than one pass per project. Three leaks of which
    // one is fixed give the pair 3, 2.
    std::unordered_map<std::string, std::pair<int, int>> counts; // all, open
    for (const auto& leak : leaks) {
        auto& [all, open] = counts[leak->project_id];
        ++all;
        if (!isFixed(states.repairState.statusOf(leak->id)))
            ++open;
    }
    for (const auto& project : states.projectState.projectList()) {
        const auto customer = states.customerState.findCustomerByID(project->id);
        // The index operator adds a zero pair for a project without leaks, which is then listed
        // with 0 and 0.
        const auto [all, open] = counts[project->id];
        list.push_back({ { "id", project->id }, { "name", project->name },
            { "customer", customer ? customer->name : std::string() }, { "leaks", all }, { "open", open },
            { "currency", project->currency_unit } });
    }
    return list;
}

// An unknown project gives no value, while a known project without matching leaks gives an empty
// array; callers can tell the two apart.
std::optional<Json> leaks(AppStates& states, const std::string& projectId, const QString& search, const QString& status,
    const AppLocalizations& l10n)
{
    const auto project = states.projectState.findProjectByID(projectId);
    if (!project)
        return std::nullopt;
    LeakFilter filter;
    filter.search = search;
    filter.sort = LeakSort::CostHighestFirst;
    if (!status.isEmpty()) {
        filter.status = repairStatusOf(status.toStdString());
        // A status no leak can have matches none, rather than every leak.
        if (!filter.status)
            return Json::array();
    }
    Json list = Json::array();
    // The repair pointer is taken from a temporary that lives until the whole push_back statement
    // ends, so it stays valid while the row is built.
    for (const auto& leak : filterLeaks(states.leakState.leaksOfProject(projectId), filter, states.repairState))
        list.push_back(leakRow(*leak, *project, states.repairState.findRepairByLeakID(leak->id).get(), l10n));
    return list;
}

std::optional<Json> leak(
    AppStates& states, const std::string& projectId, const std::string& leakId, const AppLocalizations& l10n)
{
    const auto found = leakOf(states, projectId, leakId);
    const auto project = states.projectState.findProjectByID(projectId);
    if (!found || !project)
        return std::nullopt;
    // Held in a variable because the raw pointer is used several times below.
    const auto repair = states.repairState.findRepairByLeakID(leakId);
    Json json = leakRow(*found, *project, repair.get(), l10n);
    const LeakEnergy figures = leakEnergy(*found, *project, states.energyState.energyOf(projectId), repair.get());
    json["projectId"] = projectId;
    json["note"] = found->note;
    json["energyText"] = kWhText(figures.kWhPerYear);
    json["co2Text"] = co2Text(figures.co2KgPerYear);
    json["repairNote"] = repair ? repair->note : std::string();
    // A missing cost is sent as an empty text; one that is set, even to 0, is sent as its number.
    json["repairCost"] = repair && repair->repair_cost ? Utils::realToString(*repair->repair_cost) : std::string();
    json["currency"] = project->currency_unit;
    // The version mark the phone has to return with its change; saveRepair compares it with the
    // stored repair.
    json["state"] = stateOf(repair.get());
    const std::string base = mediaBase(projectId, leakId);
    Json photos = Json::array();
    Json memos = Json::array();
    // These ids must match the ones mediaFile resolves, or the links built here would find
    // nothing.
    const std::pair<const std::string*, const char*> media[] = { { &found->image1_url, "photo1" },
        { &found->image2_url, "photo2" }, { &found->voice1_url, "memo1" }, { &found->voice2_url, "memo2" } };
    for (const auto& [url, id] : media) {
        // Empty slots are skipped without renumbering, so a leak may list "photo2" and no
        // "photo1".
        if (url->empty())
            continue;
        const std::string at = base + id;
        // A search limited to position 0 is a prefix test: "photo1" goes to the photos, "memo1" to
        // the memos.
        if (std::string(id).rfind("photo", 0) == 0)
            photos.push_back({ { "id", id }, { "thumb", at + "?size=thumb" }, { "full", at + "?size=full" } });
        else
            memos.push_back({ { "id", id }, { "url", at } });
    }
    json["photos"] = photos;
    json["memos"] = memos;
    json["repairPhotos"] = FieldPhotos::listJson(states.data.db(), projectId, leakId);
    Json statuses = Json::array();
    for (RepairStatus s : kFieldStatuses)
        statuses.push_back({ { "value", repairStatusText(s) }, { "text", text(repairStatusLabel(s, l10n)) } });
    json["statuses"] = statuses;
    return json;
}

// Takes the repair from the state holder, not from the table, so it shows a change only once the
// holder has it.
std::string repairState(AppStates& states, const std::string& leakId)
{
    return stateOf(states.repairState.findRepairByLeakID(leakId).get());
}

// Role, leak and body are checked before the database is touched. After that, the repair and the
// record of the phone's change are stored in one transaction, and the answer is the leak as it
// then stands.
Answer saveRepair(AppStates& states, const FieldDevice& device, const std::string& projectId, const std::string& leakId,
    const Json& body, const AppLocalizations& l10n)
{
    if (device.role != "repair")
        return { 403, { { "error", "view_only" } } };
    const auto found = leakOf(states, projectId, leakId);
    if (!found)
        return { 404, { { "error", "not_found" } } };
    // A missing or null field counts as an empty text, and any other non-string as an error:
    // {"note": null} is accepted, {"note": 5} is answered with 400. Leaving the note out therefore
    // submits an empty note, not an unchanged one.
    const auto stringField = [&](const char* key) -> std::optional<std::string> {
        const auto it = body.find(key);
        if (it == body.end() || it->is_null())
            return std::string();
        if (!it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    if (!body.is_object())
        return { 400, { { "error", "bad_request" } } };
    const auto status = stringField("status");
    const auto note = stringField("note");
    const auto cost = stringField("repairCost");
    const auto state = stringField("state");
    const auto clientId = stringField("clientId");
    // The client id becomes the key of the stored change, so it must be present. The limit of 64
    // counts bytes, not characters.
    if (!status || !note || !cost || !state || !clientId || clientId->empty() || clientId->size() > 64)
        return { 400, { { "error", "bad_request" } } };
    if (!settable(*status)) {
        return {
            422,
            { { "error", "invalid" },
                { "messages", { { "status", text(l10n.phoneStatusRefused().arg(QString::fromStdString(*status))) } } } }
        };
    }

    DBManager& db = states.data.db();
    try {
        Database& database = db.database();
        // Declared inside the try block, so on an exception it is destroyed before the handler
        // reloads the repairs.
        ScopedTransaction transaction(database);
        // Sent before, and the answer was lost: it stays applied once.
        if (Table<FieldChange>(db).getById(*clientId)) {
            // This has to come before the state check. The first sending may have changed the
            // repair, so the repeat's state would look outdated and be refused with 409.
            transaction.commit();
            return { 200, *leak(states, projectId, leakId, l10n) };
        }
        // The repair as stored now, whoever changed it: the phone's change is refused when it was
        // made on another version, on the local file as on a server.
        const auto current = Table<LeakRepair>(db).getById(leakId);
        // Brings the holder in line with the table: a stored row replaces its copy, and a null
        // record is passed when the holder still has a repair the table lacks.
        if (current)
            states.repairState.reloadRecord(leakId, current->toJson());
        else if (states.repairState.findRepairByLeakID(leakId))
            states.repairState.reloadRecord(leakId, Json(nullptr));
        // With no stored row the expected text is "open". If the desk has saved a repair since the
        // phone loaded the leak, that text has become a fingerprint and the phone's "open" no
        // longer matches.
        if (stateOf(current.get()) != *state) {
            transaction.commit();
            // The reload above may have changed the holder, and this path returns without saving,
            // so listeners are told here. The answer then carries the current leak with its new
            // state.
            states.repairState.notify();
            return { 409,
                { { "error", "conflict" },
                    { "message", text(l10n.phoneChangedElsewhere().arg(QString::fromStdString(found->tag))) },
                    { "leak", *leak(states, projectId, leakId, l10n) } } };
        }

        // Starting from the stored repair keeps the fields the phone does not send.
        RepairForm form = repairFormOf(current.get());
        // Must be copied before the three assignments below. Taken later, the starting texts would
        // equal the new ones and the phone's edits would not show as changes.
        const FormStarts<kRepairFieldCount> began { form[0], form[1], form[2], form[3], form[4] };
        form[fieldIndex(RepairField::Status)] = QString::fromStdString(*status);
        form[fieldIndex(RepairField::Note)] = QString::fromStdString(*note);
        form[fieldIndex(RepairField::Cost)] = QString::fromStdString(*cost);
        AnsweringDialogs dialogs;
        const SaveRepairResult saved
            = saveRepair(states, dialogs, l10n, *found, form, true, &began, QString::fromStdString(device.name));
        if (!saved.checksPassed) {
            Json messages = Json::object();
            // Maps the form's fields to the names used in the request, so the phone can put each
            // message beside its input.
            const std::pair<RepairField, const char*> keys[] = { { RepairField::Status, "status" },
                { RepairField::Note, "note" }, { RepairField::Cost, "repairCost" } };
            for (const auto& [field, key] : keys) {
                const QString& message = saved.checkMessages[fieldIndex(field)];
                if (!message.isEmpty())
                    messages[key] = text(message);
            }
            transaction.rollback();
            return { 422, { { "error", "invalid" }, { "messages", messages } } };
        }
        if (saved.outcome != Outcome::Done) {
            transaction.rollback();
            // The save may have altered the holder before it was refused; after the rollback it is
            // loaded again so that the answer shows what is stored.
            states.repairState.loadRepairs();
            return { 409,
                { { "error", "conflict" },
                    { "message", text(l10n.phoneChangedElsewhere().arg(QString::fromStdString(found->tag))) },
                    { "leak", *leak(states, projectId, leakId, l10n) } } };
        }
        // Written in the same transaction as the repair: a stored id means the change was applied,
        // which the repeat check above relies on.
        FieldChange change;
        change.id = *clientId;
        change.device_id = device.id;
        change.leak_id = leakId;
        change.changed_at = Utils::nowSeconds();
        Table<FieldChange>(db).create(change);
        transaction.commit();
        Log::line("Field change " + *clientId + " of leak " + leakId + " by " + device.name);
    } catch (const std::exception& e) {
        Log::line(std::string("Field repair exception: ") + e.what());
        // Reloaded here too, so no half-made change stays in the holder.
        states.repairState.loadRepairs();
        return { 500, { { "error", "failed" }, { "message", text(l10n.saveRepairError()) + ": " + e.what() } } };
    }
    return { 200, *leak(states, projectId, leakId, l10n) };
}

std::string mediaBase(const std::string& projectId, const std::string& leakId)
{
    // Slashes are encoded as well, so an id stays a single path segment: "a/b" becomes "a%2Fb".
    const auto encoded
        = [](const std::string& id) { return QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString(); };
    return "/media/" + encoded(projectId) + "/" + encoded(leakId) + "/";
}

namespace {

// The file of a stored media url of the project, when it is one that stays inside the project's
// media folder, as it is on disk now (links resolved).
std::optional<QString> insideProjectFolder(
    AppStates& states, const std::string& projectId, const std::string& leakId, const std::string& url)
{
    // The names are checked first, and a refusal is turned into "no file" instead of reaching the
    // caller as an exception.
    try {
        MediaFiles::checkProjectFolderName(projectId);
        MediaFiles::checkMediaUrl(leakId, url);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QString folder = MediaFiles::projectMediaFolder(states.data.storage(), projectId);
    // The canonical path has links and ".." resolved and is empty for a file that does not exist,
    // so a missing file also ends as no value.
    const QString path = QFileInfo(folder + QString::fromStdString(url)).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps a sibling folder out: with the root "/m/p1", "/m/p10/x.jpg" would
    // otherwise pass as inside.
    if (path.isEmpty() || root.isEmpty() || !path.startsWith(root + "/"))
        return std::nullopt;
    return path;
}

} // namespace

// The requested id is only compared with known ids and never becomes part of a path; the path
// comes from the stored record.
std::optional<QString> mediaFile(
    AppStates& states, const std::string& projectId, const std::string& leakId, const std::string& mediaId)
{
    const auto found = leakOf(states, projectId, leakId);
    if (!found)
        return std::nullopt;
    // Slot 0 means the id is not a repair photo's. For one that is, the search ends in this branch
    // even when no photo has that slot.
    if (const int slot = FieldPhotos::slotOf(mediaId)) {
        for (const FieldPhoto& photo : FieldPhotos::ofLeak(states.data.db(), projectId, leakId)) {
            if (photo.slot == slot)
                return insideProjectFolder(states, projectId, leakId, photo.path);
        }
        return std::nullopt;
    }
    const std::pair<const char*, const std::string*> media[] = { { "photo1", &found->image1_url },
        { "photo2", &found->image2_url }, { "memo1", &found->voice1_url }, { "memo2", &found->voice2_url } };
    for (const auto& [id, url] : media) {
        // A known id with nothing stored is answered like an unknown one.
        if (mediaId != id || url->empty())
            continue;
        return insideProjectFolder(states, projectId, leakId, *url);
    }
    return std::nullopt;
}

} // namespace FieldAccess
