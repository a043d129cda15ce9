/*
 * Pins down how JSON text and parsed values are read against a described shape, down to the
 * wording and position of errors. Text goes through parse_json for free-form values or
 * read_json_as for a Kind, while values already parsed go through read_value_as or, for one named
 * member of a call, read_argument. Results are flattened by outcome into one string, so a table
 * row can expect a value or an error in the same way. Reading from text adds a line and column to
 * an error, and reading from a value does not. The kinds built by the helper functions are reused
 * between tests: a task holds a schedule and actions, and the argument tests read tasks again. The
 * tests share only constant text, so their order does not matter.
 */
#include "common/json_reader.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace {

// Serves the tables that check one way of reading. Tests that compare reading from text with
// reading from a value declare their own row with two expected strings.
struct Case {
    std::string input;
    std::string expected;  // the compact text of the value read, or "error: " and the error text
};

// Folding both results into one string is unambiguous, because compact JSON starts with a brace,
// bracket, quote, digit, minus sign or one of the words true, false and null, so it cannot begin
// with "error: ". Comparing text also checks things that value equality may overlook, such as the
// order of members and whether a number is written as 1 or 1.0.
std::string outcome(const Result<Json>& r) {
    return r ? write_json(*r) : "error: " + r.error();
}

// The innermost bracket pair is at depth `levels`, and an object passed as `inner` adds one more
// level: nested(2, "{}") is `[[{}]]`, three levels deep. The count must not be negative, since the
// cast would turn it into a huge size that std::string refuses by throwing.
std::string nested(int levels, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(levels), ']');
}

