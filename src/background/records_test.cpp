/*
 * Pins down which records the readers accept, the wording of their errors and the JSON written
 * back. Two tests run tables of input and expected text through both the argument reader and the
 * file reader, so that the two can't drift apart. The other two use the file readers alone, for
 * repeated keys and for a round trip of results. Records are compared through their written text,
 * which makes key order, nulls and number forms part of each check.
 */
#include "background/records.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// A task object with the given schedule and actions texts.
std::string task_text(const std::string& schedule, const std::string& actions) {
    // The pieces are pasted in unescaped, so callers pass finished JSON, or broken shapes on
    // purpose. last_run and last_result are left out, which the reader has to allow.
    return R"({"id":"t","name":"n","description":"d","schedule":)" + schedule + R"(,"actions":)" + actions +
           R"(,"enabled":true})";
}

// Folds both outcomes into one string, so a table row needs a single expected column. The "error:
// " prefix keeps a refusal from passing for a written record.
std::string written(const Result<BackgroundTask>& r) {
    return r ? write_json(to_json(*r)) : "error: " + r.error();
}

// The argument reader (a parsed value, as the command table hands it over) and the file reader
// (the task inside the file's array) must agree on what they accept; the file reader's texts
// carry a position and are never shown, so only the argument texts are compared whole.
void expect_read(const std::string& text, const std::string& expected) {
    // Text that isn't JSON at all would be a mistake in the table, not a case for the reader. The
    // ASSERT below leaves only this helper, so the remaining rows still run.
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed) << text;
    auto from_value = read_background_task(*parsed);
    EXPECT_EQ(written(from_value), expected) << text;
    auto from_file = read_background_tasks_text("[" + text + "]");
    EXPECT_EQ(from_file.ok(), from_value.ok()) << text;
    // The contents are compared only when both readers succeeded, and the error texts only when
    // both failed. A split outcome has been reported just above, and going on would read a value
    // or an error that isn't there.
    if (from_file && from_value) {
        ASSERT_EQ(from_file->size(), 1u);
        EXPECT_EQ(write_json(to_json((*from_file)[0])), expected) << text;
    } else if (!from_file && !from_value && from_value.error().find("fewer elements") == std::string::npos) {
        // (An array one element too long: the file reader fails at that element, as "trailing
        // characters", because the array has to end there.)
        EXPECT_EQ(from_file.error().rfind(from_value.error() + " at line ", 0), 0u)
            << from_file.error() << " / " << from_value.error();
    }
}

TEST(BackgroundRecords, TaskReaderTexts) {
    // Already in written form, with type first and no spaces, so the same string serves as input
    // and as expected output.
    const std::string daily = R"({"type":"daily","hour":2,"minute":0})";
    // For expected texts only: it shows the two optional fields coming back as explicit nulls.
    const std::string tail = R"(,"enabled":true,"last_run":null,"last_result":null})";
    struct Case {
        std::string text, expected;
    };
    // Errors follow declared order, not input order: the row lacking both name and schedule
    // reports `name`. The array rows bracket the exact length, with 7 elements refused, 8 read and
    // 9 refused, even though the eighth is only a null that an object could omit.
    const Case cases[] = {
        // The front end's new task: no last_run or last_result; an unknown camelCase key is dropped.
        {R"({"id":"","name":"n","description":"d","schedule":)" + daily +
             R"(,"actions":[],"enabled":false,"lastRun":"x"})",
         R"({"id":"","name":"n","description":"d","schedule":)" + daily +
             R"(,"actions":[],"enabled":false,"last_run":null,"last_result":null})"},
        {R"({"id":"a","name":"n","description":"d","schedule":)" + daily +
             R"(,"actions":[],"enabled":"true"})",
         R"(error: invalid type: string "true", expected a boolean)"},
        {R"({"id":"a","name":"n","description":"d","schedule":)" + daily + R"(,"actions":[]})",
         "error: missing field `enabled`"},
        {R"({"id":"a","description":"d","actions":[],"enabled":true})", "error: missing field `name`"},
        {R"({"id":null,"name":"n","description":"d","schedule":)" + daily +
             R"(,"actions":[],"enabled":true})",
         "error: invalid type: null, expected a string"},
        {R"({"id":"a","name":"n","description":"d","schedule":)" + daily + R"(,"actions":{},"enabled":true})",
         "error: invalid type: map, expected a sequence"},
        // The array form, and one element short or long.
        {R"(["a","n","",)" + daily + R"(,[],true,null,null])",
         R"({"id":"a","name":"n","description":"","schedule":)" + daily + R"(,"actions":[])" + tail},
        {R"(["a","n","",)" + daily + R"(,[],true,null])",
         "error: invalid length 7, expected struct BackgroundTask with 8 elements"},
        {R"(["a","n","",)" + daily + R"(,[],true,null,null,1])",
         "error: invalid length 9, expected fewer elements in array"},
        {R"("task")", R"(error: invalid type: string "task", expected struct BackgroundTask)"},
        {"null", "error: invalid type: null, expected struct BackgroundTask"},
        // How a found string is described: quotation mark, backslash, line feed, CR and tab escaped.
        {R"({"id":"a","name":"n","description":"d","schedule":)" + daily +
             R"(,"actions":[],"enabled":"q\"b\\s\nl\rc\tt"})",
         R"(error: invalid type: string "q\"b\\s\nl\rc\tt", expected a boolean)"},
    };
    for (const auto& c : cases) expect_read(c.text, c.expected);
}

