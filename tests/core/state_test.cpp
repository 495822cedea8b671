#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/app_data.h"
#include "fixtures.h"
#include "state/customer_state.h"
#include "state/leak_state.h"
#include "state/project_state.h"
#include "state/service_company_state.h"
#include "state/unit_system_state.h"
#include "temp_data_dir.h"

namespace {

// The connection captures this object's address, so a listener must stay where it was built and
// must be alive whenever its notifier signals. Declaring it after the holder in the same scope
// meets this.
struct Listener {
    int calls = 0;
    // Optional, and run after the count has gone up. It is tested before the call because calling
    // an empty std::function throws.
    std::function<void()> onCall;
    explicit Listener(Notifier& n)
    {
        QObject::connect(&n, &Notifier::changed, [this] {
            ++calls;
            if (onCall)
                onCall();
        });
    }
};

} // namespace

TEST(LeakState, CountsFollowLoadCreateAndDelete)
{
    TempDataDir dir;
    {
        // The rows are written by a holder that is gone before the next one is made, so the holder
        // under test can only get them from the database.
        LeakState seed(dir.db());
        for (const char* id : { "a1", "a2", "a3" })
            seed.createLeakNoNotify(makeLeak(id, "A"));
        seed.createLeakNoNotify(makeLeak("b1", "B"));
    }
    LeakState leaks(dir.db());
    Listener listener(leaks);
    EXPECT_TRUE(leaks.leakList().empty());
    leaks.loadLeaks();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(leaks.leakCountOf("A"), 3);
    EXPECT_EQ(leaks.leakCountOf("B"), 1);
    EXPECT_EQ(leaks.leakCountOf("C"), 0);
    // Asking for the count of an unknown project just before must not have added an entry with
    // zero to the map.
    EXPECT_EQ(leaks.leakCountByProject().count("C"), 0u);

    leaks.deleteLeak(leaks.findLeakByID("a2"));
    EXPECT_EQ(leaks.leakCountOf("A"), 2);
    EXPECT_EQ(listener.calls, 2);

    leaks.createLeakNoNotify(makeLeak("c1", "C"));
    EXPECT_EQ(leaks.leakCountOf("C"), 1);
    EXPECT_EQ(listener.calls, 2) << "no notification from the batch variant";

    // Three leaks in A and one in B make four, the deletion leaves three, and the new one in C
    // brings the list back to 4.
    std::size_t seenSize = 0;
    listener.onCall = [&] { seenSize = leaks.leakList().size(); };
    leaks.notify();
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(seenSize, 4u) << "listeners see the new leak already in the list";
}

TEST(LeakState, UpdateKeepsPositionAndCounts)
{
    TempDataDir dir;
    LeakState leaks(dir.db());
    for (const char* id : { "x", "y", "z" })
        leaks.createLeakNoNotify(makeLeak(id, "A"));
    Listener listener(leaks);

    // This is a new object with the same id, so the comparison below holds only if the update puts
    // the passed object itself into the list, at the old position.
    auto edited = makeLeak("y", "A");
    edited->note = "checked";
    leaks.updateLeak(edited);
    EXPECT_EQ(leaks.leakList()[1], edited);
    EXPECT_EQ(leaks.leakCountOf("A"), 3);
    EXPECT_EQ(listener.calls, 1);

    auto again = makeLeak("z", "A");
    leaks.updateLeakNoNotify(again);
    EXPECT_EQ(leaks.leakList()[2], again);
    EXPECT_EQ(listener.calls, 1);

    // The edit has to reach the table as well as the list, so it is looked up again through a
    // fresh holder.
    LeakState reread(dir.db());
    reread.loadLeaks();
    EXPECT_EQ(reread.findLeakByID("y")->note, "checked");
}

