#include <gtest/gtest.h>

#include "commands/repair_commands.h"
#include "run_quor.h"
#include "scripted_dialogs.h"

#include "commands/field_devices.h"
#include "data/table.h"
#include "temp_data_dir.h"

namespace {

constexpr std::int64_t kNow = 1'800'000'000;

// Every stored text of both tables, to look for a secret in clear.
std::string everythingStored(TempDataDir& dir)
{
    std::string all;
    for (const auto& device : Table<FieldDevice>(dir.db()).getAll())
        all += device->toJson().dump();
    for (const auto& pairing : Table<FieldPairing>(dir.db()).getAll())
        all += pairing->toJson().dump();
    return all;
}

} // namespace

TEST(FieldDevices, APairingLinkPairsOneDeviceOnceAndKeepsNoSecretInClear)
{
    TempDataDir dir;
    const auto made = FieldDevices::createPairing(dir.db(), "  Anna's phone ", "repair", kNow);
    ASSERT_EQ(made.refusal, FieldDevices::Refusal::None);
    EXPECT_GE(made.code.size(), 43u); // 256 bits in base64

    const auto paired = FieldDevices::redeemPairing(dir.db(), made.code, kNow + 30);
    ASSERT_EQ(paired.refusal, FieldDevices::Refusal::None);
    EXPECT_EQ(paired.device.name, "Anna's phone");
    EXPECT_EQ(paired.device.role, "repair");
    EXPECT_NE(paired.token, paired.csrf);

    const auto known = FieldDevices::deviceOfToken(dir.db(), paired.token, kNow + 40, "192.0.2.7");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->name, "Anna's phone");
    EXPECT_TRUE(FieldDevices::mayRepair(*known));
    EXPECT_TRUE(FieldDevices::csrfMatches(*known, paired.csrf));
    EXPECT_FALSE(FieldDevices::csrfMatches(*known, paired.token));
    EXPECT_FALSE(FieldDevices::csrfMatches(*known, ""));
    EXPECT_EQ(FieldDevices::listDevices(dir.db()).at(0).last_address, "192.0.2.7");

    EXPECT_FALSE(FieldDevices::deviceOfToken(dir.db(), paired.token + "x", kNow + 40));
    EXPECT_FALSE(FieldDevices::deviceOfToken(dir.db(), "", kNow + 40));
    EXPECT_EQ(FieldDevices::redeemPairing(dir.db(), made.code, kNow + 50).refusal, FieldDevices::Refusal::Used);

    const std::string stored = everythingStored(dir);
    for (const std::string& secret : { made.code, paired.token, paired.csrf })
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
}

