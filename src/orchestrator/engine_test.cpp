/*
 * Drives the tool loop, the worker agent and whole orchestration runs over HTTP against a scripted
 * fake model server, then checks the ids and text blocks those runs are built from. Each run test
 * scripts the chat replies in the order the engine asks for them: the decomposition, the workers,
 * then the synthesis, or the single agent after a failed plan. The assertions read both ends, the
 * returned result and the request bodies the server received. Run tests pass their own registry,
 * so entries from one run do not show up in another. Worker requests arrive in no fixed order, so
 * the scripts must not depend on which worker gets which reply.
 */
#include "orchestrator/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "common/log.h"
#include "orchestrator/tool_loop.h"
#include "support/fake_model.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeModelServer;
using test::FakeReply;

// The start of the worker's system prompt. It also serves to tell worker requests from the
// decomposition and synthesis requests, which share the same path.
constexpr std::string_view kWorkerInstruction = "You are a focused worker agent.";

// Replies are keyed by endpoint ("chat", "tags") and served in list order; the last one repeats
// once the list is used up, which the endless-calls and failed-synthesis tests rely on. A test
// that scripts only "chat" still gets past the liveness check.
std::unique_ptr<FakeModelServer> start_fake(
    std::map<std::string, std::vector<FakeReply>> replies = {},
    std::function<void(const test::ReceivedRequest&)> observer = nullptr) {
    test::FakeModelScenario scenario;
    scenario.replies = std::move(replies);
    auto server = FakeModelServer::start(std::move(scenario), std::nullopt, std::move(observer));
    EXPECT_TRUE(server) << (server ? "" : server.error());
    return std::move(*server);
}

// Only the address is replaced, so the model name and the other settings a test sees in requests
// are the defaults.
OrchestratorConfig config_for(const FakeModelServer& server) {
    OrchestratorConfig config;
    config.model_server = server.base_url();
    return config;
}

// An address where nothing listens.
OrchestratorConfig dead_server() {
    // A real server is started just to obtain a local address; it is destroyed when this function
    // returns, so connections to the address in the returned config fail.
    auto server = start_fake();
    OrchestratorConfig config = config_for(*server);
    return config;
}

Json chat_body(const test::ReceivedRequest& request) {
    return Json::parse(request.body);
}

// Wraps the plan in prose and a code fence, so that a run also has to extract the JSON. Only
// subtask 1 is marked as requiring the cloud, which makes a swapped or lost flag visible in the
// results.
std::string decomposition_reply(int subtasks) {
    Json list = Json::array();
    for (int i = 0; i < subtasks; ++i)
        list.push_back({{"description", "part " + std::to_string(i)},
                        {"tools", {"read_file"}},
                        {"requires_cloud", i == 1}});
    return "Here is the plan:\n```json\n" +
           Json{{"subtasks", list}, {"synthesis_prompt", "Combine the parts"}}.dump() + "\n```";
}

// A reply with this status and exactly this body.
FakeReply raw_reply(int status, const std::string& body) {
    return *test::parse_fake_reply(Json{{"status", status}, {"body", body}});
}

// The last member stays empty; such a message is sent with its role and content alone.
OllamaChatMessage plain(std::string role, std::string content) {
    return {std::move(role), std::move(content), {}};
}

