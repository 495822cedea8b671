#include <gtest/gtest.h>

#include "data/db_manager.h"
#include "fixtures.h"
#include "state/customer_state.h"
#include "state/leak_state.h"
#include "state/project_state.h"
#include "state/service_company_state.h"
#include "state/unit_system_state.h"
#include "temp_data_dir.h"

namespace {

struct Listener {
    int calls = 0;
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
        LeakState seed;
        for (const char* id : { "a1", "a2", "a3" })
            seed.createLeakNoNotify(makeLeak(id, "A"));
        seed.createLeakNoNotify(makeLeak("b1", "B"));
    }
    LeakState leaks;
    Listener listener(leaks);
    EXPECT_TRUE(leaks.leakList().empty());
    leaks.getAllLeak();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(leaks.leakCountOf("A"), 3);
    EXPECT_EQ(leaks.leakCountOf("B"), 1);
    EXPECT_EQ(leaks.leakCountOf("C"), 0);
    EXPECT_EQ(leaks.leakCountByProject().count("C"), 0u);

    leaks.deleteLeak(leaks.findLeakByID("a2"));
    EXPECT_EQ(leaks.leakCountOf("A"), 2);
    EXPECT_EQ(listener.calls, 2);

    leaks.createLeakNoNotify(makeLeak("c1", "C"));
    EXPECT_EQ(leaks.leakCountOf("C"), 1);
    EXPECT_EQ(listener.calls, 2) << "no notification from the batch variant";

    std::size_t seenSize = 0;
    listener.onCall = [&] { seenSize = leaks.leakList().size(); };
    leaks.nofity();
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(seenSize, 4u) << "listeners see the new leak already in the list";
}

TEST(LeakState, UpdateKeepsPositionAndCounts)
{
    TempDataDir dir;
    LeakState leaks;
    for (const char* id : { "x", "y", "z" })
        leaks.createLeakNoNotify(makeLeak(id, "A"));
    Listener listener(leaks);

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

    LeakState reread;
    reread.getAllLeak();
    EXPECT_EQ(reread.findLeakByID("y")->note, "checked");
}

TEST(LeakState, DeleteOfEqualCopyRemovesRowButNotTheListEntry)
{
    TempDataDir dir;
    LeakState leaks;
    leaks.createLeakNoNotify(makeLeak("x", "A"));
    leaks.createLeakNoNotify(makeLeak("y", "A"));
    Listener listener(leaks);

    leaks.deleteLeak(makeLeak("x", "A"));
    EXPECT_EQ(leaks.leakList().size(), 2u);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(leaks.leakCountOf("A"), 1);

    LeakState reread;
    reread.getAllLeak();
    EXPECT_EQ(reread.leakList().size(), 1u);

    // Deleting more than a project ever counted never shows a negative count.
    leaks.deleteLeakNoNotify(leaks.findLeakByID("y"));
    leaks.deleteLeakNoNotify(leaks.findLeakByID("x"));
    EXPECT_EQ(leaks.leakCountOf("A"), 0);
    leaks.deleteLeakNoNotify(makeLeak("q", "Q"));
    EXPECT_EQ(leaks.leakCountOf("Q"), 0);
    EXPECT_EQ(leaks.leakCountByProject().count("Q"), 1u);
}

TEST(ProjectState, OperationsAndTheirNotifications)
{
    TempDataDir dir;
    ProjectState projects;
    Listener listener(projects);
    EXPECT_EQ(projects.findProjectByID("P1"), nullptr) << "nothing before the load";

    projects.getAllProject();
    EXPECT_EQ(listener.calls, 1);
    projects.createProject(makeProject("P1", "One"));
    projects.createProject(makeProject("P2", "Two"));
    projects.createProject(makeProject("P3", "Three"));
    EXPECT_EQ(listener.calls, 4);

    auto copy = std::make_shared<Project>(*projects.findProjectByID("P2"));
    copy->name = "Two renamed";
    projects.updateProject(copy);
    EXPECT_EQ(projects.projectList()[1], copy) << "replaced at the same position";
    EXPECT_EQ(listener.calls, 5);

    projects.deleteProject(projects.projectList()[0]);
    ASSERT_EQ(projects.projectList().size(), 2u);
    EXPECT_EQ(projects.projectList()[0]->id, "P2");
    EXPECT_EQ(listener.calls, 6);

    ProjectState reread;
    reread.getAllProject();
    ASSERT_EQ(reread.projectList().size(), 2u);
    EXPECT_EQ(reread.projectList()[0]->name, "Two renamed");
}