TEST(FieldDevices, RefusalsSayWhy)
{
    TempDataDir dir;
    const auto first = FieldDevices::createPairing(dir.db(), "Tablet", "view", kNow);
    ASSERT_TRUE(FieldDevices::redeemPairing(dir.db(), first.code, kNow).token.size());
    const auto late = FieldDevices::createPairing(dir.db(), "Late", "repair", kNow);
    const auto namesake = FieldDevices::createPairing(dir.db(), "Twin", "repair", kNow);
    const auto twin = FieldDevices::createPairing(dir.db(), "Twin", "repair", kNow);
    ASSERT_TRUE(FieldDevices::redeemPairing(dir.db(), namesake.code, kNow).token.size());

    using R = FieldDevices::Refusal;
    struct Case {
        const char* what;
        R got;
        R expected;
    } cases[] = {
        { "empty name", FieldDevices::createPairing(dir.db(), "  ", "view", kNow).refusal, R::NameEmpty },
        { "61 characters", FieldDevices::createPairing(dir.db(), std::string(61, 'x'), "view", kNow).refusal,
            R::NameTooLong },
        { "60 characters", FieldDevices::createPairing(dir.db(), std::string(60, 'x'), "view", kNow).refusal, R::None },
        { "a role of its own", FieldDevices::createPairing(dir.db(), "Phone", "admin", kNow).refusal, R::BadRole },
        { "a paired name", FieldDevices::createPairing(dir.db(), "Tablet", "view", kNow).refusal, R::NameTaken },
        { "a second link of one name", FieldDevices::redeemPairing(dir.db(), twin.code, kNow).refusal, R::NameTaken },
        { "ten minutes and a second",
            FieldDevices::redeemPairing(dir.db(), late.code, kNow + FieldDevices::kPairingSeconds + 1).refusal,
            R::Expired },
        { "a code never made", FieldDevices::redeemPairing(dir.db(), "not-a-code", kNow).refusal, R::Unknown },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The view device may read, not repair.
    const auto stored = FieldDevices::listDevices(dir.db());
    const auto tablet = std::find_if(stored.begin(), stored.end(), [](const auto& d) { return d.name == "Tablet"; });
    ASSERT_NE(tablet, stored.end());
    EXPECT_FALSE(FieldDevices::mayRepair(*tablet));
}

// A pairing whose device cannot be stored leaves its one-time link unused: the claim goes back with
// the failed write, and the same link pairs once the database takes writes again.
TEST(FieldDevices, ALinkWhosePairingFailedStillPairs)
{
    TempDataDir dir;
    const auto made = FieldDevices::createPairing(dir.db(), "Crew 2", "repair", kNow);
    ASSERT_EQ(made.refusal, FieldDevices::Refusal::None);
    Database& db = dir.database();
    const bool server = db.engine() == Database::Engine::PostgreSQL;
    db.exec(server ? "CREATE FUNCTION refuse_device() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                     "'disk full'; END $$; CREATE TRIGGER refuse_device BEFORE INSERT ON field_device FOR EACH ROW "
                     "EXECUTE FUNCTION refuse_device()"
                   : "CREATE TRIGGER refuse_device BEFORE INSERT ON field_device BEGIN SELECT RAISE(ABORT, 'disk "
                     "full'); END");
    EXPECT_THROW(FieldDevices::redeemPairing(dir.db(), made.code, kNow + 1), DatabaseError);
    db.exec(server ? "DROP TRIGGER refuse_device ON field_device" : "DROP TRIGGER refuse_device");
    EXPECT_EQ(FieldDevices::redeemPairing(dir.db(), made.code, kNow + 2).refusal, FieldDevices::Refusal::None);
    EXPECT_EQ(FieldDevices::listDevices(dir.db()).size(), 1u);
}

TEST(FieldDevices, ARevokedTokenStopsAtOnceAndTheNameCanPairAgain)
{
    TempDataDir dir;
    const auto paired = FieldDevices::redeemPairing(
        dir.db(), FieldDevices::createPairing(dir.db(), "Lost phone", "repair", kNow).code, kNow);
    ASSERT_TRUE(FieldDevices::deviceOfToken(dir.db(), paired.token, kNow));
    EXPECT_EQ(FieldDevices::revokeDevices(dir.db(), "Lost phone", kNow + 5), 1);
    EXPECT_FALSE(FieldDevices::deviceOfToken(dir.db(), paired.token, kNow + 6));
    EXPECT_EQ(FieldDevices::revokeDevices(dir.db(), "Lost phone", kNow + 7), 0);

    const auto again = FieldDevices::createPairing(dir.db(), "Lost phone", "repair", kNow + 8);
    ASSERT_EQ(again.refusal, FieldDevices::Refusal::None);
    ASSERT_EQ(FieldDevices::redeemPairing(dir.db(), again.code, kNow + 9).refusal, FieldDevices::Refusal::None);
    const auto list = FieldDevices::listDevices(dir.db());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].revoked_at); // the paired one first
    EXPECT_TRUE(list[1].revoked_at);
}

