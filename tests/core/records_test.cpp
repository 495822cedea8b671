/*
 * Checks how the survey records pass between JSON and their typed form: fromJson accepts or
 * refuses a value by its JSON type, and toJson writes the keys in a fixed order. Two builders
 * supply a valid leak and a valid project, and a test that needs a broken record changes one value
 * in a fresh copy. Error texts are compared whole, because they have to name the key at fault and,
 * inside a list, the index of the item. The last test pins the one-line texts for the console.
 */
#include <gtest/gtest.h>

#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"
#include "models/project_leak_response.h"
#include "models/project_summary.h"
#include "models/service_company.h"
#include "models/unit_system.h"

namespace {

// A valid leak that leaves out all seven optional fields: the five units, the cost per unit and
// the operating hours. Its distance is the integer 3, so the tests can see a real field take a
// whole number and write it back as 3.0.
Json leakJson()
{
    return Json::parse(R"({
      "id": "L1", "project_id": "P1", "create_at": "1652345678", "update_at": "1652345678",
      "tag": "7", "location": "Hall", "grp": "A", "note": "",
      "distance": 3, "pressure": 6.5, "sound_level": 40, "leakage_grade": 2,
      "calculate_loss": 10.5, "calculate_costs": 12,
      "voice1_url": "", "voice2_url": "", "image1_url": "images/a.jpg", "image2_url": ""
    })");
}

// A valid project. Its cost and operating hours may be neither missing nor null, unlike the leak's
// fields of the same names. The cost is the integer 25, which has to come back as a real.
Json projectJson()
{
    return Json::parse(R"({
      "id": "P1", "create_at": "1", "update_at": "2", "name": "N", "note": "",
      "distance_unit": "cm", "currency_unit": "EUR", "flow_unit": "l/min", "pressure_unit": "bar",
      "volume_unit": "1000m3", "cost_per_unit": 25, "operating_hour_per_year": 8760
    })");
}

// Gives the keys in the order in which the object is iterated. The expected lists are not
// alphabetical, so they match only while Json keeps the order of insertion.
std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(Records, LeakWithoutOptionalFieldsWritesNulls)
{
    const Leak leak = Leak::fromJson(leakJson());
    EXPECT_FALSE(leak.distance_unit || leak.currency_unit || leak.flow_unit || leak.pressure_unit || leak.volume_unit
        || leak.cost_per_unit || leak.operating_hour_per_year);

    const Json out = leak.toJson();
    EXPECT_EQ(keysOf(out),
        (std::vector<std::string> { "id", "project_id", "create_at", "update_at", "tag", "location", "grp", "note",
            "distance", "pressure", "sound_level", "leakage_grade", "calculate_loss", "calculate_costs", "voice1_url",
            "voice2_url", "image1_url", "image2_url", "distance_unit", "currency_unit", "flow_unit", "pressure_unit",
            "volume_unit", "cost_per_unit", "operating_hour_per_year" }));
    // An absent optional field is written as null, not left out, so a leak has the same 25 keys
    // whether or not they are filled.
    for (const char* key : { "distance_unit", "currency_unit", "flow_unit", "pressure_unit", "volume_unit",
             "cost_per_unit", "operating_hour_per_year" })
        EXPECT_TRUE(out[key].is_null()) << key;
    EXPECT_TRUE(out["distance"].is_number_float());
    // Json treats 3 and 3.0 as equal, so comparing values would not notice a lost decimal; the
    // type and the written text are checked instead.
    EXPECT_EQ(out["distance"].dump(), "3.0");
    EXPECT_TRUE(out["leakage_grade"].is_number_integer());
}

