#include <gtest/gtest.h>

#include "run_quor.h"

#include <QProcess>

#include "fixtures.h"
#include "state/leak_state.h"
#include "state/project_state.h"
#include "temp_data_dir.h"

TEST(CommandLine, ListOnFreshFolderCreatesDatabaseAndPrintsNothing)
{
    QTemporaryDir tmp;
    const QuorRun r = quor({ "--data-dir", tmp.path() + "/x", "list" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(QFile::exists(tmp.path() + "/x/quor/quor.db"));
}

TEST(CommandLine, ListShowsProjectsWithCountsAndDates)
{
    TempDataDir dir;
    {
        ProjectState projects(dir.db());
        LeakState leaks(dir.db());
        projects.createProject(makeProject("P1", "North\tPlant"));
        projects.createProject(makeProject("P2", "Empty"));
        leaks.createLeakNoNotify(makeLeak("L1", "P1"));
        leaks.createLeakNoNotify(makeLeak("L2", "P1"));
    }
    dir.db().close();
    const QuorRun r = quor({ "--data-dir", dir.documents(), "list" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
        "P1\tNorth Plant\t2\t2022-05-12\t2022-05-13\n"
        "P2\tEmpty\t0\t2022-05-12\t2022-05-13\n");
}

TEST(CommandLine, BadUsageExitsWithTwo)
{
    EXPECT_EQ(quor({ "frobnicate" }).code, 2);
    EXPECT_EQ(quor({ "list", "--data-dir" }).code, 2);
}