TEST(FieldDevicesCli, PairPrintsTheLinkListsAndRevokes)
{
    TempDataDir dir;
    const QStringList base { "--data-dir", dir.documents(), "devices" };
    const QuorRun pair = quor(base + QStringList { "pair", "Crew 1", "--public-url", "https://quor.plant.example/" });
    ASSERT_EQ(pair.code, 0) << pair.err.toStdString();
    EXPECT_TRUE(pair.out.startsWith("https://quor.plant.example/pair/")) << pair.out.toStdString();
    const QString code = pair.out.trimmed().section('/', -1);
    ASSERT_EQ(FieldDevices::redeemPairing(dir.db(), code.toStdString(), QDateTime::currentSecsSinceEpoch()).refusal,
        FieldDevices::Refusal::None);

    const QuorRun list = quor(base + QStringList { "list" });
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.startsWith("Crew 1\trepair\t")) << list.out.toStdString();
    EXPECT_TRUE(list.out.trimmed().endsWith("\tpaired")) << list.out.toStdString();

    // Without --public-url the link goes to the address the team stored.
    ASSERT_TRUE(FieldDevices::setPublicUrl(dir.db(), "http://10.0.0.5:8765"));
    const QuorRun stored = quor(base + QStringList { "pair", "Crew 2" });
    EXPECT_TRUE(stored.out.startsWith("http://10.0.0.5:8765/pair/")) << stored.out.toStdString();
    const QuorRun taken = quor(base + QStringList { "pair", "Crew 1" });
    EXPECT_EQ(taken.code, 1);
    EXPECT_TRUE(taken.err.contains("paired already")) << taken.err.toStdString();
    EXPECT_EQ(quor(base + QStringList { "revoke", "Crew 1" }).code, 0);
    EXPECT_TRUE(quor(base + QStringList { "list" }).out.contains("\trevoked "));
    EXPECT_EQ(quor(base + QStringList { "revoke", "Crew 1" }).code, 1);
    EXPECT_EQ(quor(base + QStringList { "pair", "X", "--role", "admin" }).code, 2);
    EXPECT_EQ(quor(base + QStringList { "pair", "Y", "--public-url", "quor.example/x" }).code, 2);
    EXPECT_EQ(quor(base + QStringList { "list", "--role", "view" }).code, 2);
}

#include <QDir>
#include <QFile>

#include "commands/field_access.h"
#include "fixtures.h"
#include "l10n/app_localizations.h"
#include "state/app_states.h"

namespace {

const AppLocalizationsEn fieldEn;
const AppLocalizationsDe fieldDe;

// Project P1 with three leaks of different yearly costs (L2 the costliest, with a script tag for a
// tag) and project P2 with one; a repair device and a view device.
struct FieldSession {
    TempDataDir dir;
    AppStates states { dir.data() };
    FieldDevice crew;
    FieldDevice office;

    FieldSession()
    {
        states.loadAll();
        states.projectState.createProject(makeProject("P1", "Hall 3"));
        states.projectState.createProject(makeProject("P2"));
        const std::pair<const char*, double> costs[] = { { "L1", 100 }, { "L2", 900 }, { "L3", 500 } };
        for (const auto& [id, cost] : costs) {
            auto leak = makeLeak(id, "P1");
            leak->calculate_costs = cost;
            states.leakState.createLeakNoNotify(leak);
        }
        states.leakState.findLeakByID("L2")->tag = "<script>alert(1)</script>";
        states.leakState.createLeakNoNotify(makeLeak("Q1", "P2"));
        states.leakState.notify();
        crew = paired("Crew phone", "repair");
        office = paired("Office tablet", "view");
    }

    FieldDevice paired(const std::string& name, const std::string& role)
    {
        const auto made = FieldDevices::createPairing(dir.db(), name, role, kNow);
        return FieldDevices::redeemPairing(dir.db(), made.code, kNow).device;
    }

    Json leak(const std::string& id) { return *FieldAccess::leak(states, "P1", id, fieldEn); }

    FieldAccess::Answer send(const FieldDevice& device, const std::string& leakId, const Json& body)
    {
        return FieldAccess::saveRepair(states, device, "P1", leakId, body, fieldEn);
    }
};

Json change(const std::string& status, const std::string& state, const std::string& clientId,
    const std::string& cost = "", const std::string& note = "")
{
    return { { "status", status }, { "note", note }, { "repairCost", cost }, { "state", state },
        { "clientId", clientId } };
}

} // namespace