// Updates find their entry where it is after deletions before it moved it forward, and after
// records were added behind it: each lands in its own place, none in another's.
TEST(LeakState, UpdatesAfterDeletionsAndAdditionsReplaceTheirOwnEntry)
{
    TempDataDir dir;
    LeakState leaks(dir.db());
    for (const char* id : { "a", "b", "c", "d", "e", "f" })
        leaks.createLeakNoNotify(makeLeak(id, "A"));
    leaks.updateLeakNoNotify(makeLeak("e", "A")); // makes the index
    // Removing "a" and "c" and adding "g" leaves b, d, e, f, g. The entry "e" has moved from
    // position 4 to 2, so an update that trusted its old position would overwrite "g", and one for
    // "f" at 5 would run past the end.
    leaks.deleteLeakNoNotify(leaks.findLeakByID("a"));
    leaks.deleteLeakNoNotify(leaks.findLeakByID("c"));
    leaks.createLeakNoNotify(makeLeak("g", "A"));
    std::vector<std::shared_ptr<Leak>> edited;
    // The updates run in an order unlike the list's, so an entry cannot land in the right place
    // just by being next in turn.
    for (const char* id : { "f", "b", "g", "e", "d" }) {
        edited.push_back(makeLeak(id, "A"));
        edited.back()->note = std::string("edited ") + id;
        leaks.updateLeakNoNotify(edited.back());
    }
    std::vector<std::string> order;
    for (const auto& leak : leaks.leakList()) {
        order.push_back(leak->id);
        EXPECT_EQ(leak->note, "edited " + leak->id);
        // The lookup by id must return the very object in the list, which shows that both follow
        // the replacements.
        EXPECT_EQ(leaks.findLeakByID(leak->id), leak);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "b", "d", "e", "f", "g" }));
}

namespace {

template <class List> std::vector<std::string> idsOf(const List& list)
{
    std::vector<std::string> ids;
    for (const auto& record : list)
        ids.push_back(record->id);
    return ids;
}

} // namespace

// Rows another writer stored (another workstation, as the watch or a command's hold reads them
// again, the ids in any order) take their places in the table's order, as a fresh read gives it,
// not after the rows the list held: a project's leaks read in the same order wherever they came
// from, on either engine.
TEST(LeakState, RowsReadAgainTakeTheTablesOrder)
{
    TempDataDir dir;
    LeakState window(dir.db());
    for (const char* id : { "m1", "m2" })
        window.createLeakNoNotify(makeLeak(id, "A"));
    const auto m2 = window.findLeakByID("m2");

    LeakState other(dir.db());
    other.loadLeaks();
    for (const char* id : { "Z9", "L1", "A5", "L2" })
        other.createLeakNoNotify(makeLeak(id, "A"));
    auto edited = makeLeak("m1", "A");
    edited->note = "changed there";
    other.updateLeakNoNotify(edited);
    // The window's own leak, stored after the other's.
    window.createLeakNoNotify(makeLeak("w1", "A"));

    Listener listener(window);
    window.refreshRows({ "A5", "L1", "L2", "Z9", "m1", "m2" });
    const std::vector<std::string> tableOrder { "m1", "m2", "Z9", "L1", "A5", "L2", "w1" };
    EXPECT_EQ(idsOf(window.leakList()), tableOrder);
    EXPECT_EQ(idsOf(window.leaksOfProject("A")), tableOrder);
    LeakState fresh(dir.db());
    fresh.loadLeaks();
    EXPECT_EQ(idsOf(fresh.leakList()), tableOrder);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(window.leakCountOf("A"), 7);
    EXPECT_EQ(window.findLeakByID("m1")->note, "changed there");
    EXPECT_TRUE(window.findLeakByID("m2") == m2) << "an unchanged leak stays the same object";
    for (const auto& leak : window.leakList())
        EXPECT_TRUE(window.findLeakByID(leak->id) == leak) << leak->id;

    // Saves after the move land on their own entries.
    auto saved = makeLeak("A5", "A");
    saved->note = "saved here";
    window.updateLeakNoNotify(saved);
    EXPECT_TRUE(window.leakList()[4] == saved) << window.leakList()[4]->id;

    // The projects' list, read again the same way.
    ProjectState projects(dir.db());
    projects.createProject(makeProject("P1"));
    Table<Project>(dir.db()).create(*makeProject("N2"));
    Table<Project>(dir.db()).create(*makeProject("B3"));
    projects.createProject(makeProject("P4"));
    projects.refreshRows({ "B3", "N2" });
    EXPECT_EQ(idsOf(projects.projectList()), (std::vector<std::string> { "P1", "N2", "B3", "P4" }));
}

