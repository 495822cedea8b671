#include <gtest/gtest.h>

#include "run_quor.h"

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

    const QuorRun taken = quor(base + QStringList { "pair", "Crew 1" });
    EXPECT_EQ(taken.code, 1);
    EXPECT_TRUE(taken.err.contains("paired already")) << taken.err.toStdString();
    EXPECT_EQ(quor(base + QStringList { "revoke", "Crew 1" }).code, 0);
    EXPECT_TRUE(quor(base + QStringList { "list" }).out.contains("\trevoked ")); 
    EXPECT_EQ(quor(base + QStringList { "revoke", "Crew 1" }).code, 1);
    EXPECT_EQ(quor(base + QStringList { "pair", "X", "--role", "admin" }).code, 2);
    EXPECT_EQ(quor(base + QStringList { "list", "--role", "view" }).code, 2);
}
