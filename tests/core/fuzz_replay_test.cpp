#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "../fuzz/fuzz_targets.h"

// Every case the fuzzers found (and the seeds they start from) runs through the same entry points
// in each build; a fault aborts the test binary, which ctest reports.
TEST(FuzzReplay, KeptCasesRunCleanly)
{
    struct Target {
        const char* folder;
        void (*run)(const std::uint8_t*, std::size_t);
    } targets[] = { { "import", fuzzImport }, { "report", fuzzReport }, { "field", fuzzField } };
    for (const Target& target : targets) {
        const QDir cases(QStringLiteral(QUOR_FUZZ_CASES) + "/" + target.folder);
        const QStringList names = cases.entryList(QDir::Files, QDir::Name);
        EXPECT_FALSE(names.isEmpty()) << cases.path().toStdString();
        for (const QString& name : names) {
            SCOPED_TRACE(QString("%1/%2").arg(target.folder, name).toStdString());
            QFile file(cases.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            target.run(
                reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
        }
    }
}
