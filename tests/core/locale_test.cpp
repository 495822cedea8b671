#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <poppler-qt6.h>

#include "commands/project_settings.h"
#include "fixtures.h"
#include "models/customer.h"
#include "models/service_company.h"
#include "run_quor.h"
#include "state/app_states.h"
#include "temp_data_dir.h"
#include "utils/leak_format.h"
#include "utils/number_format.h"

namespace {

// The C library's whole locale set to `name` for the scope: what a German system gives the
// window. Fails the test, never skips it, when the machine lacks the locale.
class ScopedCLocale {
public:
    explicit ScopedCLocale(const char* name)
        : m_before(std::setlocale(LC_ALL, nullptr))
    {
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedCLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_before;
    bool m_ok = false;
};

struct LocaleRun {
    int code;
    QString out;
    QString err;
};

// `quor` under a system locale: LC_ALL set, as on a machine whose users chose German.
LocaleRun quorUnder(const QString& locale, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = quorEnvironment(args);
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    env.remove("LC_NUMERIC");
    p.setProcessEnvironment(env);
    p.start(QUOR_BINARY, args);
    p.waitForFinished(120000);
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()) };
}

QString pdfText(const QString& path)
{
    auto document = Poppler::Document::load(path);
    if (!document)
        return "<not a PDF: " + path + ">";
    QString text;
    for (int i = 0; i < document->numPages(); ++i)
        text += document->page(i)->text(QRectF()) + "\f";
    return text;
}

// A stored project with figures that need their decimals, a customer and a service company, so
// that `show` and `report` have everything to print.
void storeSurvey(AppData& data)
{
    AppStates states(data);
    states.loadAll();
    auto project = makeProject("P1", "Werk Süd");
    project->cost_per_unit = 0.125;
    states.projectState.createProject(project);
    const double losses[] = { 233.48, 0.125, 1234.5 };
    for (int i = 0; i < 3; ++i) {
        auto leak = makeLeak("L" + std::to_string(i + 1), "P1");
        leak->location = "Halle " + std::to_string(i % 2 + 1);
        leak->distance = 152.5;
        leak->pressure = 6.25;
        leak->sound_level = 38.7;
        leak->calculate_loss = losses[i];
        leak->cost_per_unit = 0.125;
        leak->calculate_costs = 1234.5 * (i + 1);
        leak->image1_url = "";
        states.leakState.createLeakNoNotify(leak);
    }
    states.leakState.notify();
    auto customer = std::make_shared<Customer>();
    customer->id = "P1";
    customer->name = "Acme Druckluft";
    customer->address1 = "Hafenstraße 1";
    states.customerState.createCustomer(customer);
    auto company = std::make_shared<ServiceCompany>();
    company->id = "0";
    company->name = "Air Audit";
    company->address1 = "Dock 4";
    states.serviceCompanyState.createServiceCompany(company);
}

} // namespace

// The number texts of the screens, the command line and the report, and the settings field's
// reading of a cost, with the C library set to a locale whose decimal separator is a comma.
TEST(NumbersUnderACommaLocale, WriteAndReadAPoint)
{
    for (const char* name : { "de_DE.UTF-8", "zh_CN.UTF-8" }) {
        SCOPED_TRACE(name);
        const ScopedCLocale locale(name);
        ASSERT_TRUE(locale.ok()) << name << " is not installed: scripts/dev.sh generates it";
        if (std::strcmp(name, "de_DE.UTF-8") == 0) {
            ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        }

        const struct {
            double value;
            int decimals;
            const char* text;
        } fixed[] = {
            { 8.2511832, 2, "8.25" },
            { 0.125, 2, "0.13" },
            { 2.5, 0, "3" },
            { -0.004, 2, "0.00" },
            { 1234567.891, 1, "1234567.9" },
            { 1e22, 0, "10000000000000000000000" },
            { 233.475, 2, "233.47" },
        };
        for (const auto& c : fixed)
            EXPECT_EQ(Utils::toFixed(c.value, c.decimals), c.text) << c.value;

        EXPECT_EQ(Utils::realToString(38.7), "38.7");
        EXPECT_EQ(Utils::realToString(1e-7), "1e-7");
        EXPECT_EQ(LeakFormat::loss(233.48, "l/min"), "233.48 l/min");
        EXPECT_EQ(LeakFormat::distance(152.5, "cm"), "153 cm");
        EXPECT_EQ(LeakFormat::costPerYear(1234.5, "EUR", "Jahr"), "1235 EUR/Jahr");

        EXPECT_EQ(readCost("0.125"), 0.125);
        EXPECT_EQ(readCost("0,125"), std::nullopt) << "a point is the one decimal separator, whatever the system";
        EXPECT_EQ(readCost("1.5e2"), 150.0);
    }
}

// `show` prints the same and `report` writes the same text under a German system locale as
// under "C".
TEST(NumbersUnderACommaLocale, ShowAndReportAreTheSameAsUnderC)
{
    TempDataDir dir;
    storeSurvey(dir.data());
    const QStringList dataDir { "--data-dir", dir.documents() };

    const LocaleRun c = quorUnder("C", dataDir + QStringList { "show", "P1", "--lang", "de" });
    const LocaleRun de = quorUnder("de_DE.UTF-8", dataDir + QStringList { "show", "P1", "--lang", "de" });
    ASSERT_EQ(c.code, 0) << c.err.toStdString();
    ASSERT_EQ(de.code, 0) << de.err.toStdString();
    EXPECT_EQ(de.out, c.out);
    EXPECT_TRUE(c.out.contains("\t233.48 l/min\t")) << c.out.toStdString();
    EXPECT_FALSE(de.out.contains(QRegularExpression("\\d,\\d"))) << de.out.toStdString();

    QTemporaryDir out;
    QString texts[2];
    const QString locales[] = { "C", "de_DE.UTF-8" };
    for (int i = 0; i < 2; ++i) {
        const QString file = out.path() + "/" + QString::number(i) + ".pdf";
        const LocaleRun r
            = quorUnder(locales[i], dataDir + QStringList { "report", "P1", "--lang", "de", "--out", file });
        ASSERT_EQ(r.code, 0) << locales[i].toStdString() << ": " << r.err.toStdString();
        texts[i] = pdfText(file);
    }
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_TRUE(texts[0].contains("233.48 l/min")) << texts[0].toStdString();
}