// Objects come out sorted by the bytes of their keys, so "B" stands before "a", and a repeated key
// keeps its last value. For `{"b":1,"a":2,"c":0,"b":3,"a":4,"a":5}` the result is a=5, b=3, c=0,
// whatever the order in which the repeats arrived.
TEST(JsonReader, GenericValues) {
    // Integers that fit 64 bits stay integers: 18446744073709551615 is kept exactly, but one more
    // becomes the float 1.8446744073709552e19. `-0` becomes a float because an integer could not
    // hold its sign. Too small a number shrinks to zero and keeps its sign, while too large a one
    // is an error, found when the number ends: `1e400x` fails at column 5, the last digit, before
    // the `x` is looked at.
    const Case cases[] = {
        {"null", "null"},
        {" \t\r\n true \n", "true"},
        {"[1,-2,2.5,\"x\",false,null,{}]", "[1,-2,2.5,\"x\",false,null,{}]"},
        {R"({"b":1,"a":[{"d":1,"c":2}],"B":0})", R"({"B":0,"a":[{"c":2,"d":1}],"b":1})"},
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"({"b":1,"a":2,"c":0,"b":3,"a":4,"a":5})", R"({"a":5,"b":3,"c":0})"},
        {"-0", "-0.0"},
        {"1E2", "100.0"},
        {"1.0", "1.0"},
        {"2.5e-3", "0.0025"},
        {"1e400x", "error: number out of range at line 1 column 5"},
        {"1e-400", "0.0"},
        {"-1e-400", "-0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-9223372036854775809", "-9.223372036854776e18"},
        {R"("\ud83d\ude00\u00e9\u0000\/")", std::string("\"\xf0\x9f\x98\x80\xc3\xa9\\u0000/\"")},
        {"\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
        {nested(127), nested(127)},
        {nested(128), "error: recursion limit exceeded at line 1 column 128"},
        {"[" + nested(125, "{\"a\":1}") + "]", "[" + nested(125, "{\"a\":1}") + "]"},
        {"[" + nested(126, "{}") + "]", "error: recursion limit exceeded at line 1 column 128"},
        // Faults of the text itself.
        {"", "error: EOF while parsing a value at line 1 column 0"},
        {"   ", "error: EOF while parsing a value at line 1 column 3"},
        {"\xef\xbb\xbf{}", "error: expected value at line 1 column 1"},
        {"[1] x", "error: trailing characters at line 1 column 5"},
        {"{}{}", "error: trailing characters at line 1 column 3"},
        {"1\n\n2", "error: trailing characters at line 3 column 1"},
        {"[1,]", "error: trailing comma at line 1 column 4"},
        {R"({"a":1,})", "error: trailing comma at line 1 column 8"},
        {"[\n1,\n]", "error: trailing comma at line 3 column 1"},
        {"[1 2]", "error: expected `,` or `]` at line 1 column 4"},
        {R"({"a" 1})", "error: expected `:` at line 1 column 6"},
        {R"({"a":1 "b":2})", "error: expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "error: key must be a string at line 1 column 2"},
        {R"({"a":1,2})", "error: key must be a string at line 1 column 8"},
        {"[", "error: EOF while parsing a list at line 1 column 1"},
        {"[1", "error: EOF while parsing a list at line 1 column 2"},
        {"{", "error: EOF while parsing an object at line 1 column 1"},
        {R"({"a")", "error: EOF while parsing an object at line 1 column 4"},
        {R"({"a":)", "error: EOF while parsing a value at line 1 column 5"},
        {R"("abc)", "error: EOF while parsing a string at line 1 column 4"},
        {"nul", "error: EOF while parsing a value at line 1 column 3"},
        {"nulx", "error: expected ident at line 1 column 4"},
        {"True", "error: expected value at line 1 column 1"},
        {"'a'", "error: expected value at line 1 column 1"},
        {"01", "error: invalid number at line 1 column 2"},
        {"-", "error: EOF while parsing a value at line 1 column 1"},
        {"-a", "error: invalid number at line 1 column 2"},
        {"1.", "error: EOF while parsing a value at line 1 column 2"},
        {"1.e5", "error: invalid number at line 1 column 3"},
        {"1e", "error: EOF while parsing a value at line 1 column 2"},
        {"1e+x", "error: invalid number at line 1 column 4"},
        {"+1", "error: expected value at line 1 column 1"},
        {".5", "error: expected value at line 1 column 1"},
        {R"("\x")", "error: invalid escape at line 1 column 3"},
        {R"("\u12G4")", "error: invalid escape at line 1 column 6"},
        {R"("\udc00")", "error: lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800")", "error: unexpected end of hex escape at line 1 column 8"},
        {R"("\ud800\u0041")", "error: lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\tb\"",
         "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\xff\"", "error: invalid unicode code point at line 1 column 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(parse_json(c.input)), c.expected) << c.input;
}

// By default a repeated key silently replaces the earlier value. With the option set it is an
// error, reported at the closing quote of the second key, before its value is read: in
// `{"a":1,"a":2}` that quote is column 10.
TEST(JsonReader, DuplicateKeysCanBeRefused) {
    JsonReadOptions strict{true};
    EXPECT_EQ(outcome(parse_json(R"({"a":1,"a":2})", strict)),
              "error: duplicate field `a` at line 1 column 10");
    // Repeats are judged within one object only. The inner "a" belongs to the object under "b", so
    // it does not clash with the "a" beside "b".
    EXPECT_EQ(outcome(parse_json(R"([{"x":{"a":1,"b":{"a":2}}}])", strict)),
              R"([{"x":{"a":1,"b":{"a":2}}}])");
    // Objects large enough to be searched through their key index.
    std::string large = "{";
    // Keys arrive from k199 down to k0, so the order of arrival is not the sorted order. The text
    // is left open and ends in a comma, which lets one more member be appended to it further down.
    for (int i = 199; i >= 0; --i) large += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The last comma has to go before the brace is added, since a trailing comma is an error to
    // this reader.
    const std::string unique = large.substr(0, large.size() - 1) + "}";
    // With no key repeated, the option must change nothing. Comparing the two readings with each
    // other avoids spelling out an object of 200 members.
    EXPECT_EQ(outcome(parse_json(unique, strict)), outcome(parse_json(unique)));
    // These are the first key read, one from the middle and the last one, so a lookup that missed
    // either end of the 200 keys would show up here.
    for (const char* repeated : {"k199", "k150", "k0"}) {
        const std::string text = large + "\"" + repeated + "\":0}";
        // The expected column is that of the repeated key's closing quote. For "k0" the opening
        // quote is at size + 1, the two letters at size + 2 and size + 3, and the closing quote at
        // size + 4, which is the size plus the key's length plus 2.
        EXPECT_EQ(outcome(parse_json(text, strict)),
                  format_text("error: duplicate field `{}` at line 1 column {}", repeated,
                              large.size() + std::string_view(repeated).size() + 2))
            << repeated;
    }
}

// Valid texts read the same through this reader and nlohmann's own parser.
TEST(JsonReader, AgreesWithNlohmannOnValidTexts) {
    // The numbers sit at the edges of what a double or a 64-bit integer can hold: 5e-324 and
    // 4.9e-324 round to the same smallest double, 1.7976931348623157e308 is the largest one, and
    // the 20-digit integers no longer fit and become floats. Texts added here must be valid for
    // both parsers.
    const std::vector<std::string> texts = {
        "0",
        "-1",
        "123456789",
        "18446744073709551615",
        "-9223372036854775808",
        "1.5",
        "-0.25",
        "1e10",
        "1E-10",
        "2.5e+3",
        "123.456e-7",
        "0.1",
        "3.141592653589793",
        "1.7976931348623157e308",
        "5e-324",
        "4.9e-324",
        "99999999999999999999",
        "-99999999999999999999",
        "1e300",
        "\"\"",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u0041\u00e9\u20ac\ud83d\ude00\uD834\uDD1E")",
        "\"\xe2\x82\xac \xf0\x9f\x98\x80\"",
        "true",
        "false",
        "null",
        "[]",
        "{}",
        "[[[[]]]]",
        R"({"z":[1,{"y":null,"x":[true,false]}],"a":{"c":"d","b":"e"},"m":-3.5e-2})",
        R"([{"k":"\u0000"}, {"": ""}, {"\u00e9":1,"e":2}])",
        " \n\t[1 , 2 ,\r\n 3 ] ",
        R"({"a":1,"a":{"b":2}})",
    };
    for (const auto& t : texts) {
        auto ours = parse_json(t);
        // Stops the test before the result is dereferenced. The error text is only evaluated when
        // the check fails, so calling error() here does not touch a successful result.
        ASSERT_TRUE(ours) << t << ": " << ours.error();
        Json theirs = Json::parse(t);
        // parse_json returns objects with sorted keys, while nlohmann's parser is left to its own
        // order. Without this step the texts compared below would differ for input such as
        // `{"z":...,"a":...,"m":...}`.
        sort_keys(theirs);
        EXPECT_EQ(*ours, theirs) << t;
        // Needed beside the equality check because nlohmann treats the integer 1 and the float 1.0
        // as equal. Their written forms differ, so a number read as the wrong type is caught here.
        EXPECT_EQ(write_json(*ours), write_json(theirs)) << t;
    }
}

// ---- Background task records ---------------------------------------------------------------

Kind schedule_kind() {
    // Each variant gives its tag as found in the JSON, the name used in error messages, and its
    // fields. The order of variants is the order in which an unknown tag's error lists them, and
    // the order of fields is the order of the array form, as in `["daily",2,0]`. The kinds limit
    // integers by width only: hour 24 is accepted and 256 is refused because it does not fit a u8.
    return kinds::tagged("TaskSchedule",
                         {
                             {"interval", "Interval", {{"minutes", kinds::u64()}}},
                             {"daily", "Daily", {{"hour", kinds::u8()}, {"minute", kinds::u8()}}},
                             {"once", "Once", {{"at", kinds::text()}}},
                         });
}

// Error messages join the type and variant names, as in `struct variant TaskAction::CheckUrl`, so
// renaming either changes expected texts below. The `args` of a custom action may be any value,
// null included, but the key itself must be present.
Kind action_kind() {
    return kinds::tagged(
        "TaskAction",
        {
            {"run_command", "RunCommand", {{"command", kinds::text()}}},
            {"read_file", "ReadFile", {{"path", kinds::text()}}},
            {"check_url", "CheckUrl", {{"url", kinds::text()}, {"expect_status", kinds::u16()}}},
            {"git_status", "GitStatus", {{"repo_path", kinds::text()}}},
            {"ask_ai", "AskAi", {{"prompt", kinds::text()}}},
            {"custom", "Custom", {{"tool", kinds::text()}, {"args", kinds::any()}}},
        });
}

// The order of fields matters in three ways. It is the order in which they are written, the
// position of each in the array form, and the order in which missing ones are looked for:
// `{"id":"x","description":"d"}` lacks several fields and reports `name`, the first of them. The
// two optional fields may be left out of an object and are then written as null, but the array
// form still needs 8 elements.
Kind task_kind() {
    return kinds::record("BackgroundTask", {
                                               {"id", kinds::text()},
                                               {"name", kinds::text()},
                                               {"description", kinds::text()},
                                               {"schedule", schedule_kind()},
                                               {"actions", kinds::list(action_kind())},
                                               {"enabled", kinds::boolean()},
                                               optional_field("last_run", kinds::text()),
                                               optional_field("last_result", kinds::text()),
                                           });
}

// An unfinished object that ends in a comma, to which callers add `actions`, `enabled` and the
// closing brace. It is 86 characters long, and columns expected in later tests build on that:
// after it, `"actions":[]}` closes at column 99. Changing this text shifts those columns.
const char* const kTaskStart =
    R"({"id":"","name":"n","description":"d","schedule":{"type":"daily","hour":2,"minute":0},)";

// Reads the text both ways: as text (with positions) and as the command layer's parsed value.
void expect_both(const Kind& kind, const std::string& text, const std::string& from_text,
                 const std::string& from_value) {
    // Reads straight from the text, so faults such as repeated keys are still visible and errors
    // carry a position.
    EXPECT_EQ(outcome(read_json_as(text, kind)), from_text) << "text: " << text;
    auto parsed = parse_json(text);
    // The text must be well-formed JSON, even in rows that expect an error, because the second
    // reading starts from its parsed form. A failure here leaves only this helper, so the caller's
    // loop goes on to its next row.
    ASSERT_TRUE(parsed) << text;
    // The parsed value no longer holds everything the text did. In `{"id":"a","id":"b"}` the text
    // reading reports the duplicate, while here the last `id` has already won and the first fault
    // left is the missing `name`.
    EXPECT_EQ(outcome(read_value_as(*parsed, kind)), from_value) << "value: " << text;
}

TEST(JsonRecords, BackgroundTask) {
    const Kind task = task_kind();
    const std::string start = kTaskStart;
    // Expected for several inputs: absent optional fields appear as null, and an unknown key is
    // dropped. That is why a task with `lastRun` gives this same text, with `last_run` null.
    const std::string written =
        R"({"id":"","name":"n","description":"d","schedule":{"type":"daily","hour":2,"minute":0},"actions":[],"enabled":true,"last_run":null,"last_result":null})";
    struct Row {
        std::string input;
        std::string from_text;
        std::string from_value;
    };
    // Columns depend on the fault. A wrong scalar is reported at its last character, as the null
    // in `{"id":null}` at column 10, and a missing field at the closing brace. In the array form,
    // 7 elements fail at the closing bracket, column 57. With 9, the text reading stops at the
    // extra element, column 63, and calls it trailing characters, while the value reading knows
    // the whole length and names it.
    const Row rows[] = {
        {start + R"("actions":[],"enabled":true})", written, written},
        {start + R"("actions":[],"enabled":true,"lastRun":"x","last_result":null})", written, written},
        {start + R"("actions":[],"enabled":true,"last_run":"t","last_result":"success"})",
         R"({"id":"","name":"n","description":"d","schedule":{"type":"daily","hour":2,"minute":0},"actions":[],"enabled":true,"last_run":"t","last_result":"success"})",
         R"({"id":"","name":"n","description":"d","schedule":{"type":"daily","hour":2,"minute":0},"actions":[],"enabled":true,"last_run":"t","last_result":"success"})"},
        {start + R"("actions":[],"enabled":"true"})",
         "error: invalid type: string \"true\", expected a boolean at line 1 column 115",
         "error: invalid type: string \"true\", expected a boolean"},
        {start + R"("actions":[]})", "error: missing field `enabled` at line 1 column 99",
         "error: missing field `enabled`"},
        {R"({"id":"x","description":"d"})", "error: missing field `name` at line 1 column 28",
         "error: missing field `name`"},
        {R"({"id":null})", "error: invalid type: null, expected a string at line 1 column 10",
         "error: invalid type: null, expected a string"},
        {R"({"id":"a","id":"b"})", "error: duplicate field `id` at line 1 column 14",
         "error: missing field `name`"},
        {R"(["a","n","",{"type":"interval","minutes":5},[],true,null,null])",
         R"({"id":"a","name":"n","description":"","schedule":{"type":"interval","minutes":5},"actions":[],"enabled":true,"last_run":null,"last_result":null})",
         R"({"id":"a","name":"n","description":"","schedule":{"type":"interval","minutes":5},"actions":[],"enabled":true,"last_run":null,"last_result":null})"},
        {R"(["a","n","",{"type":"interval","minutes":5},[],true,null])",
         "error: invalid length 7, expected struct BackgroundTask with 8 elements at line 1 column 57",
         "error: invalid length 7, expected struct BackgroundTask with 8 elements"},
        {R"(["a","n","",{"type":"interval","minutes":5},[],true,null,null,1])",
         "error: trailing characters at line 1 column 63",
         "error: invalid length 9, expected fewer elements in array"},
        {R"("task")",
         "error: invalid type: string \"task\", expected struct BackgroundTask at line 1 column 6",
         "error: invalid type: string \"task\", expected struct BackgroundTask"},
        {"[]", "error: invalid length 0, expected struct BackgroundTask with 8 elements at line 1 column 2",
         "error: invalid length 0, expected struct BackgroundTask with 8 elements"},
    };
    for (const auto& r : rows) expect_both(task, r.input, r.from_text, r.from_value);
}

TEST(JsonRecords, TaskFileIsAnArrayOfTasks) {
    const Kind file = kinds::list(task_kind());
    const std::string task = std::string(kTaskStart) + R"("actions":[],"enabled":true})";
    // White space after the closing bracket, here a newline, is accepted.
    EXPECT_TRUE(read_json_as("[" + task + "," + task + "]\n", file));
    // A byte order mark before the array is not skipped, so the whole text is refused.
    EXPECT_FALSE(read_json_as("\xef\xbb\xbf[" + task + "]", file));
    // One task is 86 + 28 = 114 characters. With the brackets around it the array ends at column
    // 116, the space is 117 and the stray `x` is 118.
    EXPECT_EQ(outcome(read_json_as("[" + task + "] x", file)),
              "error: trailing characters at line 1 column 118");
    // A duplicate ends the reading where it stands, at the closing quote of the second `name`. The
    // fields that are also missing would only be noticed at the closing brace, so they are not
    // mentioned.
    EXPECT_EQ(outcome(read_json_as(R"([{"id":"a","name":"b","name":"c"}])", file)),
              "error: duplicate field `name` at line 1 column 28");
    EXPECT_EQ(write_json(Json::array()), "[]");
}

TEST(JsonRecords, SchedulesAndActions) {
    const Kind schedule = schedule_kind();
    const Kind action = action_kind();
    struct Row {
        // Points at one of the two kinds declared above the table, which must outlive the rows.
        const Kind* kind;
        std::string input;
        std::string expected;  // from a parsed value
    };
    // An integer outside the range is an invalid value, and anything that is not an integer is an
    // invalid type. A float is refused even when whole, as with hour 2.0, and 18446744073709551616
    // is reported as a float because parsing has already made it one. The tag may stand anywhere
    // in an object and is written first. In the array form, lengths leave the tag out:
    // `["run_command"]` has length 0 and `["run_command","a","b"]` has length 2.
    const Row rows[] = {
        {&action, R"({"type":"run_command","command":"ls","timeout":5})",
         R"({"type":"run_command","command":"ls"})"},
        {&action, R"({"command":"ls","type":"run_command"})", R"({"type":"run_command","command":"ls"})"},
        {&action, R"({"type":"run_command","url":"u"})", "error: missing field `command`"},
        {&schedule, R"(["daily",2,0])", R"({"type":"daily","hour":2,"minute":0})"},
        {&schedule, R"({"type":"daily","hour":24,"minute":59})", R"({"type":"daily","hour":24,"minute":59})"},
        {&schedule, R"({"type":"daily","hour":256,"minute":0})",
         "error: invalid value: integer `256`, expected u8"},
        {&schedule, R"({"type":"daily","hour":-1,"minute":0})",
         "error: invalid value: integer `-1`, expected u8"},
        {&schedule, R"({"type":"daily","hour":2.0,"minute":0})",
         "error: invalid type: floating point `2.0`, expected u8"},
        {&schedule, R"({"type":"daily","hour":18446744073709551616,"minute":0})",
         "error: invalid type: floating point `1.8446744073709552e19`, expected u8"},
        {&schedule, R"({"type":"interval","minutes":0})", R"({"type":"interval","minutes":0})"},
        {&schedule, R"({"type":"interval","minutes":18446744073709551615})",
         R"({"type":"interval","minutes":18446744073709551615})"},
        {&schedule, R"({"type":"interval","minutes":-1})",
         "error: invalid value: integer `-1`, expected u64"},
        {&schedule, R"({"type":"interval","minutes":30.5})",
         "error: invalid type: floating point `30.5`, expected u64"},
        {&schedule, R"({"type":"interval","minutes":"5"})",
         "error: invalid type: string \"5\", expected u64"},
        {&schedule, R"({"type":"interval","minutes":null})", "error: invalid type: null, expected u64"},
        {&schedule, R"({"type":"interval","minutes":[]})", "error: invalid type: sequence, expected u64"},
        {&schedule, R"({"type":"interval","minutes":{}})", "error: invalid type: map, expected u64"},
        {&schedule, R"({"type":"interval","minutes":true})",
         "error: invalid type: boolean `true`, expected u64"},
        {&action, R"({"type":"check_url","url":"u","expect_status":"200"})",
         "error: invalid type: string \"200\", expected u16"},
        {&action, R"({"type":"check_url","url":"u","expect_status":65536})",
         "error: invalid value: integer `65536`, expected u16"},
        {&action, R"({"type":"check_url","url":"u","expect_status":65535})",
         R"({"type":"check_url","url":"u","expect_status":65535})"},
        {&schedule, R"({"type":"Interval","minutes":1})",
         "error: unknown variant `Interval`, expected one of `interval`, `daily`, `once`"},
        {&action, R"({"type":"shell"})",
         "error: unknown variant `shell`, expected one of `run_command`, `read_file`, `check_url`, "
         "`git_status`, `ask_ai`, `custom`"},
        {&schedule, R"({"type":0})", "error: invalid type: integer `0`, expected variant identifier"},
        {&schedule, R"({"minutes":1})", "error: missing field `type`"},
        {&action, R"({"type":"custom","tool":"t"})", "error: missing field `args`"},
        {&action, R"({"type":"custom","tool":"t","args":null})",
         R"({"type":"custom","tool":"t","args":null})"},
        {&action, R"({"type":"custom"})", "error: missing field `tool`"},
        {&action, R"({"type":"custom","tool":"t","args":{"b":1,"a":[0.5,{"d":2,"c":1}]}})",
         R"({"type":"custom","tool":"t","args":{"a":[0.5,{"c":1,"d":2}],"b":1}})"},
        {&action, R"(["run_command"])",
         "error: invalid length 0, expected struct variant TaskAction::RunCommand with 1 element"},
        {&action, R"(["check_url","u"])",
         "error: invalid length 1, expected struct variant TaskAction::CheckUrl with 2 elements"},
        {&action, R"(["run_command","a","b"])", "error: invalid length 2, expected 1 element in sequence"},
        {&action, R"(["check_url","u",200,1])", "error: invalid length 3, expected 2 elements in sequence"},
        {&action, R"(["check_url",5,200])", "error: invalid type: integer `5`, expected a string"},
        {&action, "[]", "error: missing field `type`"},
        {&action, "[5]", "error: invalid type: integer `5`, expected variant identifier"},
        {&schedule, R"("interval")",
         "error: invalid type: string \"interval\", expected internally tagged enum TaskSchedule"},
        {&schedule, "null", "error: invalid type: null, expected internally tagged enum TaskSchedule"},
        {&action, R"({"type":"ask_ai","prompt":"say \"hi\"\n\tnow\\"})",
         R"({"type":"ask_ai","prompt":"say \"hi\"\n\tnow\\"})"},
        {&action, R"({"type":"ask_ai","prompt":5})", "error: invalid type: integer `5`, expected a string"},
        {&schedule, R"({"type":"interval","minutes":"a\"\\\n\r\t\u0001b"})",
         R"(error: invalid type: string "a\"\\\n\r\t\u{1}b", expected u64)"},
    };
    for (const auto& r : rows) {
        auto parsed = parse_json(r.input);
        ASSERT_TRUE(parsed) << r.input;
        EXPECT_EQ(outcome(read_value_as(*parsed, *r.kind)), r.expected) << r.input;
    }
}