TEST(ProjectState, FailuresLeaveMemoryAndListenersAlone)
{
    TempDataDir dir;
    ProjectState projects;
    projects.createProject(makeProject("P1", "One"));
    Listener listener(projects);

    EXPECT_THROW(projects.createProject(makeProject("P1", "Dup")), DatabaseError);
    EXPECT_EQ(projects.projectList().size(), 1u);
    EXPECT_EQ(projects.projectList()[0]->name, "One");

    // The row is written first, then the missing list entry is noticed.
    EXPECT_THROW(projects.updateProject(makeProject("ghost", "Ghost")), std::out_of_range);
    EXPECT_EQ(projects.projectList().size(), 1u);
    EXPECT_EQ(listener.calls, 0);
}

TEST(StateHolders, LoadWithoutDatabaseFailsAndKeepsTheList)
{
    TempDataDir dir;
    ProjectState projects;
    projects.createProject(makeProject("P1"));
    DBManager::close();
    // A regular file where the application folder should be: the database cannot be opened.
    QFile blocker(dir.documents() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StorageManager::setDocumentsOverride(dir.documents() + "/blocked");
    StorageManager::instance();

    Listener listener(projects);
    EXPECT_THROW(projects.getAllProject(), std::runtime_error);
    EXPECT_EQ(projects.projectList().size(), 1u);
    EXPECT_EQ(listener.calls, 0);

    // Without a connection writes still reach the list, for this run only.
    projects.createProject(makeProject("P2"));
    EXPECT_EQ(projects.projectList().size(), 2u);
    EXPECT_EQ(listener.calls, 1);

    // Nothing refuses a second "P2" then: lookups find the first until it is gone.
    auto first = projects.findProjectByID("P2");
    auto second = makeProject("P2", "Second");
    projects.createProject(second);
    EXPECT_EQ(projects.findProjectByID("P2"), first);
    projects.deleteProject(first);
    EXPECT_EQ(projects.findProjectByID("P2"), second);
    projects.deleteProject(second);
    EXPECT_EQ(projects.findProjectByID("P2"), nullptr);
}

TEST(StateHolders, CustomerCompanyAndUnitSystem)
{
    TempDataDir dir;
    CustomerState customers;
    auto customer = std::make_shared<Customer>();
    customer->id = "P1";
    customers.createCustomer(customer);
    EXPECT_EQ(customers.findCustomerByID("P1"), customer);
    customers.deleteCustomer(customer);
    EXPECT_TRUE(customers.customerList().empty());

    ServiceCompanyState companies;
    auto company = std::make_shared<ServiceCompany>();
    company->id = "0";
    companies.createServiceCompany(company);
    auto edited = std::make_shared<ServiceCompany>(*company);
    edited->name = "Air";
    companies.updateServiceCompany(edited);
    EXPECT_EQ(companies.findServiceCompanyByID("0"), edited);

    UnitSystemState units;
    units.getAllUnitSystem();
    EXPECT_TRUE(units.isMetricSystem()) << "empty table";
    EXPECT_EQ(units.findUnitSystemByID(), nullptr);

    Database& db = *DBManager::getDB();
    db.run("INSERT INTO unit_system VALUES (?, ?, ?, ?)", { "0", "", "", "Imperial" });
    units.getAllUnitSystem();
    EXPECT_FALSE(units.isMetricSystem());
    db.run("UPDATE unit_system SET unit_system = ? WHERE id = ?", { "Metric", "0" });
    units.getAllUnitSystem();
    EXPECT_TRUE(units.isMetricSystem());
}
