/*
 * Exercises the scheduler's commands from JSON arguments to JSON answer, in a temporary home. The
 * fixture binds the commands, loads a store and registers it; call() then sends one command
 * through a Dispatcher and runs the loop until the answer is there. On top of it, ok() and
 * rejected() check the outcome, and ok() also compares the files on disk with the store. Tests
 * look at the same store directly through store_.
 */
#include "background/background_table.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "background/background_commands.h"
#include "background/store.h"
#include "commands/dispatch.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text, which still differs from "[]", the text of an
// empty list.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-element list in the file form: the record's pretty text, indented one level.
std::string pretty_list_of(const Json& record) {
    // JSON escapes line feeds inside strings, so each raw one in the record's text is layout. A
    // field the record indents by two spaces therefore ends up at four, as it would inside a list.
    std::string out = "[\n  ";
    for (char c : write_json(record, JsonLayout::pretty)) {
        out += c;
        if (c == '\n') out += "  ";
    }
    return out + "\n]";
}

TEST(BackgroundTable, EveryCommandBindsToItsTableEntry) {
    CommandBindings bindings;
    bind_background_commands(bindings);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(bindings.errors().empty()) << bindings.errors().front();
    for (const char* name :
         {"background_list_tasks", "background_add_task", "background_remove_task", "background_toggle_task",
          "background_run_task", "background_get_briefing", "background_peek_briefing"}) {
        EXPECT_NE(bindings.body(*find_command(name)), nullptr) << name;
    }
    EXPECT_NE(bindings.record_kind(ParamKind::background_task), nullptr);
    StartupServices services;
    fill_background_services(services);
    // An unset service converts to false; this catches one that fill_background_services forgot
    // before start-up would call it.
    EXPECT_TRUE(services.load_background_store && services.background_task_ids &&
                services.add_background_task && services.spawn_background_runner);
}

// The commands as the page calls them: through the dispatcher, with the store registered as the
// setup hook registers it.
class BackgroundCommands : public test::TempHomeTest {
  protected:
    // The base class goes first, so that the temporary home is in place before
    // load_background_store looks for its files there.
    void SetUp() override {
        TempHomeTest::SetUp();
        bind_background_commands(bindings_);
        StartupServices services;
        fill_background_services(services);
        store_ = services.load_background_store();
        // The registry and store_ share one store: what a command changes is what the tests then
        // list.
        states_.manage(store_);
    }

    // Dispatches on this thread (the UI thread) and runs the loop until the call is settled.
    Answer call(std::string_view name, std::string_view args) {
        // The answer lives behind a shared pointer that the callback copies, so the callback does
        // not depend on this function's locals.
        Dispatcher dispatcher(bindings_, states_, ui_);
        auto answer = std::make_shared<std::optional<Answer>>();
        auto payload = parse_json(args);
        EXPECT_TRUE(payload) << args;
        EXPECT_TRUE(
            dispatcher.dispatch(name, *payload, nullptr, [answer](Answer a) { *answer = std::move(a); }));
        // The time limit turns a command that never settles into a failed test instead of a hang.
        auto until = std::chrono::steady_clock::now() + 30s;
        while (!answer->has_value() && std::chrono::steady_clock::now() < until) ui_.run_for(10ms);
        EXPECT_TRUE(answer->has_value()) << name;
        // A function that returns a value cannot use the ASSERT macros, so a missing answer
        // becomes a failed one. That also fails the check in ok(), and the text comparison of a
        // caller of rejected().
        return answer->value_or(Answer{false, "no answer"});
    }
    // Returns the answer as JSON text: a string comes back with its quotes, and a command without
    // a value answers "null".
    std::string ok(std::string_view name, std::string_view args = "{}") {
        Answer a = call(name, args);
        EXPECT_TRUE(a.ok) << name << ": " << a.json;
        expect_files_match_the_store();
        return a.json;
    }
    // The error text is JSON as well, so the expected answers carry quotes. The files are not
    // compared here.
    std::string rejected(std::string_view name, std::string_view args) {
        Answer a = call(name, args);
        EXPECT_FALSE(a.ok) << name << ": " << a.json;
        return a.json;
    }