TEST(BackgroundRecords, ScheduleAndActionReaderTexts) {
    const std::string daily = R"({"type":"daily","hour":2,"minute":0})";
    struct Case {
        std::string schedule, actions;
        std::string expected;  // the schedule and actions written back, or the error
    };
    // The messages list the tags in the order the kinds declare them, so reordering a kind's
    // entries changes these texts.
    const std::string schedules = "`interval`, `daily`, `once`";
    const std::string actions = "`run_command`, `read_file`, `check_url`, `git_status`, `ask_ai`, `custom`";
    // The number rows sit on the edges of each type. Hour 24 is kept because only the u8 range is
    // checked, while 256 is refused. 18446744073709551615 is the largest u64; one more no longer
    // parses as an integer, so it fails as a floating point and not as out of range. 2.0 and 1e3
    // are refused although their values are whole. Lengths in the array messages leave out the
    // tag: ["run_command"] counts as 0 and ["check_url","u",200,1] as 3.
    const Case cases[] = {
        // Extra member dropped; `type` anywhere; array forms written back as objects.
        {daily,
         R"([{"type":"run_command","command":"ls","timeout":5},{"command":"pwd","type":"run_command"}])",
         R"({"type":"daily","hour":2,"minute":0}|[{"type":"run_command","command":"ls"},{"type":"run_command","command":"pwd"}])"},
        {R"(["daily",2,0])", "[]", R"({"type":"daily","hour":2,"minute":0}|[])"},
        {R"({"type":"daily","hour":24,"minute":0})", "[]", R"({"type":"daily","hour":24,"minute":0}|[])"},
        {R"({"type":"daily","hour":256,"minute":0})", "[]", "invalid value: integer `256`, expected u8"},
        {R"({"type":"daily","hour":2.0,"minute":0})", "[]",
         "invalid type: floating point `2.0`, expected u8"},
        {R"({"type":"interval","minutes":0})", "[]", R"({"type":"interval","minutes":0}|[])"},
        {R"({"type":"interval","minutes":-1})", "[]", "invalid value: integer `-1`, expected u64"},
        {R"({"type":"interval","minutes":30.5})", "[]", "invalid type: floating point `30.5`, expected u64"},
        {R"({"type":"interval","minutes":18446744073709551615})", "[]",
         R"({"type":"interval","minutes":18446744073709551615}|[])"},
        {R"({"type":"interval","minutes":18446744073709551616})", "[]",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {R"({"type":"interval","minutes":1e3})", "[]", "invalid type: floating point `1000.0`, expected u64"},
        {R"({"type":"interval","minutes":false})", "[]", "invalid type: boolean `false`, expected u64"},
        {R"({"type":"daily","hour":-1,"minute":0})", "[]", "invalid value: integer `-1`, expected u8"},
        {R"({"type":"daily","hour":[],"minute":0})", "[]", "invalid type: sequence, expected u8"},
        {R"({"type":"once","at":{}})", "[]", "invalid type: map, expected a string"},
        {R"({"type":"once","at":"2030-01-05T09:30"})", "[]", R"({"type":"once","at":"2030-01-05T09:30"}|[])"},
        {daily, R"([{"type":"check_url","url":"u","expect_status":"200"}])",
         R"(invalid type: string "200", expected u16)"},
        {daily, R"([{"type":"check_url","url":"u","expect_status":65536}])",
         "invalid value: integer `65536`, expected u16"},
        {R"({"type":"Interval","minutes":1})", "[]",
         "unknown variant `Interval`, expected one of " + schedules},
        {daily, R"([{"type":"shell","command":"ls"}])",
         "unknown variant `shell`, expected one of " + actions},
        {R"({"type":0,"minutes":1})", "[]", "invalid type: integer `0`, expected variant identifier"},
        {R"({"minutes":1})", "[]", "missing field `type`"},
        {daily, R"([{"type":"custom","tool":"t"}])", "missing field `args`"},
        {daily, R"([{"type":"custom"}])", "missing field `tool`"},
        {daily, R"([{"type":"custom","tool":"t","args":null}])",
         R"({"type":"daily","hour":2,"minute":0}|[{"type":"custom","tool":"t","args":null}])"},
        {daily, R"([{"type":"custom","tool":"t","args":{"b":1,"a":[2.5,-3]}}])",
         R"({"type":"daily","hour":2,"minute":0}|[{"type":"custom","tool":"t","args":{"a":[2.5,-3],"b":1}}])"},
        {daily, R"([["run_command"]])",
         "invalid length 0, expected struct variant TaskAction::RunCommand with 1 element"},
        {daily, R"([["run_command","a","b"]])", "invalid length 2, expected 1 element in sequence"},
        {daily, R"([["check_url","u",200,1]])", "invalid length 3, expected 2 elements in sequence"},
        {daily, "[[]]", "missing field `type`"},
        {R"("interval")", "[]",
         R"(invalid type: string "interval", expected internally tagged enum TaskSchedule)"},
        {daily, "[true]", "invalid type: boolean `true`, expected internally tagged enum TaskAction"},
    };
    // Calls the reader directly instead of expect_read, so that a row needs to state only the
    // schedule and the actions and not the fields around them.
    for (const auto& c : cases) {
        std::string text = task_text(c.schedule, c.actions);
        auto parsed = parse_json(text);
        ASSERT_TRUE(parsed) << text;
        auto task = read_background_task(*parsed);
        // The bar joins the two written parts into one string. An error stands alone without a
        // prefix, as the expected column has it.
        std::string got = task
                              ? write_json(to_json(task->schedule)) + "|" + write_json(to_json(task->actions))
                              : task.error();
        EXPECT_EQ(got, c.expected) << text;
        // Only the outcome is compared, because the file reader's message also carries a position.
        EXPECT_EQ(read_background_tasks_text("[" + text + "]").ok(), task.ok()) << text;
    }
}

TEST(BackgroundRecords, RepeatedKeysInTheFileRefuseTheWholeFile) {
    const std::string good = task_text(R"({"type":"interval","minutes":5})", "[]");
    // Spelled out in full because task_text writes each key once.
    const std::string two_names =
        R"({"id":"t","name":"n","name":"m","description":"d","schedule":{"type":"interval","minutes":5},"actions":[],"enabled":true})";
    // Both tags are known ones, so the refusal can come only from the repetition and not from an
    // unknown variant.
    const std::string two_types = task_text(R"({"type":"interval","minutes":5})",
                                            R"([{"type":"run_command","type":"read_file","command":"ls"}])");
    // Shows that the good text reads on its own before it is paired with a bad one. Both copies
    // have the id "t", so this also records that the reader doesn't demand unique ids.
    ASSERT_TRUE(read_background_tasks_text("[" + good + "," + good + "]"));
    // The good task comes first, yet nothing of it is returned: one bad element costs the whole
    // list.
    auto names = read_background_tasks_text("[" + good + "," + two_names + "]");
    ASSERT_FALSE(names);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The line and column that follow are left unchecked.
    EXPECT_EQ(names.error().rfind("duplicate field `name` at line", 0), 0u) << names.error();
    // The same rule one level down, inside an action's object.
    auto types = read_background_tasks_text("[" + two_types + "]");
    ASSERT_FALSE(types);
    EXPECT_EQ(types.error().rfind("duplicate field `type` at line", 0), 0u) << types.error();
    // Inside args a repeated key is no fault: the later value counts.
    auto args =
        read_background_tasks_text("[" +
                                   task_text(R"({"type":"interval","minutes":5})",
                                             R"([{"type":"custom","tool":"t","args":{"k":1,"k":2}}])") +
                                   "]");
    // A fatal check, as the next line takes the first task out of the result.
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(write_json(to_json((*args)[0].actions)), R"([{"type":"custom","tool":"t","args":{"k":2}}])");
}

TEST(BackgroundRecords, ResultsAreWrittenInDeclaredOrderAndReadBack) {
    // Has no details, to fix how an empty list looks in the pretty layout: [] on one line.
    TaskResult empty{
        "id", "name", "2030-01-05T09:30:00+00:00", true, "name: all 0 actions completed successfully", {}};
    TaskResult one{"i\"d", "n/ä", "t", false, "s", {{"run_command: x", "line\n\x01", false}}};
    std::vector<TaskResult> list{empty, one};
    const std::string text = write_json(to_json(list), JsonLayout::pretty);
    // The raw string is compared byte for byte, so its two-space indentation is part of the
    // expectation, and so is the lack of a line feed after the closing bracket.
    EXPECT_EQ(text, R"([
  {
    "task_id": "id",
    "task_name": "name",
    "timestamp": "2030-01-05T09:30:00+00:00",
    "success": true,
    "summary": "name: all 0 actions completed successfully",
    "details": []
  },
  {
    "task_id": "i\"d",
    "task_name": "n/ä",
    "timestamp": "t",
    "success": false,
    "summary": "s",
    "details": [
      {
        "action": "run_command: x",
        "output": "line\n\u0001",
        "success": false
      }
    ]
  }
])");
    auto back = read_task_results_text(text);
    ASSERT_TRUE(back) << back.error();
    // The structs define no equality, so the list read back is written again and the texts are
    // compared. A field lost or changed in reading would show up here.
    EXPECT_EQ(write_json(to_json(*back), JsonLayout::pretty), text);
    // A result with a bad detail refuses the whole text.
    EXPECT_FALSE(read_task_results_text(
        R"([{"task_id":"a","task_name":"b","timestamp":"c","success":true,"summary":"s","details":[{"action":"a","output":"o"}]}])"));
}

}  // namespace
}  // namespace kivo