TEST(Records, ProjectKeysInColumnOrderWithRealCost)
{
    const Json out = Project::fromJson(projectJson()).toJson();
    EXPECT_EQ(keysOf(out),
        (std::vector<std::string> { "id", "create_at", "update_at", "name", "note", "distance_unit", "currency_unit",
            "flow_unit", "pressure_unit", "volume_unit", "cost_per_unit", "operating_hour_per_year" }));
    EXPECT_TRUE(out["cost_per_unit"].is_number_float());
    EXPECT_EQ(out["cost_per_unit"].get<double>(), 25.0);
    // Writing, reading and writing again must settle: the first pass turns 25 into 25.0, and the
    // second must leave that as it is.
    EXPECT_EQ(Project::fromJson(out).toJson(), out);
}

struct TypeCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string record; // leak, project, customer
    std::string key;
    Json value;        // a discarded value stands for "key removed"
    std::string error; // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case, for
// example "leak.tag = null"; it has to stay in the namespace of TypeCase.
void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.record << "." << c.key << " = " << (c.value.is_discarded() ? "(missing)" : c.value.dump());
}

class RecordTypes : public ::testing::TestWithParam<TypeCase> { };

TEST_P(RecordTypes, ValueIsAcceptedOrRefusedWithItsKey)
{
    const TypeCase& c = GetParam();
    // A record name other than leak or project falls through to the customer. The convert lambda
    // below chooses in the same way, and the two must agree or the map would go to the wrong
    // fromJson.
    Json map = c.record == "leak" ? leakJson()
        : c.record == "project"   ? projectJson()
                                  : Json::parse(R"({"id":"P1","create_at":"a","update_at":"b","name":"",
                                       "address1":"","address2":"","zip":"","city":"","country":"","note":""})");
    if (c.value.is_discarded())
        map.erase(c.key);
    else
        map[c.key] = c.value;

    auto convert = [&] {
        if (c.record == "leak")
            Leak::fromJson(map);
        else if (c.record == "project")
            Project::fromJson(map);
        else
            Customer::fromJson(map);
    };
    if (c.error.empty()) {
        EXPECT_NO_THROW(convert());
    } else {
        // Only a TypeError is caught, so an exception of another type leaves the test and fails
        // it.
        try {
            convert();
            ADD_FAILURE() << "accepted";
        } catch (const TypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Json::parse keeps the written form of a number: 3 is an integer and 2.0 a real, which an integer
// field refuses although it is whole. 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit
// integer. A bare "6" is a JSON text, not a parsed number. A missing key gives the same message as
// null.
INSTANTIATE_TEST_SUITE_P(Cases, RecordTypes,
    ::testing::Values(TypeCase { "IntegerForReal", "leak", "distance", Json::parse("3"), "" },
        TypeCase { "WholeRealForInteger", "leak", "leakage_grade", Json::parse("2.0"),
            "leakage_grade: expected an integer, found 2.0" },
        TypeCase { "TextForReal", "leak", "pressure", "6", "pressure: expected a number, found the text \"6\"" },
        TypeCase { "NullForText", "leak", "tag", nullptr, "tag: expected a text, found null" },
        TypeCase { "MissingText", "leak", "image2_url", Json(Json::value_t::discarded),
            "image2_url: expected a text, found null" },
        TypeCase { "NumberForOptionalText", "leak", "flow_unit", 5, "flow_unit: expected a text, found 5" },
        TypeCase { "NullOptionalReal", "leak", "cost_per_unit", nullptr, "" },
        TypeCase { "RealForOptionalInteger", "leak", "operating_hour_per_year", 8760.5,
            "operating_hour_per_year: expected an integer, found 8760.5" },
        TypeCase { "TooLargeInteger", "leak", "leakage_grade", Json::parse("18446744073709551615"),
            "leakage_grade: expected an integer, found 18446744073709551615" },
        TypeCase { "BoolForInteger", "leak", "leakage_grade", true, "leakage_grade: expected an integer, found true" },
        TypeCase { "ProjectWithoutCost", "project", "cost_per_unit", Json(Json::value_t::discarded),
            "cost_per_unit: expected a number, found null" },
        TypeCase { "ProjectNullHours", "project", "operating_hour_per_year", nullptr,
            "operating_hour_per_year: expected an integer, found null" },
        TypeCase { "CustomerNullNote", "customer", "note", nullptr, "note: expected a text, found null" },
        TypeCase { "CustomerListForName", "customer", "name", Json::array(), "name: expected a text, found a list" },
        TypeCase { "CustomerEmptyText", "customer", "city", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Records, ResponseSaysWhereItFailed)
{
    Json bad = leakJson();
    bad["leakage_grade"] = 2.0;
    // Json::array is spelled out because a plain braced list can be taken for an object when its
    // items look like key and value pairs.
    Json file = { { "project", projectJson() }, { "leaks", Json::array({ leakJson(), bad }) } };
    try {
        ProjectLeakResponse::fromJson(file);
        FAIL();
    } catch (const TypeError& e) {
        EXPECT_STREQ(e.what(), "leaks[1]: leakage_grade: expected an integer, found 2.0");
    }

    // Returns the error text, or an empty text if the file was accepted, so an unexpected success
    // shows up as a mismatch.
    const auto refused = [](const Json& f) -> std::string {
        try {
            ProjectLeakResponse::fromJson(f);
            return "";
        } catch (const TypeError& e) {
            return e.what();
        }
    };
    EXPECT_EQ(refused({ { "project", projectJson() }, { "leaks", Json::object() } }),
        "leaks: expected a list, found an object");
    EXPECT_EQ(refused({ { "leaks", Json::array() } }), "project: expected an object, found null");
    EXPECT_EQ(refused({ { "project", projectJson() }, { "leaks", Json::array({ 1 }) } }),
        "leaks[0]: expected an object, found 1");
    // The root has no key to name, so the message names the file instead.
    EXPECT_EQ(refused(Json::array()), "project_leaks.json: expected an object, found a list");

    // Both leaks are valid now, and the differing id shows that the list order is kept.
    file["leaks"] = Json::array({ leakJson(), leakJson() });
    file["leaks"][1]["id"] = "L2";
    const ProjectLeakResponse ok = ProjectLeakResponse::fromJson(file);
    ASSERT_EQ(ok.leaks.size(), 2u);
    EXPECT_EQ(ok.leaks[1].id, "L2");
    EXPECT_EQ(ok.project.id, "P1");
}

TEST(Records, OtherRecordsRoundTrip)
{
    ServiceCompany company;
    company.id = "0";
    company.name = "Air GmbH";
    company.logo_url = "logo.img";
    EXPECT_EQ(ServiceCompany::fromJson(company.toJson()).toJson(), company.toJson());
    EXPECT_EQ(company.toJson().size(), 13u);

    UnitSystem system;
    system.id = "0";
    system.unit_system = "Metric";
    EXPECT_EQ(UnitSystem::fromJson(system.toJson()).unit_system, "Metric");

    // The summary holds its project by shared pointer, yet it is written as a nested object.
    ProjectSummary summary { std::make_shared<Project>(Project::fromJson(projectJson())), 3, 12.5, 30 };
    const Json s = summary.toJson();
    EXPECT_EQ(
        keysOf(s), (std::vector<std::string> { "project", "total_leak_num", "total_leak_cost", "total_leak_loss" }));
    EXPECT_EQ(s["project"]["id"], "P1");
}

TEST(Records, ConsoleTexts)
{
    Leak leak = Leak::fromJson(leakJson());
    // In binary floating point this sum is not exactly 0.3; the text must show the digits that
    // read back to the same double.
    leak.calculate_costs = 0.1 + 0.2;
    EXPECT_EQ(leak.toString(), "L1, distance: 3.0, pre:6.5, loss:10.5, cost:0.30000000000000004");

    const Project project = Project::fromJson(projectJson());
    // The cost was read from the integer 25 and prints as 25.0, while the hours stay an integer
    // and print without decimals.
    EXPECT_EQ(project.toString(), "P1, dis:cm, cur:EUR, flow:l/min, press:bar, vol:1000m3, :25.0, 8760");
}