TEST(FieldAccess, ListsAndALeakAsThePageShowsThem)
{
    FieldSession s;
    const Json projects = FieldAccess::projects(s.states);
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0]["id"], "P1");
    EXPECT_EQ(projects[0]["leaks"], 3);
    EXPECT_EQ(projects[0]["open"], 3);

    const Json all = *FieldAccess::leaks(s.states, "P1", "", "", fieldEn);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["id"], "L2"); // costliest first
    EXPECT_EQ(all[2]["id"], "L1");
    EXPECT_EQ(all[0]["tag"], "<script>alert(1)</script>"); // data, for the page to show as text
    EXPECT_EQ(FieldAccess::leaks(s.states, "P1", "T-L3", "", fieldEn)->size(), 1u);
    EXPECT_EQ(FieldAccess::leaks(s.states, "P1", "", "repaired", fieldEn)->size(), 0u);
    EXPECT_EQ(FieldAccess::leaks(s.states, "P1", "", "no-such-status", fieldEn)->size(), 0u);
    EXPECT_FALSE(FieldAccess::leaks(s.states, "P9", "", "", fieldEn));

    const Json leak = *FieldAccess::leak(s.states, "P1", "L3", fieldDe);
    EXPECT_EQ(leak["costText"], "500 EUR/Jahr");
    EXPECT_EQ(leak["lossText"], "10.00 l/min");
    EXPECT_EQ(leak["statusText"], "Offen");
    EXPECT_EQ(leak["state"], "open");
    EXPECT_EQ(leak["photos"].size(), 1u);
    EXPECT_EQ(leak["photos"][0]["thumb"], "/media/P1/L3/photo1?size=thumb");
    for (const auto& status : leak["statuses"])
        EXPECT_NE(status["value"], "verified");
    // A leak asked for under another project is not found.
    EXPECT_FALSE(FieldAccess::leak(s.states, "P1", "Q1", fieldEn));
}

TEST(FieldAccess, ARepairFromAPhoneIsCheckedStoredOnceAndNamesThePhone)
{
    FieldSession s;
    const std::string state = s.leak("L1")["state"];
    struct Case {
        const char* what;
        const FieldDevice* device;
        Json body;
        int status;
        const char* messageKey; // the field whose message the answer carries, if any
    } cases[] = {
        { "a view device", &s.office, change("repaired", state, "c0"), 403, nullptr },
        { "no object", &s.crew, Json::array(), 400, nullptr },
        { "a number for a text", &s.crew, Json { { "status", 3 }, { "state", state }, { "clientId", "c1" } }, 400,
            nullptr },
        { "no change id", &s.crew, change("repaired", state, ""), 400, nullptr },
        { "verified", &s.crew, change("verified", state, "c2"), 422, "status" },
        { "a cost that is no number", &s.crew, change("repaired", state, "c3", "12,5,0"), 422, "repairCost" },
    };
    for (const Case& c : cases) {
        const auto answer = s.send(*c.device, "L1", c.body);
        EXPECT_EQ(answer.status, c.status) << c.what;
        if (c.messageKey) {
            EXPECT_FALSE(answer.body["messages"].value(c.messageKey, std::string()).empty())
                << c.what << ": " << answer.body.dump();
        }
    }
    EXPECT_TRUE(s.states.repairState.historyOf("L1").empty());
    // The desk's own message for the cost, word for word.
    EXPECT_EQ(s.send(s.crew, "L1", change("repaired", state, "c4", "abc")).body["messages"]["repairCost"],
        checkRepairField(RepairField::Cost, "abc", fieldEn).toStdString());

    const auto stored = s.send(s.crew, "L1", change("repaired", state, "c5", "45.50", "new seal"));
    ASSERT_EQ(stored.status, 200) << stored.body.dump();
    EXPECT_EQ(stored.body["status"], "repaired");
    EXPECT_EQ(stored.body["repairNote"], "new seal");
    EXPECT_NE(stored.body["state"], state);
    // The answer was lost and the phone sends the change again: it is not applied twice.
    EXPECT_EQ(s.send(s.crew, "L1", change("repaired", state, "c5", "45.50", "new seal")).status, 200);
    const auto history = s.states.repairState.historyOf("L1");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].changed_by, "Crew phone");
    const auto repair = Table<LeakRepair>(s.dir.db()).getById("L1");
    ASSERT_TRUE(repair && repair->repair_cost);
    EXPECT_EQ(*repair->repair_cost, 45.5);
}

