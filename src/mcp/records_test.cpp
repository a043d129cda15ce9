/*
 * Checks the tool and status records by comparing their written JSON with exact texts. Tool inputs
 * go through read_tool or read_tools and back through the matching writer, so one expected text
 * covers both directions, and a null expectation marks input that must be refused.
 */
#include "mcp/records.h"

#include <gtest/gtest.h>

#include "common/json_reader.h"

namespace kivo::mcp {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json json(std::string_view text) {
    return *parse_json(text);
}

TEST(McpRecords, ToolsReadAndWriteBack) {
    struct Case {
        const char* what;
        const char* input;
        const char* written;  // null: the record fails
    };
    // Missing and null fields are both written as null, while {} and false stay as they are. Keys
    // match by exact spelling, so input_schema is ignored and Name does not supply the name. The
    // array form needs all three places, null or not: two or four elements fail.
    const Case cases[] = {
        {"name only", R"({"name":"read"})", R"({"name":"read","description":null,"inputSchema":null})"},
        {"all three, schema keys sorted at every depth",
         R"({"name":"r","description":"d","inputSchema":{"z":{"y":1,"b":2},"a":0}})",
         R"({"name":"r","description":"d","inputSchema":{"a":0,"z":{"b":2,"y":1}}})"},
        {"null description and schema", R"({"name":"r","description":null,"inputSchema":null})",
         R"({"name":"r","description":null,"inputSchema":null})"},
        {"empty schema", R"({"name":"r","inputSchema":{}})",
         R"({"name":"r","description":null,"inputSchema":{}})"},
        {"false as schema", R"({"name":"r","inputSchema":false})",
         R"({"name":"r","description":null,"inputSchema":false})"},
        {"other keys are ignored", R"({"name":"r","input_schema":{},"Name":"x","extra":1})",
         R"({"name":"r","description":null,"inputSchema":null})"},
        {"array of three", R"(["r",null,{"type":"object"}])",
         R"({"name":"r","description":null,"inputSchema":{"type":"object"}})"},
        {"name missing", R"({"description":"d"})", nullptr},
        {"name in another case", R"({"Name":"r"})", nullptr},
        {"name a number", R"({"name":5})", nullptr},
        {"description a number", R"({"name":"r","description":5})", nullptr},
        {"array of two", R"(["r",null])", nullptr},
        {"array of four", R"(["r",null,null,null])", nullptr},
        {"a text", R"("r")", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tool = read_tool(json(c.input));
        // Ends the test on a wrong outcome, so c.written is not null where it is compared below.
        ASSERT_EQ(tool.has_value(), c.written != nullptr);
        if (tool) {
            EXPECT_EQ(write_json(tool_json(*tool)), c.written);
        }
    }
}

TEST(McpRecords, OneBadToolFailsTheList) {
    // Both forms, object and array, may stand in one list.
    auto good = read_tools(json(R"([{"name":"a"},["b","B",null]])"));
    ASSERT_TRUE(good);
    EXPECT_EQ(
        write_json(tools_json(*good)),
        R"([{"name":"a","description":null,"inputSchema":null},{"name":"b","description":"B","inputSchema":null}])");
    // Valid tools on both sides do not save the list; no partial result is returned.
    EXPECT_FALSE(read_tools(json(R"([{"name":"a"},{"description":"x"},{"name":"c"}])")));
    EXPECT_FALSE(read_tools(json(R"({"name":"a"})")));
    // An empty list is a successful read, unlike the refusals above.
    ASSERT_TRUE(read_tools(json("[]")));
}

TEST(McpRecords, StatusWritesAllFiveKeysInOrder) {
    // The error and the tool's schema are unset, yet both keys must appear as null.
    McpServerStatus status{
        "fs", "Files", "connected", {McpTool{"read", "Reads", std::nullopt}}, std::nullopt};
    EXPECT_EQ(
        write_json(status_json(status)),
        R"({"id":"fs","name":"Files","status":"connected","tools":[{"name":"read","description":"Reads","inputSchema":null}],"error":null})");
}

}  // namespace
}  // namespace kivo::mcp