    fs::path tasks_file() const { return data_dir() / "background_tasks.json"; }
    fs::path results_file() const { return data_dir() / "background_results.json"; }

    // Each file that exists holds its list as the store has it, pretty, and is private.
    void expect_files_match_the_store() {
        // The expected texts are rebuilt from the store on each call, so the check holds after any
        // command, whatever came before it.
        for (auto [file, text] :
             {std::pair{tasks_file(),
                        write_json(to_json(list_background_tasks(*store_)), JsonLayout::pretty)},
              std::pair{results_file(),
                        write_json(to_json(peek_background_results(*store_)), JsonLayout::pretty)}}) {
            // A missing file is accepted, because a store that no command has changed has not been
            // written yet.
            if (!fs::exists(file)) continue;
            EXPECT_EQ(read_text(file), text) << file;
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            // The mask drops the file type bits and leaves the permissions: read and write for the
            // owner, nothing for others.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        }
    }

    CommandBindings bindings_;
    StateRegistry states_;
    // Runs only inside call(), in steps of 10 ms, on the thread of the test.
    LoopUiExecutor ui_;
    std::shared_ptr<BackgroundStore> store_;
};

// The empty id asks for a new one, and last_run and last_result are left out on purpose: the
// listing must show them as null. The task is disabled, so the test of a run on demand can show
// that this does not matter.
const char* const kNewTask =
    R"({"task":{"id":"","name":"Echo","description":"","schedule":{"type":"interval","minutes":5},"actions":[{"type":"run_command","command":"echo hi"}],"enabled":false}})";

TEST_F(BackgroundCommands, AddListToggleRemove) {
    std::string id = ok("background_add_task", kNewTask);
    ASSERT_EQ(id.size(), 38u) << id;  // 36 characters and the quotes
    id = id.substr(1, 36);
    // The listing is compact and follows the record's field order, with the generated id put in.
    const std::string listed =
        R"([{"id":")" + id +
        R"(","name":"Echo","description":"","schedule":{"type":"interval","minutes":5},"actions":[{"type":"run_command","command":"echo hi"}],"enabled":false,"last_run":null,"last_result":null}])";
    EXPECT_EQ(ok("background_list_tasks"), listed);
    EXPECT_EQ(read_text(tasks_file()), write_json(Json::parse(listed), JsonLayout::pretty));

    // A record may also come as an array of its fields in order, and so may a schedule. A given id
    // is kept, and the second task with the id "same" is accepted beside the first.
    EXPECT_EQ(ok("background_add_task",
                 R"({"task":["same","a","b",["once","2030-01-05T09:30:00Z"],[],true,null,null]})"),
              R"("same")");
    EXPECT_EQ(ok("background_add_task",
                 R"({"task":["same","c","d",{"type":"daily","hour":2,"minute":0},[],true,null,null]})"),
              R"("same")");
    EXPECT_EQ(ok("background_toggle_task", R"({"id":"same","enabled":false})"), "null");
    auto tasks = list_background_tasks(*store_);
    ASSERT_EQ(tasks.size(), 3u);
    // Toggling touches only the first task with the id: the list is now the echo task, "same"
    // switched off and "same" still on.
    EXPECT_FALSE(tasks[1].enabled);
    EXPECT_TRUE(tasks[2].enabled);
    // Removing takes out each task with the id, so both are gone and the listing is back to the
    // echo task alone.
    EXPECT_EQ(ok("background_remove_task", R"({"id":"same"})"), "null");
    EXPECT_EQ(ok("background_list_tasks"), listed);
    // An unknown id is no error for remove and toggle; both answer null and leave the list as it
    // was.
    EXPECT_EQ(ok("background_remove_task", R"({"id":"nobody"})"), "null");
    EXPECT_EQ(ok("background_toggle_task", R"({"id":"nobody","enabled":true})"), "null");
    EXPECT_EQ(read_text(tasks_file()), write_json(Json::parse(listed), JsonLayout::pretty));
}