// One full round trip: the first reply asks for a tool, the loop runs it and sends the output
// back, and the second reply, having no calls, is the answer.
TEST(ToolLoop, ReadsAFileThroughAToolCallAndAnswers) {
    test::TempDir dir;
    const fs::path file = dir.path() / "note.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loop reads it.
    std::ofstream(file) << "hello";
    auto server = start_fake(
        {{"chat",
          {FakeReply::calls(
               Json::array(
                   {{{"function", {{"name", "read_file"}, {"arguments", {{"path", file.string()}}}}}}}),
               "let me look"),
           FakeReply::text("The note says hello.")}}});
    CapturedLog log;
    auto answer = run_tool_loop({plain("system", "sys"), plain("user", "what is in the note?")},
                                {0.7f, 8192, 5}, config_for(*server));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "The note says hello.");
    // One line for the round, then one for each call with the size of its output: "hello" is 5
    // bytes.
    EXPECT_EQ(log.out_lines(), (std::vector<std::string>{"[Kivo] Tool round 1: 1 tool call(s)",
                                                         "[Kivo]   read_file \xe2\x86\x92 5 bytes"}));

    const auto requests = server->requests("/api/chat");
    ASSERT_EQ(requests.size(), 2u);
    const Json first = chat_body(requests[0]);
    EXPECT_EQ(first["model"], "gemma4");
    EXPECT_EQ(first["stream"], false);
    // Compared as text, so key order and digits both count: 0.7f simply widened to a double would
    // print as 0.699999988079071.
    EXPECT_EQ(first["options"].dump(), R"({"temperature":0.7,"num_ctx":8192})");
    EXPECT_EQ(first["tools"].size(), 6u);
    const Json second = chat_body(requests[1]);
    // The tools are offered again in every request, not only in the first, so the model may ask
    // for another call after seeing a result.
    EXPECT_EQ(second["tools"], first["tools"]);
    // The assistant's message is sent back with its text and its calls, followed by the tool's
    // output. The expected text is parsed and dumped again to give it the same spacing. The path
    // is pasted in unescaped, which needs a temporary path without quotes or backslashes.
    EXPECT_EQ(
        second["messages"].dump(),
        Json::parse(
            R"([{"role":"system","content":"sys"},{"role":"user","content":"what is in the note?"},)"
            R"({"role":"assistant","content":"let me look","tool_calls":[{"function":{"name":"read_file","arguments":{"path":")" +
            file.string() + R"("}}}]},{"role":"tool","content":"hello"}])")
            .dump());
}

// A call that fails does not end the loop: its error text becomes the tool message and the
// remaining calls still run. Tool messages carry no call id, so their order is all that ties a
// result to its call.
TEST(ToolLoop, SeveralCallsInOneReplyKeepTheirOrder) {
    auto server = start_fake({{"chat",
                               {FakeReply::calls(Json::parse(R"([{"function":{"name":"nope","arguments":{}}},
                                   {"function":{"name":"run_command","arguments":{"command":"echo 1"}}},
                                   {"function":{"name":"read_file","arguments":"{}"}}])")),
                                FakeReply::text("")}}});
    CapturedLog log;
    auto answer = run_tool_loop({plain("user", "go")}, {0.5f, 4096, 5}, config_for(*server));
    ASSERT_TRUE(answer);
    // An empty reply without calls is a valid answer, not a missing message.
    EXPECT_EQ(*answer, "");
    // One line for the round and one for each of the three calls.
    EXPECT_EQ(log.out_lines().size(), 4u);
    const Json messages = chat_body(server->requests("/api/chat").at(1))["messages"];
    // The user's message, the assistant's message with its calls, and three tool results.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[1]["tool_calls"].size(), 3u);
    EXPECT_EQ(messages[1]["content"], "");
    EXPECT_EQ(messages[2].dump(), R"({"role":"tool","content":"Unknown tool: nope"})");
    EXPECT_EQ(messages[3]["content"], "1\n");
    // The arguments were the string "{}", not an object. It is refused even though its text would
    // parse to an object.
    EXPECT_EQ(messages[4]["content"],
              "Error: tool 'read_file' received malformed arguments (expected object)");
}