TEST(LeakState, DeleteOfEqualCopyRemovesRowButNotTheListEntry)
{
    TempDataDir dir;
    LeakState leaks(dir.db());
    leaks.createLeakNoNotify(makeLeak("x", "A"));
    leaks.createLeakNoNotify(makeLeak("y", "A"));
    Listener listener(leaks);

    // The row is found by id, but the list entry by object identity. A copy therefore deletes the
    // row and lowers the count from 2 to 1, while the list keeps both entries.
    leaks.deleteLeak(makeLeak("x", "A"));
    EXPECT_EQ(leaks.leakList().size(), 2u);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(leaks.leakCountOf("A"), 1);

    LeakState reread(dir.db());
    reread.loadLeaks();
    EXPECT_EQ(reread.leakList().size(), 1u);

    // Deleting more than a project ever counted never shows a negative count.
    leaks.deleteLeakNoNotify(leaks.findLeakByID("y"));
    leaks.deleteLeakNoNotify(leaks.findLeakByID("x"));
    EXPECT_EQ(leaks.leakCountOf("A"), 0);
    // This leak was never created, yet deleting it neither throws nor goes below zero. Unlike a
    // mere query, it leaves an entry of 0 for its project in the map.
    leaks.deleteLeakNoNotify(makeLeak("q", "Q"));
    EXPECT_EQ(leaks.leakCountOf("Q"), 0);
    EXPECT_EQ(leaks.leakCountByProject().count("Q"), 1u);
}

TEST(ProjectState, OperationsAndTheirNotifications)
{
    TempDataDir dir;
    ProjectState projects(dir.db());
    Listener listener(projects);
    EXPECT_EQ(projects.findProjectByID("P1"), nullptr) << "nothing before the load";

    projects.loadProjects();
    EXPECT_EQ(listener.calls, 1);
    projects.createProject(makeProject("P1", "One"));
    projects.createProject(makeProject("P2", "Two"));
    projects.createProject(makeProject("P3", "Three"));
    // One signal comes from the load and one from each of the three creations.
    EXPECT_EQ(listener.calls, 4);

    // The stored object is copied before it is edited. Changing it in place would alter the list
    // at once, and the test could not tell whether the update had replaced anything.
    auto copy = std::make_shared<Project>(*projects.findProjectByID("P2"));
    copy->name = "Two renamed";
    projects.updateProject(copy);
    EXPECT_EQ(projects.projectList()[1], copy) << "replaced at the same position";
    EXPECT_EQ(listener.calls, 5);

    projects.deleteProject(projects.projectList()[0]);
    ASSERT_EQ(projects.projectList().size(), 2u);
    EXPECT_EQ(projects.projectList()[0]->id, "P2");
    EXPECT_EQ(listener.calls, 6);

    ProjectState reread(dir.db());
    reread.loadProjects();
    ASSERT_EQ(reread.projectList().size(), 2u);
    EXPECT_EQ(reread.projectList()[0]->name, "Two renamed");
}

TEST(ProjectState, FailuresLeaveMemoryAndListenersAlone)
{
    TempDataDir dir;
    ProjectState projects(dir.db());
    // The listener is attached only afterwards, so this creation is not counted and the final 0
    // covers just the two failures.
    projects.createProject(makeProject("P1", "One"));
    Listener listener(projects);

    // The id is already taken, so the database refuses the row and the list must not gain a second
    // entry.
    EXPECT_THROW(projects.createProject(makeProject("P1", "Dup")), DatabaseError);
    EXPECT_EQ(projects.projectList().size(), 1u);
    EXPECT_EQ(projects.projectList()[0]->name, "One");

    // The row is written first, then the missing list entry is noticed.
    EXPECT_THROW(projects.updateProject(makeProject("ghost", "Ghost")), std::out_of_range);
    EXPECT_EQ(projects.projectList().size(), 1u);
    EXPECT_EQ(listener.calls, 0);
}

