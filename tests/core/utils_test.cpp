/*
 * Checks the unit conversions, the yearly cost, and the date and number texts of Utils against
 * fixed expected values. Tables of inputs and results drive the larger tests, and a failing
 * conversion or stamp is named in the message. The date texts depend on the time zone, so
 * LocalZone sets TZ for one scope and puts the old setting back afterwards. Conversions are
 * compared with EXPECT_DOUBLE_EQ, which allows four units in the last place, and with EXPECT_EQ
 * where the last bit counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "utils/dates.h"
#include "utils/number_format.h"
#include "utils/units.h"

namespace {

struct Conversion {
    // A plain function pointer lets the four converters share one table, so they must all keep the
    // signature (value, from, to).
    double (*fn)(double, const std::string&, const std::string&);
    double value;
    const char* from;
    const char* to;
    double expected;
};

} // namespace

TEST(Units, ConversionTable)
{
    // Equal units, unknown units and unsupported pairs give 0, not the input value: 5 cm to cm is
    // 0, and "Bar" is not "bar". The flow factors are rounded, so a round trip is not exact: 10
    // m3/h gives 5.89 cfm, which at 1.7 m3/h per cfm is 10.013 again.
    const Conversion cases[] = {
        { Utils::convertDistance, 100, "cm", "ft", 3.3000000000000003 },
        { Utils::convertDistance, 10, "ft", "cm", 304.8 },
        { Utils::convertDistance, 5, "cm", "cm", 0 },
        { Utils::convertDistance, 5, "cm", "m", 0 },
        { Utils::convertFlow, 100, "cfm", "l/min", 2832 },
        { Utils::convertFlow, 100, "l/min", "cfm", 3.53 },
        { Utils::convertFlow, 6, "m3/h", "l/min", 100.02 },
        { Utils::convertFlow, 100, "l/min", "m3/h", 6 },
        { Utils::convertFlow, 10, "m3/h", "cfm", 5.89 },
        { Utils::convertFlow, 10, "cfm", "m3/h", 17 },
        { Utils::convertFlow, 10, "cfm", "cfm", 0 },
        { Utils::convertFlow, 10, "bar", "cfm", 0 },
        { Utils::convertPressure, 8, "bar", "MPa", 0.8 },
        { Utils::convertPressure, 7, "bar", "psi", 101.521 },
        { Utils::convertPressure, 0.7, "MPa", "bar", 7 },
        { Utils::convertPressure, 1, "MPa", "psi", 145.03 },
        { Utils::convertPressure, 145.03, "psi", "MPa", 1 },
        { Utils::convertPressure, 14.503, "psi", "bar", 1 },
        { Utils::convertPressure, 7, "bar", "Bar", 0 },
        { Utils::convertPressure, 7, "bar", "cfm", 0 },
        { Utils::convertCostPerUnit, 100, "1000cf", "1000m3", 3531.467 },
        { Utils::convertCostPerUnit, 100, "1000m3", "1000cf", 2.8316843963146194 },
        { Utils::convertCostPerUnit, 100, "1000m3", "1000m3", 0 },
    };
    for (const Conversion& c : cases)
        EXPECT_DOUBLE_EQ(c.fn(c.value, c.from, c.to), c.expected) << c.value << " " << c.from << " -> " << c.to;
    // The exact doubles matter where a report shows many decimals.
    EXPECT_EQ(Utils::convertDistance(100, "cm", "ft"), 3.3000000000000003);
    EXPECT_EQ(Utils::convertCostPerUnit(100, "1000m3", "1000cf"), 2.8316843963146194);
}

TEST(Units, YearlyCost)
{
    // 10 l/min × 60 × 8760 h = 5,256,000 l; × 25 / 1,000,000 = 131.4, as the price is per 1000 m3.
    EXPECT_DOUBLE_EQ(Utils::calculateCost("l/min", 10, 8760, 25), 131.4);
    EXPECT_DOUBLE_EQ(Utils::calculateCost("m3/h", 2, 8760, 25), 438);
    EXPECT_DOUBLE_EQ(Utils::calculateCost("cfm", 5, 8760, 0.5), 1314);
    EXPECT_EQ(Utils::calculateCost("bar", 10, 8760, 25), 0);
    EXPECT_EQ(Utils::calculateCost("l/min", 10, 0, 25), 0);
    // Evaluation order is part of the result: ((L*60)*H)*C/1e6, not L*(60*H*C)/1e6.
    EXPECT_EQ(Utils::calculateCost("l/min", 0.1, 7, 0.3), ((0.1 * 60) * 7.0) * 0.3 / 1000000);
}

TEST(Units, EnumerationTexts)
{
    EXPECT_STREQ(unitText(PressureUnit::MPA), "MPa");
    EXPECT_STREQ(unitText(PressureUnit::BAR), "bar");
    EXPECT_STREQ(unitText(PressureUnit::PSI), "psi");
    EXPECT_STREQ(unitText(FlowUnit::L_PER_MIN), "l/min");
    EXPECT_STREQ(unitText(FlowUnit::M3_PER_H), "m3/h");
    EXPECT_STREQ(unitText(FlowUnit::CFM), "cfm");
}

class LocalZone {
public:
    explicit LocalZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        // The text is copied before setenv, which may invalidate the pointer that getenv returned.
        m_old = old ? old : "";
        // Tells an unset TZ from an empty one, so the destructor can remove the variable instead
        // of leaving it empty.
        m_had = old != nullptr;
        setenv("TZ", tz, 1);
        // Makes the C library read the changed TZ; the destructor needs the same call after
        // restoring it.
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had;
};

TEST(Dates, LocalTimeText)
{
    // An empty stamp reads as 0, -1 lies before the epoch, and 11111111111 does not fit 32 bits.
    struct Case {
        const char* tz;
        const char* stamp;
        const char* text;
    } cases[] = {
        { "UTC", "1652345678", "2022-05-12 08:54:38.000" },
        { "Europe/Berlin", "1652345678", "2022-05-12 10:54:38.000" },
        { "UTC", "0", "1970-01-01 00:00:00.000" },
        { "UTC", "", "1970-01-01 00:00:00.000" },
        { "UTC", "11111111111", "2322-02-05 19:45:11.000" },
        { "UTC", "-1", "1969-12-31 23:59:59.000" },
        { "UTC", "1652397000", "2022-05-12 23:10:00.000" },
        { "Europe/Berlin", "1652397000", "2022-05-13 01:10:00.000" },
        { "America/New_York", "1652345678", "2022-05-12 04:54:38.000" },
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case starts from the original zone.
        LocalZone zone(c.tz);
        EXPECT_EQ(Utils::formatDateFromSecondFromEpoch(c.stamp), c.text) << c.tz << " " << c.stamp;
    }
    LocalZone zone("Europe/Berlin");
    // 23:10 UTC is 01:10 on the next day in Berlin, so the date must come from local time.
    EXPECT_EQ(Utils::dateOnly("1652397000"), "2022-05-13");
    // Unlike formatDateFromSecondFromEpoch, which throws for this stamp, dateOnly returns an empty
    // text.
    EXPECT_EQ(Utils::dateOnly("12.5"), "");
}

TEST(Dates, UnreadableStampsFail)
{
    // The long number fits a 64-bit integer, but its year, about 3.2 billion, does not fit an int.
    for (const char* bad : { "12.5", "abc", "12 3", " 12", "1e9", "99999999999999999", "++1", "--1", "1-" })
        EXPECT_THROW(Utils::formatDateFromSecondFromEpoch(bad), FormatError) << bad;
}

TEST(NumberText, FixedDecimalsRoundHalfAwayOnExactValue)
{
    // 0.125 is exact in binary, so it is a real tie and rounds away from zero to 0.13. A result
    // that rounds to zero loses its minus sign, and large values are written without an exponent.
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        { 0.125, 2, "0.13" },
        { 2.5, 0, "3" },
        { 1.005, 2, "1.00" }, // binary value is just below 1.005
        { -0.125, 2, "-0.13" },
        { -2.5, 0, "-3" },
        { 131.4, 2, "131.40" },
        { 9.995, 2, "9.99" },
        { 9.9951, 2, "10.00" },
        { 999.5, 0, "1000" },
        { 1234567.891, 1, "1234567.9" },
        { 0, 2, "0.00" },
        { -0.001, 2, "0.00" },
        { 1e21, 0, "1000000000000000000000" },
        { 0.3, 20, "0.29999999999999998890" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::toFixed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
}

TEST(NumberText, ShortestRoundTrip)
{
    // Whole numbers keep a ".0" so that they still read as reals. The exponent form starts at 1e21
    // and is also used for 1.5e-7, while 1e20 and 0.000001 stay plain.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 35, "35.0" },
        { 0, "0.0" },
        { 2.5, "2.5" },
        { -3, "-3.0" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 3.3000000000000003, "3.3000000000000003" },
        { 1e20, "100000000000000000000.0" },
        { 1e21, "1e+21" },
        { 1.5e-7, "1.5e-7" },
        { 0.000001, "0.000001" },
        { 123456.789, "123456.789" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::realToString(c.value), c.text);
}