TEST(ToolLoop, Failures) {
    const FakeReply boom = raw_reply(500, "boom");
    // A JSON reply that parses but holds no message, unlike the next one, which is not JSON at
    // all.
    FakeReply empty_object;
    empty_object.json = Json::object();
    const FakeReply not_json = raw_reply(200, "<html>");
    // A single scripted reply that repeats for each request, so only the round limit can end the
    // loop.
    const FakeReply calls_forever =
        FakeReply::calls(Json::parse(R"([{"function":{"name":"list_files","arguments":{}}}])"));
    // With a limit of 0 the loop fails before sending anything. An empty call list counts as a
    // plain answer. The endless calls send 5 requests for a limit of 5: the limit counts model
    // requests, and there is no extra one after the last round.
    const struct {
        std::vector<FakeReply> replies;
        std::size_t max_rounds;
        std::string expected;
        std::size_t requests;
    } cases[] = {
        {{FakeReply::text("never asked")}, 0, "Tool calling loop exceeded 0 rounds", 0},
        {{boom}, 5, "Ollama error (500 Internal Server Error): boom", 1},
        {{empty_object}, 5, "Ollama returned no message", 1},
        {{not_json}, 5, "Ollama JSON parse error: expected value at line 1 column 1", 1},
        {{FakeReply::calls(Json::array(), "plain answer")}, 5, "answer: plain answer", 1},
        {{calls_forever}, 5, "Tool calling loop exceeded 5 rounds", 5},
    };
    for (const auto& c : cases) {
        auto server = start_fake({{"chat", c.replies}});
        CapturedLog quiet;
        auto answer = run_tool_loop({plain("user", "go")}, {0.5f, 4096, c.max_rounds}, config_for(*server));
        // The prefix marks success, so an answer whose text happened to equal an error message
        // would not pass for that error.
        EXPECT_EQ(answer ? "answer: " + *answer : answer.error(), c.expected);
        EXPECT_EQ(server->requests("/api/chat").size(), c.requests) << c.expected;
    }
}

// A worker reports failure inside the subtask it returns, not as a separate error, so a run can
// collect every worker's outcome in the same way.
TEST(WorkerAgent, RecordsTheOutcomeInTheSubtask) {
    SubTask subtask{"t-sub-0", "count files", {"list_files"}, true, TaskStatus::running, std::nullopt};
    auto server = start_fake({{"chat", {FakeReply::text("")}}});
    SubTask done = run_worker_agent(subtask, config_for(*server));
    EXPECT_EQ(done.status, TaskStatus::completed);
    // An empty answer is a completed result; comparing with "" also fails if the result was left
    // unset.
    EXPECT_EQ(done.result, "");
    EXPECT_EQ(done.id, "t-sub-0");
    EXPECT_TRUE(done.requires_cloud);
    const Json body = chat_body(server->requests("/api/chat").at(0));
    EXPECT_EQ(body["options"].dump(), R"({"temperature":0.5,"num_ctx":4096})");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>().rfind(kWorkerInstruction, 0), 0u);
    EXPECT_EQ(body["messages"][1].dump(), R"({"role":"user","content":"count files"})");

    SubTask failed = run_worker_agent(subtask, dead_server());
    EXPECT_EQ(failed.status, TaskStatus::failed);
    // Only the prefix is compared, because the rest describes the connection failure and may
    // differ between systems.
    EXPECT_EQ(failed.result->rfind("Subtask failed: Ollama request failed: ", 0), 0u) << *failed.result;
}