// Without a database every operation fails like a load does: the list keeps what it had and nobody
// is notified, so memory never shows a record that is not stored.
TEST(StateHolders, WithoutDatabaseLoadsAndWritesFailAndKeepTheList)
{
    QTemporaryDir folder;
    // A regular file where the application folder should be: the database cannot be opened.
    QFile blocker(folder.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Building the data object does not throw even though the path is unusable; the error appears
    // with the first load or write.
    AppData data(folder.path() + "/blocked");
    ProjectState projects(data.db());
    Listener listener(projects);

    EXPECT_THROW(projects.loadProjects(), DatabaseError);
    EXPECT_THROW(projects.createProject(makeProject("P1")), DatabaseError);
    EXPECT_TRUE(projects.projectList().empty());
    EXPECT_EQ(listener.calls, 0);
    EXPECT_FALSE(QFileInfo(folder.path() + "/blocked").isDir()) << "the file in the way is left alone";
}

// A write the database refuses (here a trigger, as a full disk would) leaves memory as it was.
TEST(StateHolders, RefusedWriteLeavesListAndCountsAsTheyWere)
{
    TempDataDir dir;
    LeakState leaks(dir.db());
    // The leak has to be stored before the triggers exist, as the one for INSERT would refuse it
    // too.
    leaks.createLeakNoNotify(makeLeak("x", "A"));
    Listener listener(leaks);
    // Each operation gets a trigger with its own name, such as refuse_INSERT, so that the three
    // can exist side by side.
    for (const char* op : { "INSERT", "UPDATE", "DELETE" })
        dir.refuseWrites(std::string("refuse_") + op, op, "leak");

    // Holding the pointer lets the test show afterwards that the refused update did not swap in
    // its new object.
    const auto kept = leaks.findLeakByID("x");
    EXPECT_THROW(leaks.createLeakNoNotify(makeLeak("y", "A")), DatabaseError);
    EXPECT_THROW(leaks.updateLeak(makeLeak("x", "A")), DatabaseError);
    EXPECT_THROW(leaks.deleteLeak(kept), DatabaseError);
    ASSERT_EQ(leaks.leakList().size(), 1u);
    EXPECT_EQ(leaks.leakList()[0], kept);
    EXPECT_EQ(leaks.leakCountOf("A"), 1);
    EXPECT_EQ(listener.calls, 0);
}

TEST(StateHolders, CustomerCompanyAndUnitSystem)
{
    TempDataDir dir;
    CustomerState customers(dir.db());
    auto customer = std::make_shared<Customer>();
    customer->id = "P1";
    customers.createCustomer(customer);
    EXPECT_EQ(customers.findCustomerByID("P1"), customer);
    customers.deleteCustomer(customer);
    EXPECT_TRUE(customers.customerList().empty());

    ServiceCompanyState companies(dir.db());
    auto company = std::make_shared<ServiceCompany>();
    company->id = "0";
    companies.createServiceCompany(company);
    auto edited = std::make_shared<ServiceCompany>(*company);
    edited->name = "Air";
    companies.updateServiceCompany(edited);
    EXPECT_EQ(companies.findServiceCompanyByID("0"), edited);

    UnitSystemState units(dir.db());
    units.loadUnitSystems();
    // Metric is the default when no row exists, even though the lookup of the record itself
    // returns null.
    EXPECT_TRUE(units.isMetricSystem()) << "empty table";
    EXPECT_EQ(units.findUnitSystem(), nullptr);

    Database& db = dir.database();
    // The row is written past the holder, which notices nothing until it loads again. That is why
    // each direct write here is followed by a load.
    db.run("INSERT INTO unit_system VALUES (?, ?, ?, ?)", { "0", "", "", "Imperial" });
    units.loadUnitSystems();
    EXPECT_FALSE(units.isMetricSystem());
    db.run("UPDATE unit_system SET unit_system = ? WHERE id = ?", { "Metric", "0" });
    units.loadUnitSystems();
    EXPECT_TRUE(units.isMetricSystem());
}

// A NULL where a text belongs (another program, a hand on the shared server) reads as the empty
// text: the table still loads, and a NULL where a number belongs is still refused.
TEST(StateHolders, NullTextReadsAsEmpty)
{
    TempDataDir dir;
    {
        LeakState seed(dir.db());
        seed.createLeakNoNotify(makeLeak("a1", "A"));
    }
    dir.database().exec("UPDATE leak SET tag = NULL, note = NULL");
    LeakState leaks(dir.db());
    leaks.loadLeaks();
    ASSERT_EQ(leaks.leakList().size(), 1u);
    EXPECT_EQ(leaks.leakList()[0]->tag, "");
    EXPECT_EQ(leaks.leakList()[0]->note, "");
    // Only the two NULL columns become empty; the other text still has the value the fixture gave
    // it.
    EXPECT_EQ(leaks.leakList()[0]->location, "Hall 1");

    dir.database().exec("UPDATE leak SET distance = NULL");
    LeakState refused(dir.db());
    // Any standard exception is accepted here, whereas the refused writes above must throw a
    // DatabaseError.
    EXPECT_THROW(refused.loadLeaks(), std::exception);
}