// The array form is read element by element, as a record's is: the first fault met is reported.
TEST(JsonRecords, TaggedArraysReadByPosition) {
    // In `["check_url",5,200,1]` both a type and the length are wrong. The type fault at column 14
    // wins, because the length is only judged after the declared fields have been read.
    const Kind action = action_kind();
    struct Row {
        std::string input;
        std::string from_text;
        std::string from_value;
    };
    // Says 2 elements because the tag is not counted: a complete check_url array has three
    // entries, the tag and two fields.
    const std::string url_fields = "struct variant TaskAction::CheckUrl with 2 elements";
    // Unlike a record's array, a tagged one with too many elements is read to its end and then
    // counted. `["check_url","u",200,1,2]` has 4 elements after the tag and fails at its closing
    // bracket, column 25, not at the first extra element.
    const Row rows[] = {
        {R"(["check_url","u",200])", R"({"type":"check_url","url":"u","expect_status":200})",
         R"({"type":"check_url","url":"u","expect_status":200})"},
        {R"(["check_url",5])", "error: invalid type: integer `5`, expected a string at line 1 column 14",
         "error: invalid type: integer `5`, expected a string"},
        {R"(["check_url",5,200,1])",
         "error: invalid type: integer `5`, expected a string at line 1 column 14",
         "error: invalid type: integer `5`, expected a string"},
        {R"(["check_url","u",70000,1])",
         "error: invalid value: integer `70000`, expected u16 at line 1 column 22",
         "error: invalid value: integer `70000`, expected u16"},
        {R"(["check_url","u"])", "error: invalid length 1, expected " + url_fields + " at line 1 column 17",
         "error: invalid length 1, expected " + url_fields},
        {R"(["check_url","u",200,1,2])",
         "error: invalid length 4, expected 2 elements in sequence at line 1 column 25",
         "error: invalid length 4, expected 2 elements in sequence"},
        {R"(["nope",5])",
         "error: unknown variant `nope`, expected one of `run_command`, `read_file`, `check_url`, "
         "`git_status`, "
         "`ask_ai`, `custom` at line 1 column 7",
         "error: unknown variant `nope`, expected one of `run_command`, `read_file`, `check_url`, "
         "`git_status`, "
         "`ask_ai`, `custom`"},
        {R"([5,"u"])", "error: invalid type: integer `5`, expected variant identifier at line 1 column 2",
         "error: invalid type: integer `5`, expected variant identifier"},
        {"[]", "error: missing field `type` at line 1 column 2", "error: missing field `type`"},
    };
    for (const auto& r : rows) expect_both(action, r.input, r.from_text, r.from_value);
}