// Three subtasks run at once: each worker's request is held until all three have arrived, so a
// run that started them one after another would never get past the first.
TEST(Engine, DecomposesRunsWorkersInParallelAndSynthesises) {
    OrchestrationRegistry registry;
    // The state the observer shares with the test, used from the server's threads. It is declared
    // before the server so that it outlives it.
    std::mutex mutex;
    std::condition_variable all_arrived;
    int workers_waiting = 0;
    bool together = false;
    std::vector<OrchestrationResult> seen_while_running;
    auto observer = [&](const test::ReceivedRequest& request) {
        // Lets the decomposition and synthesis requests through at once; holding or counting them
        // would upset the count of three.
        if (request.path != "/api/chat" || request.body.find(kWorkerInstruction) == std::string::npos) return;
        std::unique_lock lock(mutex);
        // The third arrival copies the registry while the workers' requests are still held, so the
        // copy shows the run before any worker has an answer.
        if (++workers_waiting == 3) {
            together = true;
            seen_while_running = registry.entries();
            all_arrived.notify_all();
        }
        // Waiting releases the mutex, so the other workers can enter and be counted. The predicate
        // stops a spurious wakeup from releasing one early, and the time limit bounds the wait if
        // fewer than three come.
        all_arrived.wait_for(lock, test::kEventWait, [&] { return together; });
    };
    // The three worker answers are identical because the order in which workers reach the server
    // is not fixed.
    auto server = start_fake({{"chat",
                               {FakeReply::text(decomposition_reply(3)), FakeReply::text("worker answer"),
                                FakeReply::text("worker answer"), FakeReply::text("worker answer"),
                                FakeReply::text("All three parts, combined.")}}},
                             observer);
    CapturedLog log;
    auto result = run_orchestration("look at three things", config_for(*server), registry);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(together);

    // The entry made at the start already has the final task id and all the subtasks, with an
    // empty response and a duration of 0. Its agent count is the number of subtasks; at the end it
    // becomes the number that completed.
    ASSERT_EQ(seen_while_running.size(), 1u);
    const OrchestrationResult& first = seen_while_running[0];
    EXPECT_EQ(first.task_id, result->task_id);
    EXPECT_EQ(first.final_response, "");
    EXPECT_EQ(first.agents_used, 3u);
    EXPECT_EQ(first.duration_ms, 0u);
    ASSERT_EQ(first.subtask_results.size(), 3u);
    for (const auto& s : first.subtask_results) {
        EXPECT_EQ(s.status, TaskStatus::running);
        EXPECT_EQ(s.result, std::nullopt);
    }

    EXPECT_EQ(result->final_response, "All three parts, combined.");
    EXPECT_EQ(result->agents_used, 3u);
    ASSERT_EQ(result->subtask_results.size(), 3u);
    // Results stand in the order of the plan, whichever worker finished first, and the id suffix
    // is the position in it.
    for (int i = 0; i < 3; ++i) {
        const SubTask& s = result->subtask_results[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.id, result->task_id + "-sub-" + std::to_string(i));
        EXPECT_EQ(s.description, "part " + std::to_string(i));
        EXPECT_EQ(s.tools, std::vector<std::string>{"read_file"});
        EXPECT_EQ(s.requires_cloud, i == 1);
        EXPECT_EQ(s.status, TaskStatus::completed);
        EXPECT_EQ(s.result, "worker answer");
    }
    EXPECT_TRUE(log.out_lines().empty());

    const auto chats = server->requests("/api/chat");
    // One decomposition, three workers and one synthesis. The first and last positions are
    // certain, since workers need the plan and the synthesis needs their answers; the three
    // between may be in any order.
    ASSERT_EQ(chats.size(), 5u);
    const Json decomposition = chat_body(chats[0]);
    EXPECT_EQ(decomposition["options"].dump(), R"({"temperature":0.3,"num_ctx":4096})");
    EXPECT_FALSE(decomposition.contains("tools"));
    // Pins the decomposition prompt by its length in bytes, so any edit that changes its length
    // has to update this number.
    EXPECT_EQ(decomposition["messages"][0]["content"].get<std::string>().size(), 488u);
    EXPECT_EQ(decomposition["messages"][1].dump(), R"({"role":"user","content":"look at three things"})");
    const Json synthesis = chat_body(chats[4]);
    EXPECT_EQ(synthesis["options"].dump(), R"({"temperature":0.5,"num_ctx":8192})");
    EXPECT_EQ(synthesis["messages"][0]["content"],
              "You are a synthesis agent. You received results from 3 parallel worker agents. Combine their "
              "outputs "
              "into a single coherent response for the user. Be concise and well-structured. Use markdown "
              "formatting.\n\nSynthesis instruction: Combine the parts");
    EXPECT_EQ(synthesis["messages"][1]["content"],
              "Original request: look at three things\n\n--- Agent Results ---\n\n"
              "Agent 1 [COMPLETED]: part 0\nResult: worker answer\n\n---\n\n"
              "Agent 2 [COMPLETED]: part 1\nResult: worker answer\n\n---\n\n"
              "Agent 3 [COMPLETED]: part 2\nResult: worker answer");

    const auto final_entry = registry.find(result->task_id);
    ASSERT_TRUE(final_entry);
    // The finished result replaced the running entry under the same id, and the caller gets the
    // same content as the registry.
    EXPECT_EQ(write_json(to_json(*final_entry)), write_json(to_json(*result)));
    // Lookups need the whole id; 35 of its 36 characters find nothing.
    EXPECT_FALSE(registry.find(result->task_id.substr(0, 35)));
}

