/*
 * Pins the exact bytes that write_json produces for numbers, strings, objects and both layouts by
 * comparing them with literal text. Tables drive the number and string tests, and each row passes
 * its expected text as the failure message, so a failing row names itself. Object order is checked
 * both ways: members assigned one by one stay in that order, while json_object and sort_keys order
 * them by key bytes. The tests share no state and can run in any order.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace kivo {
namespace {

TEST(JsonWriter, DoublesTakeTheirShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of each switch in notation: 1e15 is still written out in full but
    // 1e16 takes an exponent, and 0.00001 stays plain while 0.000001 becomes 1e-6. Whole values
    // below the switch keep ".0", so they still read as floating point.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {30.5, "30.5"},
        {-2.5, "-2.5"},
        {1e21, "1e21"},
        {1e16, "1e16"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {1.5e300, "1.5e300"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text) << c.text;
        EXPECT_EQ(write_json(Json(c.value)), c.text) << c.text;
    }
}

TEST(JsonWriter, FloatsKeepTheirOwnShortestForm) {
    struct Case {
        float value;
        const char* text;
    };
    // Widened to double, 0.3f is about 0.30000001192, so writing the plain widened value would
    // show those extra digits; json_f32 has to yield a double whose shortest form is 0.3.
    const Case cases[] = {
        {0.3f, "0.3"},
        {0.7f, "0.7"},
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {-0.0f, "-0.0"},
        {16777216.0f, "16777216.0"},
        {3.4028235e38f, "3.4028235e38"},
        {1e-7f, "1e-7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_json(Json(json_f32(c.value))), c.text) << c.text;
        // The shorter text must not cost precision: narrowing back gives the same float. Since
        // -0.0f equals 0.0f, the sign of zero is checked by the text above alone.
        EXPECT_EQ(static_cast<float>(json_f32(c.value)), c.value) << c.text;
    }
}

TEST(JsonWriter, NonFiniteDoublesBecomeNull) {
    // JSON has no token for NaN or infinity.
    EXPECT_EQ(write_json(Json(std::nan(""))), "null");
    EXPECT_EQ(write_json(Json(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonWriter, IntegersAreExact) {
    // A detour through double would round this value up to 18446744073709551616.
    EXPECT_EQ(write_json(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(write_json(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(write_json(Json(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
    EXPECT_EQ(write_json(Json(-1)), "-1");
    EXPECT_EQ(write_json(Json(0)), "0");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string value;
        const char* text;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"a\xff"
         "b",
         "\"a\xef\xbf\xbd"
         "b\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(write_json(Json(c.value)), c.text) << c.text;
    Json obj = Json::object();
    // Keys go through the same repair as values.
    obj["k\xff"] = 1;
    EXPECT_EQ(write_json(obj), "{\"k\xef\xbf\xbd\":1}");
}

TEST(JsonWriter, RecordsKeepDeclaredOrderGenericObjectsAreSorted) {
    Json record = Json::object();
    record["task_id"] = "t";
    record["task_name"] = "n";
    record["timestamp"] = "x";
    record["success"] = true;
    record["summary"] = "s";
    record["details"] = Json::array();
    EXPECT_EQ(write_json(record),
              R"({"task_id":"t","task_name":"n","timestamp":"x","success":true,"summary":"s","details":[]})");

    // "b" appears twice and the later value, 6, wins. Byte order puts "B" (0x42) before "a"
    // (0x61), and the key starting with 0xc3 last, which holds only if bytes compare as unsigned.
    Json generic = json_object({{"b", 1}, {"a", 2}, {"B", 3}, {"\xc3\xa9", 4}, {"aa", 5}, {"b", 6}});
    EXPECT_EQ(write_json(generic), "{\"B\":3,\"a\":2,\"aa\":5,\"b\":6,\"\xc3\xa9\":4}");

    Json nested = Json::parse(R"({"z":{"y":1,"x":[{"d":1,"c":2}]},"a":null})");
    // Sorting has to reach the object inside the array too, not just the outer levels.
    sort_keys(nested);
    EXPECT_EQ(write_json(nested), R"({"a":null,"z":{"x":[{"c":2,"d":1}],"y":1}})");
}

// Objects large enough to be sorted by their keys' bytes rather than by comparisons: keys that
// share long starts, that are starts of one another, that hold NUL and high bytes, and repeat.
TEST(JsonWriter, LargeGenericObjectsSortLikeSmallOnes) {
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // The length is given because the third character is NUL.
    const std::string alphabet("ab\0\xff\x80z", 6);
    for (const std::size_t shared_start : {std::size_t{0}, std::size_t{3}, std::size_t{12}}) {
        SCOPED_TRACE(shared_start);
        JsonMembers members;
        // std::map orders std::string keys by unsigned bytes, with a prefix before its extensions,
        // and so serves as an independent reference for the order.
        std::map<std::string, int> expected;
        for (int i = 0; i < 3000; ++i) {
            std::string key(shared_start, 'k');
            // Lengths run from 0 to 13, so a key can be the shared start alone, or empty when that
            // start is empty too.
            const std::size_t length = random() % 14;
            for (std::size_t k = 0; k < length; ++k) key.push_back(alphabet[random() % alphabet.size()]);
            members.emplace_back(key, i);
            expected[key] = i;  // the last of a repeated key
        }
        const Json object = json_object(members);
        // Must stop the test on a mismatch: the loop below advances want once per member and would
        // run past the end of a larger object.
        ASSERT_EQ(object.size(), expected.size());
        auto want = expected.begin();
        for (const auto& [key, value] : object.items()) {
            EXPECT_EQ(key, want->first);
            EXPECT_EQ(value, want->second);
            ++want;
        }
    }
}

TEST(JsonWriter, PrettyLayout) {
    Json task = Json::object();
    task["id"] = "a";
    task["schedule"] = Json::object({{"type", "daily"}, {"hour", 2}, {"minute", 0}});
    task["actions"] = Json::array();
    task["meta"] = Json::object();
    task["list"] = Json::array({1, Json::array({true}), nullptr});
    task["last_run"] = nullptr;
    // Empty containers stay on one line at any depth, and no line break follows the last brace.
    EXPECT_EQ(write_json(task, JsonLayout::pretty),
              "{\n"
              "  \"id\": \"a\",\n"
              "  \"schedule\": {\n"
              "    \"type\": \"daily\",\n"
              "    \"hour\": 2,\n"
              "    \"minute\": 0\n"
              "  },\n"
              "  \"actions\": [],\n"
              "  \"meta\": {},\n"
              "  \"list\": [\n"
              "    1,\n"
              "    [\n"
              "      true\n"
              "    ],\n"
              "    null\n"
              "  ],\n"
              "  \"last_run\": null\n"
              "}");
    EXPECT_EQ(write_json(Json::array(), JsonLayout::pretty), "[]");
    EXPECT_EQ(write_json(Json("x"), JsonLayout::pretty), "\"x\"");
}

TEST(JsonWriter, CompactHasNoWhiteSpace) {
    Json v = Json::array({Json::object({{"a", Json::array({1, 2.5, "x y"})}}), false});
    EXPECT_EQ(write_json(v), R"([{"a":[1,2.5,"x y"]},false])");
}

}  // namespace
}  // namespace kivo