// In `{"prompt":5,"type":"nope"}` the wrong prompt comes first in the text, yet the error names
// the tag and points at its closing quote, column 25. Members other than the tag have to be held
// until the variant, and with it their kinds, is known.
TEST(JsonRecords, TagFaultsComeBeforeFieldFaultsAndTextAddsPositions) {
    const Kind action = action_kind();
    // The tag is judged as soon as it is read; the other members only when the object ends.
    EXPECT_EQ(outcome(read_json_as(R"({"prompt":5,"type":"nope"})", action)),
              "error: unknown variant `nope`, expected one of `run_command`, `read_file`, `check_url`, "
              "`git_status`, "
              "`ask_ai`, `custom` at line 1 column 25");
    // The 5 is at column 27, but the error points at 28, the closing brace, because fields are
    // checked only when the object has been read to its end.
    EXPECT_EQ(outcome(read_json_as(R"({"type":"ask_ai","prompt":5})", action)),
              "error: invalid type: integer `5`, expected a string at line 1 column 28");
    // A second tag is refused as soon as its key is read, at the closing quote in column 23.
    EXPECT_EQ(outcome(read_json_as(R"({"type":"ask_ai","type":"ask_ai","prompt":"p"})", action)),
              "error: duplicate field `type` at line 1 column 23");
    // A repeated field other than the tag is found with the other field faults, so the position is
    // the closing brace, column 43, and not the second key.
    EXPECT_EQ(outcome(read_json_as(R"({"type":"ask_ai","prompt":"p","prompt":"q"})", action)),
              "error: duplicate field `prompt` at line 1 column 43");
    // That the tag is absent can only be known at the closing brace, here column 14.
    EXPECT_EQ(outcome(read_json_as(R"({"prompt":"p"})", action)),
              "error: missing field `type` at line 1 column 14");
}