TEST(Engine, FailedWorkersAndSynthesisStillFinishTheRun) {
    OrchestrationRegistry registry;
    const FakeReply boom = raw_reply(503, "busy");
    // The decomposition, then one worker answer, then failures for the other worker and the synthesis.
    auto server =
        start_fake({{"chat", {FakeReply::text(decomposition_reply(2)), FakeReply::text("ok"), boom}}});
    auto result = run_orchestration("two things", config_for(*server), registry);
    ASSERT_TRUE(result);
    // Counts completed workers only, while the heading of the fallback text below counts both
    // subtasks.
    EXPECT_EQ(result->agents_used, 1u);
    // Either worker may have received the "ok", so the expected text is built from the actual
    // results instead of being written out.
    std::vector<std::string> blocks = format_agent_results(result->subtask_results);
    EXPECT_EQ(result->final_response, "**Orchestration completed** (2 agents)\n\n" + blocks[0] + "\n\n" +
                                          blocks[1] +
                                          "\n\n*Note: Synthesis step failed (Ollama error (503 Service "
                                          "Unavailable): busy), showing raw agent "
                                          "results.*");
    EXPECT_EQ(registry.find(result->task_id)->final_response, result->final_response);
}

// A worker whose thread cannot be had becomes a failed subtask; the others run and the run ends.
TEST(Engine, AWorkerThatCannotStartIsAFailedSubtask) {
    // Static because the hook is a plain function pointer: the lambda cannot capture, but it can
    // use a static variable.
    static int starts = 0;
    // The initialiser runs once per process, so a repeated run of this test needs the count set
    // back here.
    starts = 0;
    const WorkerStart normal = start_orchestration_worker;
    start_orchestration_worker = [](std::function<SubTask()> work) -> std::future<SubTask> {
        // Only the second start throws, with the error std::async raises when no thread can be
        // created.
        if (++starts == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::async(std::launch::async, std::move(work));
    };
    // Puts the normal starter back on every way out, including the early return of a failed
    // ASSERT, so later tests do not inherit the failing one.
    struct Restore {
        WorkerStart normal;
        ~Restore() { start_orchestration_worker = normal; }
    } restore{normal};

    OrchestrationRegistry registry;
    // Two worker answers for three subtasks: the worker that did not start sends no request, so
    // the fourth reply goes to the synthesis.
    auto server = start_fake({{"chat",
                               {FakeReply::text(decomposition_reply(3)), FakeReply::text("worker answer"),
                                FakeReply::text("worker answer"), FakeReply::text("Two parts, combined.")}}});
    auto result = run_orchestration("three things", config_for(*server), registry);
    ASSERT_TRUE(result) << result.error();
    // The throw at the second start does not stop the third from being tried.
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(result->final_response, "Two parts, combined.");
    EXPECT_EQ(result->agents_used, 2u);
    ASSERT_EQ(result->subtask_results.size(), 3u);
    const SubTask& failed = result->subtask_results[1];
    // The failed entry carries a fixed id and description instead of those of its subtask, so only
    // its position tells which one it was.
    EXPECT_EQ(failed.id, "error");
    EXPECT_EQ(failed.description, "Task panicked");
    EXPECT_EQ(failed.status, TaskStatus::failed);
    // The system's text for the error differs between platforms, so it is taken from the same
    // error code.
    EXPECT_EQ(failed.result, "Task execution panicked: task could not start: " +
                                 std::make_error_code(std::errc::resource_unavailable_try_again).message());
    EXPECT_EQ(result->subtask_results[2].result, "worker answer");
    const auto entry = registry.find(result->task_id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->final_response, "Two parts, combined.");
}

TEST(Engine, DecompositionFailureFallsBackToOneAgent) {
    // The three ways a plan is rejected: no JSON, no subtasks, and a subtask lacking a field. In
    // the last, the text around the braces is cut off before parsing, so columns count from the
    // first brace: the opening part takes 13 characters and the subtask object 19, which puts its
    // closing brace, where the missing field is noticed, at column 32.
    const struct {
        std::string reply;
        std::string reason;
    } cases[] = {
        {"I cannot plan this.", "Could not extract JSON from response: I cannot plan this."},
        {R"({"subtasks":[],"synthesis_prompt":"s"})", "Decomposition returned zero subtasks"},
        {R"(Plan: {"subtasks":[{"description":"a"}],"synthesis_prompt":"s"} ok)",
         R"(Failed to parse decomposition JSON: missing field `tools` at line 1 column 32. Raw: {"subtasks":[{"description":"a"}],"synthesis_prompt":"s"})"},
    };
    for (const auto& c : cases) {
        OrchestrationRegistry registry;
        auto server = start_fake({{"chat", {FakeReply::text(c.reply), FakeReply::text("Single answer.")}}});
        CapturedLog log;
        auto result = run_orchestration("do it", config_for(*server), registry);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(log.out_lines(), std::vector<std::string>{"[Orchestrator] Decomposition failed (" +
                                                            c.reason + "), falling back to single agent"});
        EXPECT_EQ(result->final_response, "Single answer.");
        EXPECT_EQ(result->agents_used, 1u);
        ASSERT_EQ(result->subtask_results.size(), 1u);
        // The fallback is reported as a run with one subtask, whose description is the whole
        // request and whose result is the final response.
        const SubTask& single = result->subtask_results[0];
        EXPECT_EQ(single.id, result->task_id + "-single");
        EXPECT_EQ(single.description, "do it");
        EXPECT_EQ(single.status, TaskStatus::completed);
        EXPECT_EQ(single.result, "Single answer.");
        // Only decomposed runs are recorded, so a fallback leaves no entry.
        EXPECT_TRUE(registry.entries().empty());
        const Json agent = chat_body(server->requests("/api/chat").at(1));
        EXPECT_EQ(agent["options"].dump(), R"({"temperature":0.7,"num_ctx":8192})");
        EXPECT_EQ(agent["messages"][0]["content"],
                  "You are Kivo, a helpful AI assistant. Provide a thorough, well-structured response.");
        // The single agent is offered the full set of tools, although the decomposition request
        // before it had none.
        EXPECT_EQ(agent["tools"].size(), 6u);
    }

    // The fallback's own failure is the run's failure.
    const FakeReply boom = raw_reply(500, "down");
    OrchestrationRegistry registry;
    auto server = start_fake({{"chat", {FakeReply::text("no plan"), boom}}});
    CapturedLog log;
    auto result = run_orchestration("do it", config_for(*server), registry);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Ollama error (500 Internal Server Error): down");
}

// The liveness check needs a successful answer from the model list: a server that responds with
// 404 counts as offline, just like one that cannot be reached.
TEST(Engine, OfflineWhenTheModelListDoesNotAnswer) {
    FakeReply not_found;
    not_found.status = 404;
    auto server = start_fake({{"tags", {not_found}}});
    OrchestrationRegistry registry;
    CapturedLog log;
    auto result = run_orchestration("anything", config_for(*server), registry);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kOfflineText);
    // The run stops at the check, before any chat request.
    EXPECT_TRUE(server->requests("/api/chat").empty());

    auto stopped = run_orchestration("anything", dead_server(), registry);
    ASSERT_FALSE(stopped);
    // Spelled out rather than compared with the constant, so a change to the constant's text is
    // noticed.
    EXPECT_EQ(stopped.error(),
              "Ollama is offline \xe2\x80\x94 cannot orchestrate. Falling back to single-agent mode.");
    EXPECT_TRUE(log.out_lines().empty());
    EXPECT_TRUE(registry.entries().empty());
}

