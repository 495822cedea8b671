#include <gtest/gtest.h>

#include "run_quor.h"

#include <cerrno>
#include <cstring>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "commands/service_company_commands.h"
#include "fixtures.h"
#include "report/paper.h"
#include "state/customer_state.h"
#include "state/leak_state.h"
#include "state/project_state.h"
#include "state/service_company_state.h"
#include "temp_data_dir.h"
#include "test_files.h"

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
        { { "report", "P1", "--lang", "fr" }, 2, false, "quor: unknown language 'fr': use en, de or zh", true },
        { { "report" }, 2, false, "quor: report needs 1 operand, 0 given", true },
        { { "compare", "P1", "P2", "P3" }, 2, false, "quor: compare takes 2 operands, 3 given", true },
        { { "show", "" }, 2, false, "quor: an empty id or name", true },
        { { "report", "P1", "--out" }, 2, false, "quor: --out needs a value", true },
        { { "report", "P1", "--lang", "de", "--lang", "en" }, 2, false, "quor: --lang is given twice", true },
        { { "report", "P1", "--paper", "a5" }, 2, false, "quor: unknown paper 'a5': use a4 or letter", true },
        { { "unit-system", "furlong" }, 2, false, "quor: unknown unit system 'furlong': use metric or imperial", true },
        { { "migrate-to", "mysql://db/quor" }, 2, false,
            "quor: migrate-to takes a PostgreSQL address (postgresql://… or a connection string such as "
            "\"host=… dbname=…\"), not a mysql:// one",
            true },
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
namespace {

// Project "P1" with a leak, its customer and the service company: enough for a report.
void storeReportableProject(TempDataDir& dir)
{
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
}

// "612 x 792" from pdfinfo's "Page size:" line.
QString pageSize(const QString& pdf)
{
    QProcess p;
    p.start("pdfinfo", { pdf });
    p.waitForFinished(30000);
    const QRegularExpressionMatch m
        = QRegularExpression("Page size: +([0-9.]+ x [0-9.]+) pts").match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.captured(1);
}

} // namespace

TEST(CommandLine, ReportPrintsOnlyTheWrittenPathOnStandardOutput)
{
    TempDataDir dir;
    storeReportableProject(dir);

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

// The report is written on the paper kept for the documents (the one the labels and the work order
// were last written on, else the system's), or on the one --paper names; a paper of another name
// is refused before anything is written.
TEST(CommandLine, ReportOnThePaperKeptOrGiven)
{
    TempDataDir dir;
    storeReportableProject(dir);
    const QString a4 = "595.28 x 841.89";
    const QString letter = "612 x 792";
    struct Case {
        const char* kept; // the application folder's paper file; null for none
        QStringList args;
        int code;
        QString size; // empty: no file written
        QString err;
    } cases[] = {
        { nullptr, {}, 0, defaultPaper() == Paper::Letter ? letter : a4, "" },
        { "letter", {}, 0, letter, "" },
        { "a4", {}, 0, a4, "" },
        { "letter", { "--paper", "a4" }, 0, a4, "" },
        { "a4", { "--paper", "LETTER" }, 0, letter, "" },
        { "a4", { "--paper", "legal" }, 2, "", "quor: unknown paper 'legal': use a4 or letter\nusage: quor" },
        { "a4", { "--paper" }, 2, "", "quor: --paper needs a value" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kept ? c.kept : "none") + " " + c.args.join(' ').toStdString());
        QFile::remove(dir.appFolder() + "/paper");
        if (c.kept)
            writeFile(dir.appFolder() + "/paper", QByteArray(c.kept) + "\n");
        const QString pdf = dir.documents() + "/report.pdf";
        QFile::remove(pdf);
        const QuorRun r = quor(
            QStringList { "--data-dir", dir.documents(), "report", "P1", "--out", pdf, "--lang", "en" } + c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_EQ(QFile::exists(pdf), !c.size.isEmpty());
        if (!c.size.isEmpty()) {
            EXPECT_EQ(pageSize(pdf), c.size);
        }
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // The paper kept stays as it was: --paper is for this report only.
        EXPECT_EQ(QFile::exists(dir.appFolder() + "/paper"), c.kept != nullptr);
        if (c.kept) {
            EXPECT_EQ(readFile(dir.appFolder() + "/paper"), QByteArray(c.kept) + "\n");
        }
    }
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

// A document goes where --out says without replacing what is not a file: a FIFO is written into
// and stays a FIFO for its reader, standard output gets the document and no path after it, and a
// folder is refused, named.
TEST(CommandLine, OutputsThatAreNoFilesAreWrittenStraight)
{
    TempDataDir dir;
    {
        ProjectState projects(dir.db());
        LeakState leaks(dir.db());
        projects.createProject(makeProject("P1", "Plant"));
        leaks.createLeakNoNotify(makeLeak("L1", "P1"));
    }
    dir.db().close();
    const QStringList export_ { "--data-dir", dir.documents(), "export", "P1" };

    // A FIFO whose reader is waiting.
    const QString fifo = dir.documents() + "/leaks.csv";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    reader.start("cat", { fifo });
    QProcess writer;
    writer.setProcessEnvironment(quorEnvironment(export_));
    writer.start(QUOR_BINARY, export_ + QStringList { "--format", "csv", "--out", fifo });
    ASSERT_TRUE(writer.waitForFinished(60000));
    if (!reader.waitForFinished(10000))
        reader.kill(); // the writer never opened it
    const QByteArray received = reader.readAllStandardOutput();
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_TRUE(received.startsWith("\xEF\xBB\xBFID,")) << received.left(40).toStdString();
    EXPECT_TRUE(received.contains("\r\nL1,")) << received.toStdString();
    struct stat st { };
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still the FIFO, not a file put in its place";
    EXPECT_EQ(QString::fromUtf8(writer.readAllStandardOutput()), fifo + "\n");

    // Standard output: the document is the output.
    struct Case {
        QStringList args;
        QByteArray start;
    } cases[] = {
        { { "--format", "csv" }, "\xEF\xBB\xBFID," },
        { { "--format", "xlsx" }, "PK" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(quorEnvironment(export_));
        p.start(QUOR_BINARY, export_ + c.args + QStringList { "--out", "/dev/stdout" });
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_TRUE(out.startsWith(c.start)) << out.left(40).toStdString();
        EXPECT_FALSE(out.endsWith("/dev/stdout\n")) << "no path inside the document";
    }
    // Sent to a file by the shell, standard output is that file.
    const QString redirected = dir.documents() + "/out.csv";
    const QuorRun toFile = quor(export_ + QStringList { "--format", "csv", "--out", "/dev/stdout" }, redirected);
    EXPECT_EQ(toFile.code, 0) << toFile.err.toStdString();
    EXPECT_TRUE(readFile(redirected).startsWith("\xEF\xBB\xBFID,"));
    EXPECT_FALSE(readFile(redirected).contains("/dev/stdout"));

    // A folder is refused and left as it is.
    const QString folder = dir.documents() + "/reports.csv";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QuorRun refused = quor(export_ + QStringList { "--format", "csv", "--out", folder });
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("Cannot write '" + folder + "' (it is a folder)")) << refused.err.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(refused.out, "");
}