// The limit covers the whole text and not each value by itself, so a nested value has fewer levels
// left the deeper it sits. Values that end up being dropped count as well.
TEST(JsonRecords, DepthCountsFromTheOuterArraySkippedValuesIncluded) {
    const Kind file = kinds::list(task_kind());
    // Levels: file array, task, actions, action, then the args value.
    auto file_with_args = [](int args_levels) {
        return std::string("[") + kTaskStart + R"("actions":[{"type":"custom","tool":"t","args":)" +
               nested(args_levels) + R"(}],"enabled":true}])";
    };
    // Four levels surround the value, and 4 + 123 gives exactly the 127 that are allowed.
    EXPECT_TRUE(read_json_as(file_with_args(123), file));
    // One more level makes 128. Only the first 32 characters are compared, which covers the
    // message up to the space after it and leaves the position open.
    EXPECT_EQ(outcome(read_json_as(file_with_args(124), file)).substr(0, 32),
              "error: recursion limit exceeded ");
    // Levels: file array, task, then the value of a key the task does not know.
    auto file_with_extra = [](int extra_levels) {
        return std::string("[") + kTaskStart + R"("extra":)" + nested(extra_levels) +
               R"(,"actions":[],"enabled":true}])";
    };
    // An unknown key of a task sits two levels deep, so 2 + 125 reaches the limit without passing
    // it.
    EXPECT_TRUE(read_json_as(file_with_extra(125), file));
    // The value starts after 1 + 86 + 8 = 95 characters, and its 126th bracket opens level 128,
    // which gives column 95 + 126 = 221.
    EXPECT_EQ(outcome(read_json_as(file_with_extra(126), file)),
              "error: recursion limit exceeded at line 1 column 221");
    // Reading stops at the first bracket that goes too deep, so 500 levels fail at the same column
    // as 126.
    EXPECT_EQ(outcome(read_json_as(file_with_extra(500), file)),
              "error: recursion limit exceeded at line 1 column 221");
    // Elements past a tagged array's fields are skipped as well.
    const Kind list_of_actions = kinds::list(action_kind());
    // The two outer arrays leave room for 125 levels, so the 126th bracket of the extra element is
    // refused. The text before it is 18 characters long, which gives column 18 + 126 = 144.
    EXPECT_EQ(outcome(read_json_as(R"([["read_file","p",)" + nested(127) + "]]", list_of_actions)),
              "error: recursion limit exceeded at line 1 column 144");
}

// ---- Local model server chat records -------------------------------------------------------

Kind chat_response_kind() {
    // `arguments` accepts any value as it comes: a string that contains JSON stays a string and is
    // not parsed further, while an object has its keys sorted.
    const Kind function =
        kinds::record("OllamaToolCallFunction", {{"name", kinds::text()}, {"arguments", kinds::any()}});
    const Kind tool_call = kinds::record("OllamaToolCall", {{"function", function}});
    // `tool_calls` may be absent or null, and both are written as null, whereas an empty list
    // stays an empty list. A defaulted field may also be left off the end of the array form, so
    // `["hi"]` is a complete message.
    const Kind message =
        kinds::record("OllamaResponseMessage",
                      {{"content", kinds::text()}, defaulted_field("tool_calls", kinds::list(tool_call))});
    // An optional field may be missing from an object but still counts in the array form: `{}`
    // reads as a null message, while `[]` is refused for having no element.
    return kinds::record("OllamaChatResponse", {optional_field("message", message)});
}

TEST(JsonRecords, ChatReplies) {
    const Kind reply = chat_response_kind();
    // Records inside records may be given as arrays too. In `[["hi",[[["f",{}]]]]]` the brackets
    // open, from the outside in, the reply, the message, the list of calls, one call and its
    // function. An array with more elements than the record has fields fails at the first extra
    // one, as in `[null,null]` at column 7.
    const Case cases[] = {
        {R"({"model":"m","message":{"role":"assistant","content":"hi"},"done":true})",
         R"({"message":{"content":"hi","tool_calls":null}})"},
        {"{}", R"({"message":null})"},
        {R"({"message":null})", R"({"message":null})"},
        {R"({"message":{"role":"assistant","tool_calls":[]}})",
         "error: missing field `content` at line 1 column 47"},
        {R"({"message":{"content":null}})",
         "error: invalid type: null, expected a string at line 1 column 26"},
        {R"({"message":{"content":"","tool_calls":null}})",
         R"({"message":{"content":"","tool_calls":null}})"},
        {R"({"message":{"content":"","tool_calls":[]}})", R"({"message":{"content":"","tool_calls":[]}})"},
        {R"({"message":{"content":"","tool_calls":[{"id":"c1","type":"function","function":{"name":"read_file","arguments":{"path":"a","content":"b"}}}]}})",
         R"({"message":{"content":"","tool_calls":[{"function":{"name":"read_file","arguments":{"content":"b","path":"a"}}}]}})"},
        {R"({"message":{"content":"","tool_calls":[{"function":{"name":"f","arguments":"{\"a\":1}"}}]}})",
         R"({"message":{"content":"","tool_calls":[{"function":{"name":"f","arguments":"{\"a\":1}"}}]}})"},
        {R"({"message":{"content":"","tool_calls":[{"function":{"name":"f"}}]}})",
         "error: missing field `arguments` at line 1 column 63"},
        {R"({"message":{"content":"","tool_calls":[{"function":{}}]}})",
         "error: missing field `name` at line 1 column 53"},
        {R"({"message":{"content":"a","content":"b"}})",
         "error: duplicate field `content` at line 1 column 35"},
        {"{\"message\":{\"content\":\"hi\"}}\n", R"({"message":{"content":"hi","tool_calls":null}})"},
        {R"({"message":{"content":"hi"}}.)", "error: trailing characters at line 1 column 29"},
        {R"({"message":"hi"})",
         "error: invalid type: string \"hi\", expected struct OllamaResponseMessage at line 1 column 15"},
        {R"([{"content":"hi"}])", R"({"message":{"content":"hi","tool_calls":null}})"},
        {R"([["hi"]])", R"({"message":{"content":"hi","tool_calls":null}})"},
        {R"([["hi",[[["f",{}]]]]])",
         R"({"message":{"content":"hi","tool_calls":[{"function":{"name":"f","arguments":{}}}]}})"},
        {R"([["hi",null,1]])", "error: trailing characters at line 1 column 13"},
        {"[]",
         "error: invalid length 0, expected struct OllamaChatResponse with 1 element at line 1 column 2"},
        {"[null,null]", "error: trailing characters at line 1 column 7"},
        {R"({"message":{"content":)" + nested(200) + "}}",
         "error: invalid type: sequence, expected a string at line 1 column 22"},
        {R"({"message":{"content":"","tool_calls":[{"function":{"name":"f","arguments":)" + nested(122) +
             "}}]}}",
         R"({"message":{"content":"","tool_calls":[{"function":{"name":"f","arguments":)" + nested(122) +
             "}}]}}"},
        {R"({"message":{"content":"","tool_calls":[{"function":{"name":"f","arguments":)" + nested(123) +
             "}}]}}",
         "error: recursion limit exceeded at line 1 column 198"},
    };
    // A wrong type is found before the value is entered: nested(200) as `content` fails as a
    // sequence at column 22, just before its first bracket, and not for its depth. Where any value
    // is allowed, depth decides. `arguments` sits inside five levels, so 122 more are accepted,
    // and the 123rd bracket, at column 75 + 123 = 198, is refused.
    for (const auto& c : cases) EXPECT_EQ(outcome(read_json_as(c.input, reply)), c.expected) << c.input;
}