TEST_F(BackgroundCommands, ArgumentsRefusedBeforeTheBody) {
    struct Case {
        std::string name, args, answer;
    };
    // Left open after a comma: each case adds the remaining fields and closes both objects with
    // "}}".
    const std::string task_start = R"({"task":{"id":"x","name":"n","description":"d",)";
    // Some refusals come from reading the arguments, others from the command's own body: the hour
    // and minute ranges, and the unknown id of background_run_task. Hour is checked before minute,
    // so 255 with 60 names only the hour.
    const Case cases[] = {
        {"background_add_task",
         task_start + R"("schedule":{"type":"interval","minutes":-1},"actions":[],"enabled":true}})",
         R"("invalid args `task` for command `background_add_task`: invalid value: integer `-1`, expected u64")"},
        {"background_add_task", task_start + R"("schedule":{"type":"interval","minutes":1},"actions":[]}})",
         R"("invalid args `task` for command `background_add_task`: missing field `enabled`")"},
        // Keys arrive sorted: `actions` is judged before `schedule`.
        {"background_add_task",
         task_start +
             R"("schedule":{"type":"weekly"},"actions":[{"type":"check_url","url":"u","expect_status":"200"}],"enabled":true}})",
         R"("invalid args `task` for command `background_add_task`: invalid type: string \"200\", expected u16")"},
        {"background_add_task", R"({"task":"x"})",
         R"("invalid args `task` for command `background_add_task`: invalid type: string \"x\", expected struct BackgroundTask")"},
        {"background_add_task", "{}",
         R"("invalid args `task` for command `background_add_task`: command background_add_task missing required key task")"},
        // The stored kinds take any byte; a new daily task needs a time of day.
        {"background_add_task",
         task_start + R"("schedule":{"type":"daily","hour":25,"minute":0},"actions":[],"enabled":true}})",
         R"("invalid args `task` for command `background_add_task`: invalid value: integer `25`, expected an hour from 0 to 23")"},
        {"background_add_task", task_start + R"("schedule":["daily",24,0],"actions":[],"enabled":true}})",
         R"("invalid args `task` for command `background_add_task`: invalid value: integer `24`, expected an hour from 0 to 23")"},
        {"background_add_task",
         task_start + R"("schedule":{"type":"daily","hour":15,"minute":99},"actions":[],"enabled":true}})",
         R"("invalid args `task` for command `background_add_task`: invalid value: integer `99`, expected a minute from 0 to 59")"},
        {"background_add_task",
         task_start + R"("schedule":{"type":"daily","hour":255,"minute":60},"actions":[],"enabled":true}})",
         R"("invalid args `task` for command `background_add_task`: invalid value: integer `255`, expected an hour from 0 to 23")"},
        {"background_toggle_task", R"({"id":"x","enabled":"true"})",
         R"("invalid args `enabled` for command `background_toggle_task`: invalid type: string \"true\", expected a boolean")"},
        {"background_run_task", R"({"id":"nobody"})", R"("Task not found: nobody")"},
    };
    for (const auto& c : cases) EXPECT_EQ(rejected(c.name, c.args), c.answer) << c.args;
    // No refused call may leave a trace: the list stays empty and neither file has been created.
    EXPECT_TRUE(list_background_tasks(*store_).empty());
    EXPECT_FALSE(fs::exists(tasks_file()));
    EXPECT_FALSE(fs::exists(results_file()));
}