// Five groups of lowercase hex digits: 8, 4, 4 (4 first, 0 last), 4 (8, 9, a or b first), 12 or more.
bool has_task_id_shape(const std::string& id) {
    // Starts with one empty group to take the characters before the first dash; each dash opens
    // the next, so four dashes give five groups.
    std::vector<std::string> groups(1);
    for (char c : id) {
        if (c == '-')
            groups.emplace_back();
        else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            groups.back() += c;
        else
            return false;
    }
    // The lengths are tested first, so front() and back() are not reached on an empty group.
    return groups.size() == 5 && groups[0].size() == 8 && groups[1].size() == 4 && groups[2].size() == 4 &&
           groups[2].front() == '4' && groups[2].back() == '0' && groups[3].size() == 4 &&
           std::string("89ab").find(groups[3].front()) != std::string::npos && groups[4].size() >= 12;
}

TEST(Engine, TaskIds) {
    // Without a usable time the time digits are zero and only the address shows: bits 4-11 of
    // 0x12345 are 0x34, which between the fixed 4 and 0 gives 4340.
    EXPECT_EQ(format_task_id(std::nullopt, 0x12345), "00000000-0000-4340-8000-000000000000");
    // A negative time is treated like a missing one; the address 0xfff gives ff.
    EXPECT_EQ(format_task_id(std::chrono::nanoseconds(-5), 0xfff), "00000000-0000-4ff0-8000-000000000000");
    // 2^48 + 2^32 + 1 ns: bit 48 starts the last group; 271677953 ns into its second.
    EXPECT_EQ(
        format_task_id(std::chrono::nanoseconds((std::int64_t{1} << 48) + (std::int64_t{1} << 32) + 1), 0),
        "00000001-0001-4000-ba01-000000000001");
    const std::string id = generate_task_id();
    // 32 hex digits and four dashes.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(has_task_id_shape(id)) << id;
}