// Members are written in the order in which they were added, since nothing sorts them here:
// "model" comes before "messages", and "temperature" before "num_ctx".
TEST(JsonRecords, ChatRequestsWriteDeclaredOrderAndShortFloats) {
    Json options = Json::object();
    // Widening the float 0.3f to a double in the plain way would write 0.30000001192092896. The
    // value made by json_f32 is written as 0.3.
    options["temperature"] = json_f32(0.3f);
    options["num_ctx"] = 4096u;
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = "h\xc3\xa9";
    Json request = Json::object();
    request["model"] = "m";
    request["messages"] = Json::array({message});
    request["stream"] = false;
    request["options"] = options;
    EXPECT_EQ(
        write_json(request),
        "{\"model\":\"m\",\"messages\":[{\"role\":\"user\",\"content\":\"h\xc3\xa9\"}],\"stream\":false,"
        "\"options\":{\"temperature\":0.3,\"num_ctx\":4096}}");
    EXPECT_EQ(outcome(read_value_as(Json(0.3), kinds::f32())), "0.3");
    // A float kind takes an integer and turns it into a float, hence the written 7.0. The reverse
    // does not hold: integer kinds refuse 2.0.
    EXPECT_EQ(outcome(read_value_as(Json(7), kinds::f64())), "7.0");
    EXPECT_EQ(outcome(read_value_as(Json("x"), kinds::f32())),
              "error: invalid type: string \"x\", expected f32");
}

// Values built in code rather than parsed: signed numbers that are not negative, unsorted objects.
TEST(JsonRecords, BuiltValuesReadLikeParsedOnes) {
    // A plain int makes a signed number in nlohmann's type, while its parser stores non-negative
    // integers as unsigned. An unsigned kind has to accept both, and judge by the value rather
    // than by how it is stored.
    EXPECT_EQ(outcome(read_value_as(Json(200), kinds::u8())), "200");
    EXPECT_EQ(outcome(read_value_as(Json(-3), kinds::u64())),
              "error: invalid value: integer `-3`, expected u64");
    // The mirror case: a number stored as unsigned is accepted by a signed kind as long as it
    // fits.
    EXPECT_EQ(outcome(read_value_as(Json(5u), kinds::i64())), "5");
    // Parsed objects arrive sorted, but one built by hand keeps the order of insertion, here "b"
    // before "a" and "d" before "c". Reading it as any value must sort both levels.
    Json unsorted = Json::object();
    unsorted["b"] = 1;
    unsorted["a"] = Json::object({{"d", 1}, {"c", 2}});
    EXPECT_EQ(outcome(read_value_as(unsorted, kinds::any())), R"({"a":{"c":2,"d":1},"b":1})");
}

// ---- Orchestration records -----------------------------------------------------------------

Kind decomposition_kind() {
    // None of the three fields has a default, so each must be present with the right type. A null
    // `tools` is not taken as an empty list.
    const Kind subtask = kinds::record("DecomposedSubtask", {{"description", kinds::text()},
                                                             {"tools", kinds::list(kinds::text())},
                                                             {"requires_cloud", kinds::boolean()}});
    return kinds::record("DecompositionOutput",
                         {{"subtasks", kinds::list(subtask)}, {"synthesis_prompt", kinds::text()}});
}

