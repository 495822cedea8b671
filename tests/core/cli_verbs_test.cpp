#include <gtest/gtest.h>

#include "run_quor.h"

#include <QProcess>

#include "export_folder.h"

TEST(CommandLineVerbs, ImportThenDelete)
{
    QTemporaryDir data;
    ExportFolder folder;
    folder.addLeak("L1");
    folder.addLeak("L2");
    folder.write();
    const QStringList dataDir { "--data-dir", data.path() };

    QuorRun r = quor(dataDir + QStringList { "import", folder.path(), "--lang", "de" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Projekt Import: Fertig !")) << r.err.toStdString();
    EXPECT_EQ(contentOf(data.path() + "/quor/storage/P1/voices/L2_2.wav"), "voices/L2_2.wav");
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "P1\tPlant\t2\t2022-05-12\t2022-05-13\n");

    r = quor(dataDir + QStringList { "delete", "P1", "--lang", "en" });
    EXPECT_EQ(r.code, 1) << "not confirmed";
    EXPECT_TRUE(r.err.contains("Delete Project: Plant: Are you sure to delete ? ")) << r.err.toStdString();
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out.count('\n'), 1);

    r = quor(dataDir + QStringList { "delete", "P1", "--yes", "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "");
    EXPECT_FALSE(QFile::exists(data.path() + "/quor/storage/P1"));
}

TEST(CommandLineVerbs, ReportedFailuresExitWithOneAndBadUsageWithTwo)
{
    QTemporaryDir data;
    QTemporaryDir empty;
    const QStringList dataDir { "--data-dir", data.path() };

    QuorRun r = quor(dataDir + QStringList { "import", empty.path(), "--lang", "en" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Import Project: Project " + empty.path() + " does not exist")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("project_leaks.json not exists"));

    EXPECT_EQ(quor(dataDir + QStringList { "delete", "nope", "--yes" }).code, 1);

    // A deletion whose media folder is missing still deletes the records, but reports it.
    ExportFolder folder;
    folder.write();
    ASSERT_EQ(quor(dataDir + QStringList { "import", folder.path() }).code, 0);
    QDir(data.path() + "/quor/storage/P1").removeRecursively();
    r = quor(dataDir + QStringList { "delete", "P1", "--yes", "--lang", "en" });
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Delete files error: exception: Deletion failed")) << r.err.toStdString();
    EXPECT_EQ(quor(dataDir + QStringList { "list" }).out, "");

    for (const QStringList& args : QList<QStringList> {
             { "import" },
             { "import", "a", "b" },
             { "import", folder.path(), "--lang", "fr" },
             { "import", folder.path(), "--yes" },
             { "delete", "P1", "--yes", "extra" },
             { "delete", "--yes" },
         }) {
        SCOPED_TRACE(args.join(' ').toStdString());
        r = quor(dataDir + args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains("import <export-folder>"));
    }
}
