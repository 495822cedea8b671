#include <gtest/gtest.h>

#include "run_quor.h"

#include <cerrno>
#include <cstring>

#include <QProcess>

#include "commands/service_company_commands.h"
#include "fixtures.h"
#include "state/customer_state.h"
#include "state/leak_state.h"
#include "state/project_state.h"
#include "state/service_company_state.h"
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

// What outside tools rely on: help and version on standard output with exit code 0, bad usage on
// standard error with exit code 2, naming what was not understood before the usage. None of them
// touches the data folder.
TEST(CommandLine, HelpVersionAndUnknownArgumentsAnswerOnTheExpectedStream)
{
    const QString usage = "usage: quor [--data-dir <dir>] [--database <url>] <command>";
    struct Case {
        QStringList args;
        int code;
        bool onStandardOutput;
        QString firstLine;
        bool usageFollows;
    } cases[] = {
        { { "--help" }, 0, true, usage, true },
        { { "-h" }, 0, true, usage, true },
        { { "--version" }, 0, true, "quor " QUOR_VERSION, false },
        { { "lst" }, 2, false, "quor: unknown verb 'lst'", true },
        { { "--foo" }, 2, false, "quor: unknown option '--foo'", true },
        { { "list", "--foo" }, 2, false, "quor: unknown option '--foo'", true },
        { { "report", "P1", "--yes" }, 2, false, "quor: unknown option '--yes'", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir tmp;
        const QuorRun r = quor(QStringList { "--data-dir", tmp.path() + "/x" } + c.args);
        EXPECT_EQ(r.code, c.code);
        const QString& said = c.onStandardOutput ? r.out : r.err;
        EXPECT_EQ(c.onStandardOutput ? r.err : r.out, "");
        const QStringList lines = said.split('\n');
        EXPECT_EQ(lines.first(), c.firstLine) << said.toStdString();
        EXPECT_EQ(lines.contains(usage), c.usageFollows) << said.toStdString();
        EXPECT_TRUE(said.endsWith('\n'));
        EXPECT_FALSE(QFile::exists(tmp.path() + "/x"));
    }
}

// `path=$(quor report ...)` holds the written path and nothing else: what the run says and logs
// goes to standard error, and a failed report leaves standard output empty.
TEST(CommandLine, ReportPrintsOnlyTheWrittenPathOnStandardOutput)
{
    TempDataDir dir;
    {
        ProjectState projects(dir.db());
        LeakState leaks(dir.db());
        CustomerState customers(dir.db());
        ServiceCompanyState companies(dir.db());
        projects.createProject(makeProject("P1", "Plant"));
        leaks.createLeakNoNotify(makeLeak("L1", "P1"));
        auto customer = std::make_shared<Customer>();
        customer->id = "P1";
        customer->name = "Acme";
        customer->address1 = "Harbour Road 1";
        customers.createCustomer(customer);
        auto company = std::make_shared<ServiceCompany>();
        company->id = kServiceCompanyId;
        company->name = "Air Audit";
        company->address1 = "Dock 4";
        companies.createServiceCompany(company);
    }
    dir.db().close();

    const QString pdf = dir.documents() + "/report.pdf";
    QuorRun r = quor({ "--data-dir", dir.documents(), "report", "P1", "--out", pdf, "--lang", "en" });
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, pdf + "\n");
    EXPECT_TRUE(r.err.contains("Output: " + pdf + "\n")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));

    // The logged exception line and the error dialog, both on standard error.
    const QString nowhere = dir.documents() + "/missing/report.pdf";
    r = quor({ "--data-dir", dir.documents(), "report", "P1", "--out", nowhere, "--lang", "en" });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.contains("\nException: Cannot write '" + nowhere + "'")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Generate PDF file Error: exception: Cannot write")) << r.err.toStdString();
}

// A result that cannot be written (`quor list > /dev/full`) fails the command, saying why.
TEST(CommandLine, OutputThatCannotBeWrittenExitsWithOne)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDataDir dir;
    {
        ProjectState projects(dir.db());
        projects.createProject(makeProject("P1", "Plant"));
    }
    dir.db().close();
    for (const QStringList& args : { QStringList { "list" }, QStringList { "show", "P1" }, QStringList { "--version" },
             QStringList { "--help" } }) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const QuorRun r = quor(QStringList { "--data-dir", dir.documents() } + args, "/dev/full");
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.endsWith("quor: cannot write the output: " + QString::fromUtf8(std::strerror(ENOSPC)) + "\n"))
            << r.err.toStdString();
    }
    EXPECT_EQ(quor({ "--data-dir", dir.documents(), "list" }, "/dev/null").code, 0);
}