TEST(JsonRecords, Decompositions) {
    const Kind decomposition = decomposition_kind();
    const Case cases[] = {
        {R"({"subtasks":[{"description":"d","tools":["read_file"],"requires_cloud":false,"note":1}],"synthesis_prompt":"s"})",
         R"({"subtasks":[{"description":"d","tools":["read_file"],"requires_cloud":false}],"synthesis_prompt":"s"})"},
        {R"({"subtasks":[],"synthesis_prompt":"s"})", R"({"subtasks":[],"synthesis_prompt":"s"})"},
        {R"({"subtasks":[{"description":"d","tools":null,"requires_cloud":false}],"synthesis_prompt":"s"})",
         "error: invalid type: null, expected a sequence at line 1 column 44"},
        {R"({"subtasks":[{"description":"d","tools":"t","requires_cloud":false}]})",
         "error: invalid type: string \"t\", expected a sequence at line 1 column 43"},
        {R"({"subtasks":[{"description":"d","tools":[],"requires_cloud":"false"}],"synthesis_prompt":"s"})",
         "error: invalid type: string \"false\", expected a boolean at line 1 column 67"},
        {R"({"subtasks":[]})", "error: missing field `synthesis_prompt` at line 1 column 15"},
        {"{}", "error: missing field `subtasks` at line 1 column 2"},
        {"{\"subtasks\":[],\"synthesis_prompt\":\"s\"}\nThat is the plan.",
         "error: trailing characters at line 2 column 1"},
        {"", "error: EOF while parsing a value at line 1 column 0"},
        {R"([[["d",["a"],true]],"s"])",
         R"({"subtasks":[{"description":"d","tools":["a"],"requires_cloud":true}],"synthesis_prompt":"s"})"},
        {R"([[],"s","x"])", "error: trailing characters at line 1 column 9"},
        {R"([[["d",[]]],"s"])",
         "error: invalid length 2, expected struct DecomposedSubtask with 3 elements at line 1 column 10"},
        {R"(5)", "error: invalid type: integer `5`, expected struct DecompositionOutput at line 1 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(read_json_as(c.input, decomposition)), c.expected) << c.input;
}

// Covers the writing side: the record is built member by member, sorted, and compared as text.
TEST(JsonRecords, RunRecordsAreWrittenAsSortedGenericValues) {
    Json subtask = Json::object();
    subtask["id"] = "1";
    subtask["description"] = "d";
    subtask["tools"] = Json::array({"read_file"});
    subtask["requires_cloud"] = false;
    subtask["status"] = "completed";
    subtask["result"] = nullptr;
    Json result = Json::object();
    result["task_id"] = "t";
    result["subtask_results"] = Json::array({subtask});
    result["final_response"] = "f";
    result["agents_used"] = 1u;
    result["duration_ms"] = 20u;
    // Has to come after the last member is added, because assigning a new key puts it at the end.
    // It also reaches objects inside arrays: the subtask was built with "id" first and is written
    // with "description" first.
    sort_keys(result);
    EXPECT_EQ(
        write_json(result),
        R"({"agents_used":1,"duration_ms":20,"final_response":"f","subtask_results":[{"description":"d","id":"1","requires_cloud":false,"result":null,"status":"completed","tools":["read_file"]}],"task_id":"t"})");
    // An enumeration without fields is a bare string. A string that is not listed is an unknown
    // variant, and a value of another type is an invalid type, so the two errors are worded
    // differently.
    const Kind status = kinds::names("TaskStatus", {"pending", "running", "completed", "failed"});
    EXPECT_EQ(outcome(read_value_as(Json("failed"), status)), R"("failed")");
    EXPECT_EQ(outcome(read_value_as(Json("done"), status)),
              "error: unknown variant `done`, expected one of `pending`, `running`, `completed`, `failed`");
    EXPECT_EQ(outcome(read_value_as(Json(1), status)),
              "error: invalid type: integer `1`, expected enum TaskStatus");
}

// ---- Gateway frames ------------------------------------------------------------------------

Kind frame_kind() {
    // `token` is marked object_only, so it has no place in the array form: that form has 4
    // elements, reads `token` as null, and treats a fifth element as trailing characters. As an
    // object member it may be any value, such as the number 5, or be left out.
    return kinds::record("CommandFrame", {{"type", kinds::text()},
                                          {"requestId", kinds::text()},
                                          optional_field("command", kinds::text()),
                                          optional_field("args", kinds::any()),
                                          {"token", kinds::optional(kinds::any()), Presence::object_only}});
}

TEST(JsonRecords, GatewayFrames) {
    const Kind frame = frame_kind();
    // The frame object is one level, so 126 more are allowed and 127 are too many. The text before
    // the value is 41 characters long, and 41 + 127 = 168 is the column expected for both `args`
    // and the unknown `argz`, whose names have the same length.
    const Case cases[] = {
        {R"({"type":"command","requestId":"r\u00e9","command":"shell","args":{"b":1,"a":1},"token":"t","x":1})",
         "{\"type\":\"command\",\"requestId\":\"r\xc3\xa9\",\"command\":\"shell\",\"args\":{\"a\":1,\"b\":1},"
         "\"token\":\"t\"}"},
        {R"({"type":"heartbeat","requestId":"r"})",
         R"({"type":"heartbeat","requestId":"r","command":null,"args":null,"token":null})"},
        {R"({"type":"heartbeat"})", "error: missing field `requestId` at line 1 column 20"},
        {R"({"type":"command","requestId":7})",
         "error: invalid type: integer `7`, expected a string at line 1 column 31"},
        {R"({"type":"command","type":"command","requestId":"r"})",
         "error: duplicate field `type` at line 1 column 24"},
        {R"({"type":"command","requestId":"r","token":5})",
         R"({"type":"command","requestId":"r","command":null,"args":null,"token":5})"},
        {R"(["command","r",null,null])",
         R"({"type":"command","requestId":"r","command":null,"args":null,"token":null})"},
        {R"(["command","r","shell",{"cmd":"ls"}])",
         R"({"type":"command","requestId":"r","command":"shell","args":{"cmd":"ls"},"token":null})"},
        {R"(["command","r",null])",
         "error: invalid length 3, expected struct CommandFrame with 4 elements at line 1 column 20"},
        {R"(["command","r",null,null,"tok"])", "error: trailing characters at line 1 column 26"},
        {"hello", "error: expected value at line 1 column 1"},
        {R"({"type":"heartbeat","requestId":"r"} {})", "error: trailing characters at line 1 column 38"},
        {R"({"type":"command","requestId":"r","args":)" + nested(126) + "}",
         R"({"type":"command","requestId":"r","command":null,"args":)" + nested(126) + R"(,"token":null})"},
        {R"({"type":"command","requestId":"r","args":)" + nested(127) + "}",
         "error: recursion limit exceeded at line 1 column 168"},
        // The same depths under a key the frame does not know: skipped, with the same limit.
        {R"({"type":"command","requestId":"r","argz":)" + nested(126) + "}",
         R"({"type":"command","requestId":"r","command":null,"args":null,"token":null})"},
        {R"({"type":"command","requestId":"r","argz":)" + nested(127) + "}",
         "error: recursion limit exceeded at line 1 column 168"},
    };
    for (const auto& c : cases) {
        // Kept in a variable, because after the first comparison it is altered and used again as
        // the expectation for check_json_as.
        auto read = read_json_as(c.input, frame);
        EXPECT_EQ(outcome(read), c.expected) << c.input;
        // A first look refuses the same texts with the same errors, and reads `any` values as null.
        if (read) {
            (*read)["args"] = nullptr;
            (*read)["token"] = nullptr;
        }
        // Comes after the two fields have been set to null, since the full reading keeps their
        // values. That step adds no members: optional fields that were absent are already in the
        // result as null. When reading failed nothing is altered, and the errors must agree to the
        // letter, including the depth fault inside `args`.
        EXPECT_EQ(outcome(check_json_as(c.input, frame)), outcome(read)) << c.input;
    }
}

// The list of known fields is worded by its length: two are joined by "or", a single one stands
// alone, and an empty record has a phrase of its own.
TEST(JsonRecords, UnknownKeysCanBeRefused) {
    // The input also lacks `b`, but the unknown `c` is what gets reported, because missing fields
    // are looked for only after the members have been read.
    const Kind strict = kinds::record("Pair", {{"a", kinds::u8()}, {"b", kinds::u8()}}, UnknownKeys::reject);
    EXPECT_EQ(outcome(read_value_as(Json::parse(R"({"a":1,"c":2})"), strict)),
              "error: unknown field `c`, expected `a` or `b`");
    const Kind one = kinds::record("One", {{"a", kinds::u8()}}, UnknownKeys::reject);
    EXPECT_EQ(outcome(read_value_as(Json::parse(R"({"z":1})"), one)),
              "error: unknown field `z`, expected `a`");
    const Kind none = kinds::record("None", {}, UnknownKeys::reject);
    // Read from text, the error points at the closing quote of the unknown key, column 4, before
    // its value is read.
    EXPECT_EQ(outcome(read_json_as(R"({"z":1})", none)),
              "error: unknown field `z`, there are no fields at line 1 column 4");
}

// ---- Command arguments ---------------------------------------------------------------------

TEST(JsonArguments, KindsAndRejections) {
    struct Row {
        std::string payload;  // empty: the call carried raw bytes
        // The command and the key are repeated in the error text, which starts with a common
        // prefix and ends with the fault itself.
        std::string command;
        std::string key;
        Kind kind;
        // When set, an absent key gives null instead of an error. It does not excuse a value of
        // the wrong type or a payload of raw bytes.
        bool optional;
        std::string expected;
    };
    const Kind u32 = kinds::u32();
    const Kind i64 = kinds::i64();
    const Kind u64 = kinds::u64();
    const Kind text = kinds::text();
    const std::string bad = "error: invalid args ";
    // Keys must match exactly: `duration_secs` is not `durationSecs`, so the optional argument
    // reads as absent and gives null. A payload that is an array is not matched by position, so
    // `["x"]` lacks the key `request`. Integer limits are exact: 4294967295 fits a u32 and
    // 4294967296 does not, and 9223372036854775808 is one too many for an i64. Maps come out
    // sorted with the last of repeated keys kept: B, A, B, C, A gives A=5, B=3, C=4.
    const Row rows[] = {
        {R"({"id":"a","title":"t","messages":"[]"})", "conversations_save", "createdAt", text, false,
         bad + "`createdAt` for command `conversations_save`: command conversations_save missing required "
               "key createdAt"},
        {R"({"level":-5})", "system_volume_set", "level", u32, false,
         bad + "`level` for command `system_volume_set`: invalid value: integer `-5`, expected u32"},
        {R"({"level":4294967296})", "system_volume_set", "level", u32, false,
         bad + "`level` for command `system_volume_set`: invalid value: integer `4294967296`, expected u32"},
        {R"({"level":50.5})", "system_volume_set", "level", u32, false,
         bad + "`level` for command `system_volume_set`: invalid type: floating point `50.5`, expected u32"},
        {R"({"level":50.0})", "system_volume_set", "level", u32, false,
         bad + "`level` for command `system_volume_set`: invalid type: floating point `50.0`, expected u32"},
        {R"({"level":1e2})", "system_volume_set", "level", u32, false,
         bad + "`level` for command `system_volume_set`: invalid type: floating point `100.0`, expected u32"},
        {R"({"level":150})", "system_volume_set", "level", u32, false, "150"},
        {R"({"level":4294967295})", "system_volume_set", "level", u32, false, "4294967295"},
        {R"({"id":"a","enabled":"true"})", "background_toggle_task", "enabled", kinds::boolean(), false,
         bad + "`enabled` for command `background_toggle_task`: invalid type: string \"true\", expected a "
               "boolean"},
        {R"({"arguments":null})", "mcp_call_tool", "arguments", kinds::any(), false, "null"},
        {R"({"serverId":"s"})", "mcp_call_tool", "arguments", kinds::any(), false,
         bad +
             "`arguments` for command `mcp_call_tool`: command mcp_call_tool missing required key arguments"},
        {R"({"duration_secs":10})", "voice_dictate", "durationSecs", u64, true, "null"},
        {R"({"budgetMs":null})", "autonomous_queue_task", "budgetMs", i64, true, "null"},
        {R"({"maxSteps":"50"})", "autonomous_queue_task", "maxSteps", i64, true,
         bad + "`maxSteps` for command `autonomous_queue_task`: invalid type: string \"50\", expected i64"},
        {R"({"limit":-9223372036854775808})", "memory_get_learnings", "limit", i64, true,
         "-9223372036854775808"},
        {R"({"limit":9223372036854775808})", "memory_get_learnings", "limit", i64, true,
         bad + "`limit` for command `memory_get_learnings`: invalid value: integer `9223372036854775808`, "
               "expected i64"},
        {R"({"seconds":18446744073709551615})", "set_timer", "seconds", u64, false, "18446744073709551615"},
        {R"({"seconds":18446744073709551616})", "set_timer", "seconds", u64, false,
         bad + "`seconds` for command `set_timer`: invalid type: floating point `1.8446744073709552e19`, "
               "expected u64"},
        {R"({"request":null})", "orchestrate", "request", text, false,
         bad + "`request` for command `orchestrate`: invalid type: null, expected a string"},
        {R"({"request":""})", "orchestrate", "request", text, false, R"("")"},
        {R"({"request":" x "})", "orchestrate", "request", text, false, R"(" x ")"},
        {R"(["x"])", "orchestrate", "request", text, false,
         bad + "`request` for command `orchestrate`: command orchestrate missing required key request"},
        {"", "orchestrate", "request", text, false,
         bad + "`request` for command `orchestrate`: command orchestrate expected a value for key request "
               "but the IPC call used a bytes payload"},
        {"", "weather", "location", text, true,
         bad + "`location` for command `weather`: command weather expected a value for key location but the "
               "IPC call used a bytes payload"},
        {R"({"args":["-y","srv"]})", "mcp_connect", "args", kinds::list(text), false, R"(["-y","srv"])"},
        {R"({"args":["-y",1]})", "mcp_connect", "args", kinds::list(text), false,
         bad + "`args` for command `mcp_connect`: invalid type: integer `1`, expected a string"},
        {R"({"args":"-y"})", "mcp_connect", "args", kinds::list(text), false,
         bad + "`args` for command `mcp_connect`: invalid type: string \"-y\", expected a sequence"},
        {R"({"env":{"B":"2","A":"1"}})", "mcp_connect", "env", kinds::map(text), true,
         R"({"A":"1","B":"2"})"},
        {R"({"env":{"B":"2","A":"1","B":"3","C":"4","A":"5"}})", "mcp_connect", "env", kinds::map(text), true,
         R"({"A":"5","B":"3","C":"4"})"},
        {R"({"env":{"A":1}})", "mcp_connect", "env", kinds::map(text), true,
         bad + "`env` for command `mcp_connect`: invalid type: integer `1`, expected a string"},
        {R"({"env":[]})", "mcp_connect", "env", kinds::map(text), true,
         bad + "`env` for command `mcp_connect`: invalid type: sequence, expected a map"},
        {R"({"task":{"id":"","name":"n","description":"","schedule":{"type":"Interval"},"actions":[],"enabled":true}})",
         "background_add_task", "task", task_kind(), false,
         bad + "`task` for command `background_add_task`: unknown variant `Interval`, expected one of "
               "`interval`, `daily`, `once`"},
        {R"({"task":{"id":"","name":"n","description":"","schedule":{"type":"once","at":"x"},"actions":[]}})",
         "background_add_task", "task", task_kind(), false,
         bad + "`task` for command `background_add_task`: missing field `enabled`"},
    };
    for (const auto& r : rows) {
        // Left empty for a row without payload text, which is then passed on as a null pointer,
        // the sign for a call that carried raw bytes. Declared inside the loop, so nothing is
        // carried over from the previous row.
        std::optional<Json> payload;
        if (!r.payload.empty()) {
            auto parsed = parse_json(r.payload);
            ASSERT_TRUE(parsed) << r.payload;
            payload = *parsed;
        }
        // The pointer refers to the value held in `payload`, which lives until the end of this
        // pass through the loop and so outlasts the comparison below.
        auto got = read_argument(payload ? &*payload : nullptr, r.command, r.key, r.kind, r.optional);
        EXPECT_EQ(outcome(got), r.expected) << r.command << " " << r.payload;
    }
}

}  // namespace
}  // namespace kivo