TEST(FieldAccess, AChangeMadeOnAnOlderVersionIsRefusedAndNeverOverwrites)
{
    FieldSession s;
    const std::string phoneRead = s.leak("L3")["state"];
    // The desk (or a second phone) records a repair after this phone read the leak.
    ScriptedDialogs desk;
    RepairForm form = repairFormOf(nullptr);
    form[fieldIndex(RepairField::Status)] = "deferred";
    form[fieldIndex(RepairField::Note)] = "needs a shutdown";
    ASSERT_EQ(
        saveRepair(s.states, desk, fieldEn, *s.states.leakState.findLeakByID("L3"), form, true).outcome, Outcome::Done);

    const auto refused = s.send(s.crew, "L3", change("repaired", phoneRead, "late-1"));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body["error"], "conflict");
    EXPECT_NE(refused.body["message"].get<std::string>().find("changed on another device"), std::string::npos);
    EXPECT_EQ(refused.body["leak"]["status"], "deferred");
    EXPECT_EQ(refused.body["leak"]["repairNote"], "needs a shutdown");
    EXPECT_EQ(Table<LeakRepair>(s.dir.db()).getById("L3")->status, "deferred");
    // Sent again on the version it now shows, it goes through.
    EXPECT_EQ(s.send(s.crew, "L3", change("repaired", refused.body["leak"]["state"], "late-2")).status, 200);
}

// A change whose record of being applied cannot be stored is not applied either: the phone is told
// it failed, the repair stays as it was, and the same change sent again goes through, once.
TEST(FieldAccess, AChangeThatFailsHalfwayKeepsNothing)
{
    FieldSession s;
    const std::string state = s.leak("L1")["state"];
    Database& db = s.dir.database();
    const bool server = db.engine() == Database::Engine::PostgreSQL;
    db.exec(server ? "CREATE FUNCTION refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                     "'disk full'; END $$; CREATE TRIGGER refuse_change BEFORE INSERT ON field_change FOR EACH ROW "
                     "EXECUTE FUNCTION refuse_change()"
                   : "CREATE TRIGGER refuse_change BEFORE INSERT ON field_change BEGIN SELECT RAISE(ABORT, 'disk "
                     "full'); END");
    const auto failed = s.send(s.crew, "L1", change("repaired", state, "c1", "", "new seal"));
    EXPECT_EQ(failed.status, 500) << failed.body.dump();
    EXPECT_FALSE(Table<LeakRepair>(s.dir.db()).getById("L1"));
    EXPECT_EQ(s.leak("L1")["state"], state);

    db.exec(server ? "DROP TRIGGER refuse_change ON field_change" : "DROP TRIGGER refuse_change");
    const auto again = s.send(s.crew, "L1", change("repaired", state, "c1", "", "new seal"));
    EXPECT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(s.states.repairState.historyOf("L1").size(), 1u);
}

TEST(FieldAccess, MediaAreFoundByIdAndNeverOutsideTheProjectsFolder)
{
    FieldSession s;
    const QString folder = s.dir.appFolder() + "/storage/P1/";
    QDir().mkpath(folder + "images");
    QFile photo(folder + "images/L1_1.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close();
    QFile(s.dir.dbFile()).copy(folder + "../secret.db");
    s.states.leakState.findLeakByID("L2")->image1_url = "../secret.db";

    EXPECT_EQ(FieldAccess::mediaFile(s.states, "P1", "L1", "photo1"), QFileInfo(photo).canonicalFilePath());
    EXPECT_FALSE(FieldAccess::mediaFile(s.states, "P1", "L1", "photo2")); // the leak has none
    EXPECT_FALSE(FieldAccess::mediaFile(s.states, "P1", "L1", "images/L1_1.jpg"));
    EXPECT_FALSE(FieldAccess::mediaFile(s.states, "P2", "L1", "photo1"));
    EXPECT_FALSE(FieldAccess::mediaFile(s.states, "P1", "L2", "photo1"));
}

TEST(FieldDevices, ThePublicAddressIsAnAddressOrNothing)
{
    TempDataDir dir;
    EXPECT_EQ(FieldDevices::publicUrl(dir.db()), "");
    const struct {
        const char* given;
        bool taken;
        const char* stored; // after the call
    } cases[] = {
        { "https://quor.plant.example/", true, "https://quor.plant.example" },
        { "http://10.0.0.5:8765", true, "http://10.0.0.5:8765" },
        { "ftp://quor.plant.example", false, "http://10.0.0.5:8765" },
        { "quor.plant.example", false, "http://10.0.0.5:8765" },
        { "https://quor.plant.example/field?x=1", false, "http://10.0.0.5:8765" },
        { "https://user:secret@quor.plant.example", false, "http://10.0.0.5:8765" },
        { "  ", true, "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FieldDevices::setPublicUrl(dir.db(), c.given), c.taken) << c.given;
        EXPECT_EQ(FieldDevices::publicUrl(dir.db()), c.stored) << c.given;
    }
}