// Agents are numbered from 1, though subtask ids count from 0. Only completed and failed have
// labels of their own; a subtask in any other state shows as UNKNOWN, and a missing result as "No
// result".
TEST(Engine, AgentResultBlocks) {
    const std::vector<SubTask> subtasks = {
        {"a", "first", {}, false, TaskStatus::completed, "yes"},
        {"b", "second", {}, false, TaskStatus::failed, "Subtask failed: x"},
        {"c", "third", {}, false, TaskStatus::pending, std::nullopt},
        {"d", "fourth", {}, false, TaskStatus::running, std::nullopt},
    };
    EXPECT_EQ(
        format_agent_results(subtasks),
        (std::vector<std::string>{
            "Agent 1 [COMPLETED]: first\nResult: yes", "Agent 2 [FAILED]: second\nResult: Subtask failed: x",
            "Agent 3 [UNKNOWN]: third\nResult: No result", "Agent 4 [UNKNOWN]: fourth\nResult: No result"}));
    const auto built = build_subtasks({{"x", {"git_status"}, true}}, "id");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].id, "id-sub-0");
    EXPECT_EQ(built[0].status, TaskStatus::pending);
    // The snapshot marks its copies as running, while the subtasks it was made from stay pending.
    EXPECT_EQ(snapshot_running_subtasks(built)[0].status, TaskStatus::running);
}

}  // namespace
}  // namespace kivo
