/*
 * Drives the dispatcher from a name and a payload to the answer, with small bodies in place of the
 * real subsystems. The fixture binds those bodies, registers one shared state and owns the UI
 * loop; the test thread plays the UI thread and runs that loop so that asynchronous answers can
 * arrive. A table of cases covers name matching, argument reading and error texts. The later tests
 * bind their own bodies to check which thread a body runs on, that asynchronous calls overlap, and
 * that a throwing body is still answered.
 */
#include "commands/dispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/json_reader.h"

namespace kivo {

// The MCP client is not linked here; the dispatcher only needs a value of the state's type.
class McpState {};

namespace {

using namespace std::chrono_literals;
using Text = std::string;
using OptText = std::optional<std::string>;

// Turns an empty optional into null, so an expected answer shows which optional arguments arrived
// without a value.
template <class T>
Json opt_json(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Stand-in bodies bound to the real names; each answers what it received.
void bind_stand_ins(CommandBindings& b) {
    b.bind_sync("memory_read", [](OptText category) -> Result<Json> {
        return json_object({{"category", opt_json(category)}});
    });
    b.bind_sync("conversations_list", []() -> Result<Json> { return Json("listed"); });
    b.bind_sync("conversations_save", [](Text id, Text title, Text messages, Text created) -> Result<Json> {
        return Json::array({id, title, messages, created});
    });
    // Uses all six parameter slots and echoes them by position, so a value read into the wrong
    // slot shows. With maxSteps 50 and priority 5 the answer is ["g",50,null,null,null,5].
    b.bind_sync("autonomous_queue_task",
                [](Text goal, std::optional<std::int64_t> max_steps, std::optional<std::int64_t> budget,
                   OptText session, OptText context, std::optional<std::int64_t> priority) -> Result<Json> {
                    return Json::array({goal, opt_json(max_steps), opt_json(budget), opt_json(session),
                                        opt_json(context), opt_json(priority)});
                });
    b.bind_sync("autonomous_checkpoint",
                [](Text, std::int64_t step, Text, OptText) -> Result<Json> { return Json(step); });
    b.bind_async("tool_search_code", [](Text query, OptText pattern) -> Result<Json> {
        return Json::array({query, opt_json(pattern)});
    });
    // The calendar case fails at the missing `startDate`, before this body is entered; seeing this
    // error text there would mean that the argument check had let the call through.
    b.bind_async("calendar_create_event",
                 [](Text, Text, Text, OptText) -> Result<Json> { return err("Calendar is not available"); });
    b.bind_async("voice_dictate",
                 [](std::optional<std::uint64_t> secs) -> Result<Json> { return opt_json(secs); });
    b.bind_async("system_volume_set", [](std::uint32_t level) -> Result<Json> { return Json(level); });
    // This body and the next two take a BackgroundStore, which the fixture does not register, so
    // the cases end in an argument or state error before they run. They are bound so that the
    // order of those errors can be checked.
    b.bind_async("background_toggle_task", [](Text id, bool enabled, BackgroundStore&) -> Result<Json> {
        return Json::array({id, enabled});
    });
    b.bind_async("background_list_tasks", [](BackgroundStore&) -> Result<Json> { return Json::array(); });
    b.bind_async("background_add_task", [](BackgroundTaskRecord task, BackgroundStore&) -> Result<Json> {
        return task.value["id"];
    });
    // McpState& comes first because the table lists the state first; a body with it elsewhere
    // would be refused. `arguments` is a plain Json, so null passes through as a value.
    b.bind_async("mcp_call_tool", [](McpState&, Text server, Text tool, Json arguments) -> Result<Json> {
        return Json::array({server, tool, arguments});
    });
    // Echoes the id, the args and the env; name and command are still read and checked, but do not
    // appear in the answer.
    b.bind_async("mcp_connect",
                 [](McpState&, Text id, Text, Text, std::vector<std::string> args,
                    std::optional<std::map<std::string, std::string>> env) -> Result<Json> {
                     Json out = Json::array({id, args});
                     out.push_back(env ? Json(*env) : Json(nullptr));
                     return out;
                 });
}

// A stand-in record kind for the scheduler's task.
Kind stand_in_task_kind() {
    // Both fields are required, so the task {"id":"a"} fails with "missing field `name`".
    return kinds::record("BackgroundTask", {{"id", kinds::text()}, {"name", kinds::text()}});
}

// Members are built before the constructor body binds anything, and they outlive the dispatchers
// made in the tests, which hold references to them.
class Dispatch : public ::testing::Test {
  protected:
    Dispatch() {
        bind_stand_ins(bindings_);
        bindings_.set_record_kind(ParamKind::background_task, stand_in_task_kind());
        // Only the MCP table is registered, so the scheduler's commands meet a missing state.
        states_.manage(std::make_shared<McpState>());
    }

    // `handled` is what dispatch returned and `answer` what the reply carried. A command whose
    // arguments are wrong is handled, yet its answer is not ok.
    struct Outcome {
        bool handled = false;
        int replies = 0;
        Answer answer;
        std::thread::id reply_thread;
    };

    // Dispatches on this thread (the UI thread) and runs the loop until the call is settled.
    Outcome call(std::string_view name, Payload payload, const StateRegistry& states) {
        // A fresh dispatcher per call; its destructor waits for a body still on the pool, so no
        // call runs on into the next case.
        Dispatcher dispatcher(bindings_, states, ui_);
        // Shared with the reply because a late answer may still sit in ui_ after this function has
        // returned; the closure then keeps the outcome alive.
        auto outcome = std::make_shared<Outcome>();
        outcome->handled = dispatcher.dispatch(name, std::move(payload), nullptr, [outcome](Answer a) {
            ++outcome->replies;
            outcome->answer = std::move(a);
            outcome->reply_thread = std::this_thread::get_id();
        });
        // A synchronous call is already answered here and skips the loop. The limit turns a lost
        // answer into a failed check on `replies` instead of a hang.
        auto until = std::chrono::steady_clock::now() + 10s;
        while (outcome->replies == 0 && std::chrono::steady_clock::now() < until) ui_.run_for(10ms);
        // Nothing further may arrive for the same call.
        ui_.run_for(20ms);
        return *outcome;
    }

    // The parse result is dereferenced without a check, so the text given must be valid JSON.
    static Json json(std::string_view text) { return *parse_json(text); }

    CommandBindings bindings_;
    StateRegistry states_;
    StateRegistry no_states_;
    LoopUiExecutor ui_;
};

TEST_F(Dispatch, BindingsMatchTheTable) {
    EXPECT_EQ(bindings_.errors(), std::vector<std::string>{});
}

TEST_F(Dispatch, CallsAreMatchedReadAndAnswered) {
    // `handled` and `ok` differ on purpose: an unknown name gives false and false, while a known
    // command with a bad argument gives true and false.
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> payload;  // none: a bytes payload
        bool bare_states;                    // no shared state registered at all
        bool handled;
        bool ok;
        std::string answer;
    };
    // Answers are compared as whole JSON texts, so an error includes its surrounding quotes and
    // escaped inner ones. Some rows work in pairs. Level 4294967296 is one past the largest u32
    // and fails in the reader, whereas 150 fits and shows that the reader applies no volume limit.
    // mcp_call_tool without `arguments` reports the missing key when the state is registered and
    // the missing state when it is not, which proves that the state is read first.
    const Case cases[] = {
        {"exact name", "memory_read", "{}", false, true, true, R"({"category":null})"},
        {"letter case", "Memory_read", "{}", false, false, false, R"("Command Memory_read not found")"},
        {"trailing blank", "memory_read ", "{}", false, false, false, R"("Command memory_read  not found")"},
        {"missing underscore", "memoryread", "{}", false, false, false, R"("Command memoryread not found")"},
        {"prefix only", "memory_rea", "{}", false, false, false, R"("Command memory_rea not found")"},
        {"in the table but without a body", "weather", "{}", false, false, false,
         R"("Command weather not found")"},
        {"snake-case key is ignored", "tool_search_code", R"({"query":"fn","file_pattern":"*.rs"})", false,
         true, true, R"(["fn",null])"},
        {"camelCase key is read", "tool_search_code", R"({"query":"fn","filePattern":"*.rs"})", false, true,
         true, R"(["fn","*.rs"])"},
        {"snake-case calendar keys", "calendar_create_event",
         R"({"title":"t","start_date":"a","end_date":"b","calendar_name":"c"})", false, true, false,
         R"("invalid args `startDate` for command `calendar_create_event`: command calendar_create_event missing required key startDate")"},
        {"snake-case optional key", "voice_dictate", R"({"duration_secs":10})", false, true, true, "null"},
        {"nulls for optionals", "autonomous_queue_task",
         R"({"goal":"g","maxSteps":50,"budgetMs":null,"sessionId":null,"context":null,"priority":5})", false,
         true, true, R"(["g",50,null,null,null,5])"},
        {"level -5", "system_volume_set", R"({"level":-5})", false, true, false,
         R"("invalid args `level` for command `system_volume_set`: invalid value: integer `-5`, expected u32")"},
        {"level 2^32", "system_volume_set", R"({"level":4294967296})", false, true, false,
         R"("invalid args `level` for command `system_volume_set`: invalid value: integer `4294967296`, expected u32")"},
        {"level with a fraction", "system_volume_set", R"({"level":50.5})", false, true, false,
         R"("invalid args `level` for command `system_volume_set`: invalid type: floating point `50.5`, expected u32")"},
        {"whole number written as a float", "system_volume_set", R"({"level":50.0})", false, true, false,
         R"("invalid args `level` for command `system_volume_set`: invalid type: floating point `50.0`, expected u32")"},
        {"level 150 reaches the body", "system_volume_set", R"({"level":150})", false, true, true, "150"},
        {"negative i64", "autonomous_checkpoint", R"({"taskId":"t","step":-5,"messages":"[]"})", false, true,
         true, "-5"},
        {"text true for a boolean, state read last", "background_toggle_task",
         R"({"id":"x","enabled":"true"})", false, true, false,
         R"("invalid args `enabled` for command `background_toggle_task`: invalid type: string \"true\", expected a boolean")"},
        {"arguments null", "mcp_call_tool", R"({"serverId":"s","toolName":"t","arguments":null})", false,
         true, true, R"(["s","t",null])"},
        {"arguments missing", "mcp_call_tool", R"({"serverId":"s","toolName":"t"})", false, true, false,
         R"("invalid args `arguments` for command `mcp_call_tool`: command mcp_call_tool missing required key arguments")"},
        {"state read first", "mcp_call_tool", R"({"serverId":"s","toolName":"t"})", true, true, false,
         R"("state not managed for field `state` on command `mcp_call_tool`. You must call `.manage()` before using this command")"},
        {"unregistered state", "background_list_tasks", "{}", false, true, false,
         R"("state not managed for field `state` on command `background_list_tasks`. You must call `.manage()` before using this command")"},
        {"record read before the missing state", "background_add_task", R"({"task":{"id":"a"}})", false, true,
         false, R"("invalid args `task` for command `background_add_task`: missing field `name`")"},
        {"lists and objects of texts", "mcp_connect",
         R"({"id":"i","name":"n","command":"c","args":["-y","x"],"env":{"A":"1"}})", false, true, true,
         R"(["i",["-y","x"],{"A":"1"}])"},
        {"object of texts with a number", "mcp_connect",
         R"({"id":"i","name":"n","command":"c","args":[],"env":{"A":1}})", false, true, false,
         R"("invalid args `env` for command `mcp_connect`: invalid type: integer `1`, expected a string")"},
        {"extra keys", "conversations_list", R"({"x":1,"y":[2]})", false, true, true, R"("listed")"},
        {"empty object", "conversations_list", "{}", false, true, true, R"("listed")"},
        {"not an object", "conversations_list", "[1]", false, true, true, R"("listed")"},
        {"required text given as empty", "conversations_save",
         R"({"id":"","title":"","messages":"","createdAt":""})", false, true, true, R"(["","","",""])"},
        {"missing required key", "conversations_save", R"({"id":"a","title":"b","messages":"[]"})", false,
         true, false,
         R"("invalid args `createdAt` for command `conversations_save`: command conversations_save missing required key createdAt")"},
        {"null for a required text", "conversations_save",
         R"({"id":null,"title":"b","messages":"[]","createdAt":"c"})", false, true, false,
         R"("invalid args `id` for command `conversations_save`: invalid type: null, expected a string")"},
        {"bytes payload, optional argument", "memory_read", std::nullopt, false, true, false,
         R"("invalid args `category` for command `memory_read`: command memory_read expected a value for key category but the IPC call used a bytes payload")"},
        {"bytes payload, no arguments", "conversations_list", std::nullopt, false, true, true, R"("listed")"},
        {"text kept untrimmed", "tool_search_code", R"({"query":"  a b  "})", false, true, true,
         R"(["  a b  ",null])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A bytes payload has no keys to look up, so even the optional `category` of memory_read
        // fails, while conversations_list, which reads nothing, still succeeds.
        Payload payload = c.payload ? Payload(json(*c.payload)) : Payload(RawBytes{"\x01\x02"});
        auto out = call(c.name, std::move(payload), c.bare_states ? no_states_ : states_);
        EXPECT_EQ(out.handled, c.handled);
        // call() keeps the loop running a little after the first answer, so a second one would be
        // counted here.
        EXPECT_EQ(out.replies, 1);
        EXPECT_EQ(out.answer.ok, c.ok);
        EXPECT_EQ(out.answer.json, c.answer);
        // Holds for asynchronous commands too: their bodies run on the pool, but the answer comes
        // back through the loop that this thread runs.
        EXPECT_EQ(out.reply_thread, std::this_thread::get_id());
    }
}

TEST_F(Dispatch, SyncBodyRunsInsideTheCallAndAsyncBodyOnThePool) {
    std::atomic<int> ran{0};
    std::thread::id body_thread;
    CommandBindings b;
    b.bind_sync("memory_init", [&]() -> Result<Json> {
        ++ran;
        body_thread = std::this_thread::get_id();
        return Json("ok");
    });
    b.bind_async("training_check", [&]() -> Result<Json> {
        body_thread = std::this_thread::get_id();
        return Json::object();
    });
    // Declared after the bindings and the variables the bodies capture, so it is destroyed first
    // and waits for a running body before they go away.
    Dispatcher dispatcher(b, states_, ui_);
    int replies = 0;
    ASSERT_TRUE(dispatcher.dispatch("memory_init", Json::object(), nullptr, [&](Answer) { ++replies; }));
    // The body has run and the call is answered before dispatch returns, without the UI loop.
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(body_thread, std::this_thread::get_id());
    EXPECT_EQ(replies, 1);
    // Zero pending tasks shows that the synchronous answer went straight to the reply and was not
    // posted to the loop.
    EXPECT_EQ(ui_.run_pending(), 0u);
    EXPECT_EQ(replies, 1);

    ASSERT_TRUE(dispatcher.dispatch("training_check", Json::object(), nullptr, [&](Answer a) {
        ++replies;
        EXPECT_EQ(a.json, "{}");
    }));
    // `replies` can be a plain int because the replies run on this thread, inside run_for.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (replies < 2 && std::chrono::steady_clock::now() < until) ui_.run_for(10ms);
    EXPECT_EQ(replies, 2);
    EXPECT_NE(body_thread, std::this_thread::get_id());
    ui_.run_for(20ms);
    EXPECT_EQ(replies, 2);
}

TEST_F(Dispatch, TwoAsyncCallsRunAtTheSameTime) {
    // Each body waits until the other has started; run one after the other they would time out.
    static std::mutex mutex;
    // The bodies run on pool threads and share this state, so `started` is read and changed under
    // the mutex.
    static std::condition_variable changed;
    static int started = 0;
    // Static locals keep their values between runs in one process, so a repeated run of the test
    // must start again from zero.
    started = 0;
    CommandBindings b;
    b.bind_async("orchestrate", [](std::string request) -> Result<Json> {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // The wait releases the mutex, which lets the other body enter. The first counts to 1 and
        // sleeps; the second counts to 2, wakes it, and finds its own condition already true.
        // Without overlap the first gives up after ten seconds with "ran alone".
        if (!changed.wait_for(lock, 10s, [] { return started == 2; })) return err("ran alone");
        return Json(request);
    });
    Dispatcher dispatcher(b, states_, ui_);
    std::vector<Answer> answers;
    for (const char* request : {"a", "b"}) {
        dispatcher.dispatch("orchestrate", json(std::string(R"({"request":")") + request + "\"}"), nullptr,
                            [&](Answer a) { answers.push_back(std::move(a)); });
    }
    // Twice as long as a body's own wait, so bodies run in turn can still deliver "ran alone"
    // before this loop gives up.
    auto until = std::chrono::steady_clock::now() + 20s;
    while (answers.size() < 2 && std::chrono::steady_clock::now() < until) ui_.run_for(10ms);
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& a : answers) EXPECT_TRUE(a.ok) << a.json;
}

TEST_F(Dispatch, ThrowingBodyStillAnswersOnce) {
    CommandBindings b;
    // Reading index 3 of an empty array throws; the dispatcher's run() catches the exception and
    // turns it into an error answer.
    b.bind_sync("memory_get_stats", []() -> Result<Json> { return Json(Json::array().at(3)); });
    Dispatcher dispatcher(b, states_, ui_);
    std::vector<Answer> answers;
    dispatcher.dispatch("memory_get_stats", Json::object(), nullptr, [&](Answer a) { answers.push_back(a); });
    // Runs whatever may have been posted, so that an extra answer would show in the count.
    ui_.run_pending();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    // rfind with position 0 tests for a prefix. The rest is the exception's own wording, which
    // belongs to the JSON library and is left unchecked; the opening quote is there because errors
    // are JSON strings.
    EXPECT_EQ(answers[0].json.rfind("\"command memory_get_stats failed: ", 0), 0u) << answers[0].json;
}

}  // namespace
}  // namespace kivo