// 23:59 is the upper edge of what a new daily task may name. The range is checked when a task is
// added, not when the file is loaded, so one stored task out of range does not cost the user the
// whole list.
TEST_F(BackgroundCommands, TheLastTimesOfTheDayAreAddedAndAStoredTaskOutOfRangeIsStillListed) {
    const std::string last = ok(
        "background_add_task",
        R"({"task":{"id":"last","name":"n","description":"d","schedule":{"type":"daily","hour":23,"minute":59},"actions":[],"enabled":true}})");
    EXPECT_EQ(last, R"("last")");

    // Written by an earlier build, which took any byte: the file still reads, with its neighbour.
    const std::string stored =
        R"([{"id":"late","name":"Late","description":"","schedule":{"type":"daily","hour":25,"minute":99},"actions":[],"enabled":true,"last_run":null,"last_result":null},)"
        R"({"id":"fine","name":"Fine","description":"","schedule":{"type":"daily","hour":0,"minute":0},"actions":[],"enabled":true,"last_run":null,"last_result":null}])";
    {
        // Replaces the file that the add above wrote. From here on store_ and the file differ on
        // purpose.
        std::ofstream out(tasks_file(), std::ios::binary | std::ios::trunc);
        out << stored;
    }
    auto reloaded = load_background_store();
    // Called directly on the reloaded store: ok() would ask store_ and then find that the file
    // does not match it.
    auto listed = background_list_tasks(*reloaded);
    ASSERT_TRUE(listed) << listed.error();
    // The file was written in the compact layout, so an equal text shows that nothing was dropped,
    // reordered or clamped on the way through.
    EXPECT_EQ(write_json(*listed), stored);
}

TEST_F(BackgroundCommands, RunOnDemandAndTheBriefing) {
    // The answer is the id in quotes; 36 characters from position 1 are the id itself.
    std::string id = ok("background_add_task", kNewTask).substr(1, 36);
    std::string result = ok("background_run_task", R"({"id":")" + id + R"("})");
    auto parsed = parse_json(result);
    ASSERT_TRUE(parsed) << result;
    EXPECT_EQ((*parsed)["summary"], "Echo: all 1 actions completed successfully");
    EXPECT_EQ(write_json((*parsed)["details"]),
              R"([{"action":"run_command: echo hi","output":"hi\n","success":true}])");

    auto tasks = list_background_tasks(*store_);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FALSE(tasks[0].enabled) << "a run on demand leaves the task disabled";
    // The task and its result carry the same time, so a run can be matched to the task's last_run.
    EXPECT_EQ(tasks[0].last_run, (*parsed)["timestamp"].get<std::string>());
    EXPECT_EQ(tasks[0].last_result, "success");
    EXPECT_EQ(read_text(tasks_file()), write_json(to_json(tasks), JsonLayout::pretty));
    EXPECT_EQ(read_text(results_file()), pretty_list_of(Json::parse(result)));

    // Peeking leaves the results in place, so two peeks agree. Getting the briefing takes them
    // out, so the second get finds none.
    EXPECT_EQ(ok("background_peek_briefing"), "[" + result + "]");
    EXPECT_EQ(ok("background_peek_briefing"), "[" + result + "]");
    EXPECT_EQ(ok("background_get_briefing"), "[" + result + "]");
    EXPECT_EQ(ok("background_get_briefing"), "[]");
    // Taking the results also rewrites the file, as an empty list; otherwise a restart would bring
    // the same briefing back.
    EXPECT_EQ(read_text(results_file()), "[]");
}

TEST_F(BackgroundCommands, StartUpSeedsThroughTheServices) {
    StartupServices services;
    fill_background_services(services);
    // Json keeps its keys in the order they are set. They are set here in the record's own order,
    // so that the text can be compared with the file at the end.
    Json seeded = Json::object();
    seeded["id"] = "auto-train-gemma4";
    seeded["name"] = "Auto-train";
    seeded["description"] = "d";
    seeded["schedule"] = Json{{"type", "daily"}, {"hour", 2}, {"minute", 0}};
    seeded["actions"] = Json::array({Json{{"type", "run_command"}, {"command", "true"}}});
    seeded["enabled"] = true;
    seeded["last_run"] = nullptr;
    seeded["last_result"] = nullptr;
    services.add_background_task(*store_, seeded);
    EXPECT_EQ(services.background_task_ids(*store_), std::vector<std::string>{"auto-train-gemma4"});
    // A second store loaded from disk knows the task, which shows that adding it wrote the file at
    // once.
    auto reloaded = services.load_background_store();
    EXPECT_EQ(services.background_task_ids(*reloaded), std::vector<std::string>{"auto-train-gemma4"});
    EXPECT_EQ(read_text(tasks_file()), pretty_list_of(seeded));
}

}  // namespace
}  // namespace kivo
