#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "../fuzz/http_fuzz_target.h"

// Every case the HTTP fuzzer found (and the seeds it starts from) runs through its entry point in
// each build; a fault aborts the test binary, which ctest reports.
TEST(FuzzReplay, HttpCasesRunCleanly)
{
    const QDir cases(QStringLiteral(QUOR_FUZZ_CASES) + "/http");
    const QStringList names = cases.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(names.isEmpty()) << cases.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(cases.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        fuzzHttp(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    }
}
