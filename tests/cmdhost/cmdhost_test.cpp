// kivo_cmdhost serves the real command table to holders of its token.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/file.h"
#include "common/http.h"
#include "common/json.h"
#include "common/json_reader.h"
#include "common/process.h"
#include "support/temp_home.h"
#include "support/test_program.h"
#include "support/wait.h"
#include "updater/updater_test_support.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

// A shell command that writes its shell's process id to `started` once it runs, then runs `rest`.
std::string started_command(const std::filesystem::path& started, const std::string& rest) {
    return "echo $$ > " + started.string() + ".tmp && mv " + started.string() + ".tmp " + started.string() +
           "; " + rest;
}

// Waits for the command above to start, then answers its shell's process group; none when it
// never started or has ended already.
std::optional<pid_t> group_of_started(const std::filesystem::path& started) {
    const auto end = Clock::now() + test::kEventWait;
    while (!std::filesystem::exists(started) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_t shell = 0;
    if (!(std::ifstream(started) >> shell)) return std::nullopt;
    auto stat = read_process_stat(shell);
    if (!stat || !stat->running()) return std::nullopt;
    return stat->group;
}

// Waits for a file that a started process writes its pid into; none when it never comes.
std::optional<pid_t> pid_in(const std::filesystem::path& file) {
    const auto end = Clock::now() + test::kEventWait;
    while (!std::filesystem::exists(file) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    long pid = 0;
    if (!(std::ifstream(file) >> pid) || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool runs(pid_t pid) {
    auto stat = read_process_stat(pid);
    return stat && stat->running();
}

// The children of `parent` that have ended and wait to be reaped.
std::vector<pid_t> zombie_children(pid_t parent) {
    std::vector<pid_t> zombies;
    for (pid_t pid : process_ids()) {
        auto stat = read_process_stat(pid);
        if (stat && stat->parent == parent && stat->state == 'Z') zombies.push_back(pid);
    }
    return zombies;
}

// Whether `parent` has no zombie child by the deadline.
bool no_zombie_child_by(pid_t parent, Clock::time_point deadline) {
    while (!zombie_children(parent).empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return zombie_children(parent).empty();
}

// The host's end leaves nothing of what it ran, whatever ignores SIGTERM or was still starting;
// each is below, with the process groups and processes that must end with the program.
struct Leftovers {
    std::vector<pid_t> groups;
    std::vector<pid_t> processes;
    std::vector<std::thread> callers;
    std::filesystem::path second_action;  // must never start

    bool all_run() const {
        return std::ranges::all_of(groups, [](pid_t g) { return !running_group_members(g).empty(); }) &&
               std::ranges::all_of(processes, runs);
    }
    // The processes of them still running.
    std::vector<pid_t> running() const {
        std::vector<pid_t> left;
        for (pid_t group : groups) {
            for (pid_t pid : running_group_members(group)) left.push_back(pid);
        }
        for (pid_t pid : processes) {
            if (runs(pid)) left.push_back(pid);
        }
        return left;
    }
    // Whether nothing runs by the deadline; the bound is the test's own, not a guess at speed.
    bool nothing_runs_by(Clock::time_point deadline) const {
        while (!running().empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return running().empty();
    }
    // Destroyed after the host has ended, so every call has its answer. Nothing of them outlives a
    // failed test.
    ~Leftovers() {
        if (!second_action.empty() && std::filesystem::exists(second_action)) {
            if (auto second = group_of_started(second_action)) groups.push_back(*second);
        }
        for (pid_t group : groups) (void)::kill(-group, SIGKILL);
        for (pid_t pid : processes) (void)::kill(pid, SIGKILL);
        for (auto& caller : callers) caller.join();
    }
};

class CmdHost : public ::testing::Test {
  protected:
    void SetUp() override { start(KIVO_CMDHOST_PATH); }

    void start(const std::string& path, std::vector<std::string> args = {}) {
        auto program = test::TestProgram::start({.program = path,
                                                 .args = std::move(args),
                                                 .env = {{"HOME", home_.path().string()}},
                                                 .read_stdout = true});
        ASSERT_TRUE(program) << program.error();
        program_.emplace(std::move(*program));
        for (;;) {
            auto line = program_->read_line(std::chrono::seconds(20));
            ASSERT_TRUE(line) << "no ready line: " << program_->log_text();
            if (line->rfind("ready ", 0) != 0) continue;
            auto space = line->find(" token=");
            base_ = line->substr(6, space - 6);
            token_ = line->substr(space + 7);
            break;
        }
    }
    void TearDown() override {
        if (!program_) return;
        auto status = program_->stop();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->code, 0) << "signal " << status->signal.value_or(0) << "\n" << program_->log_text();
    }

    Result<HttpResponse, HttpError> post(const std::string& body, std::optional<std::string> token) {
        HttpRequest request;
        request.method = "POST";
        request.url = base_ + "/invoke";
        request.body = body;
        request.headers = {{"Content-Type", "application/json"}};
        if (token) request.headers.push_back({"Authorization", "Bearer " + *token});
        return http_send(request);
    }
    // The answer object of one call.
    Json invoke(const std::string& cmd, const Json& args) {
        Json call = Json::object();
        call["cmd"] = cmd;
        call["args"] = args;
        auto response = post(write_json(call), token_);
        EXPECT_TRUE(response) << response.error().text;
        if (!response) return Json();
        EXPECT_EQ(response->status, 200);
        return parse_json(response->body).value_or(Json());
    }

    void call_on_thread(Leftovers& left, std::string cmd, Json args) {
        left.callers.emplace_back([this, cmd = std::move(cmd), args = std::move(args)] {
            (void)post(write_json(Json{{"cmd", cmd}, {"args", args}}), token_);
        });
    }

    // Starts through the host what used to outlive it: a command whose child ignores SIGTERM, a
    // background task whose second action is still to come, a process a finished command left
    // behind, and an MCP server whose `initialize` never answers.
    void start_what_outlived_the_end(Leftovers& left) {
        namespace fs = std::filesystem;
        const fs::path dir = home_.path();
        const std::string ignoring = (dir / "ignoring").string();
        call_on_thread(
            left, "tool_run_command",
            Json{{"command", started_command(dir / "command", "(trap '' TERM; exec sleep 300) & echo $! > " +
                                                                  ignoring + ".tmp && mv " + ignoring +
                                                                  ".tmp " + ignoring + "; sleep 301")}});
        auto command = group_of_started(dir / "command");
        auto ignorer = pid_in(ignoring);
        ASSERT_TRUE(command && ignorer) << "the command never started";
        left.groups.push_back(*command);
        left.processes.push_back(*ignorer);

        left.second_action = dir / "second";
        Json actions = Json::array();
        for (const fs::path& marker : {dir / "first", left.second_action})
            actions.push_back(
                Json{{"type", "run_command"}, {"command", started_command(marker, "sleep 300")}});
        Json task = Json{{"id", "t2"},         {"name", "two steps"},
                         {"description", ""},  {"schedule", Json{{"type", "interval"}, {"minutes", 60}}},
                         {"actions", actions}, {"enabled", false}};
        ASSERT_EQ(invoke("background_add_task", Json{{"task", task}})["ok"], true);
        call_on_thread(left, "background_run_task", Json{{"id", "t2"}});
        auto first = group_of_started(dir / "first");
        ASSERT_TRUE(first) << "the task's first action never started";
        left.groups.push_back(*first);

        Json finished = invoke("tool_run_command", Json{{"command", "sleep 300 >/dev/null 2>&1 & echo $!"}});
        ASSERT_TRUE(finished["value"].is_string()) << write_json(finished);
        left.processes.push_back(static_cast<pid_t>(std::stol(finished["value"].get<std::string>())));

        const std::string server = (dir / "server").string();
        call_on_thread(left, "mcp_connect",
                       Json{{"id", "mute"},
                            {"name", "Mute"},
                            {"command", "sh"},
                            {"args", Json::array({"-c", "echo $$ > " + server + ".tmp && mv " + server +
                                                            ".tmp " + server + "; exec sleep 300"})}});
        auto mute = pid_in(server);
        ASSERT_TRUE(mute) << "the MCP server never started";
        left.groups.push_back(*mute);
        ASSERT_TRUE(left.all_run()) << "not all of them run";
    }

    test::TempDir home_{"kivo-cmdhost-home-"};
    std::optional<test::TestProgram> program_;
    std::string base_;
    std::string token_;
    // Ended after TearDown has stopped the host.
    Leftovers left_;
};

TEST_F(CmdHost, RefusesCallsWithoutItsToken) {
    const std::string save = R"({"cmd":"memory_save","args":{"category":"facts","content":"x"}})";
    std::string wrong = token_;
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    for (const std::optional<std::string>& token :
         {std::optional<std::string>{}, std::optional<std::string>{wrong}, std::optional<std::string>{""}}) {
        auto response = post(save, token);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 401);
    }
    // None of the refused calls ran.
    EXPECT_EQ(write_json(invoke("memory_read", Json::object())["value"]), "{}");
}

TEST_F(CmdHost, RefusesTokenlessAndOversizedBodiesWithoutKeepingThem) {
    const std::string big(17 * 1024 * 1024, 'x');
    auto tokenless = post(big, std::nullopt);
    ASSERT_TRUE(tokenless) << tokenless.error().text;
    EXPECT_EQ(tokenless->status, 401);
    auto oversized = post(big, token_);
    ASSERT_TRUE(oversized) << oversized.error().text;
    EXPECT_EQ(oversized->status, 413);
    // The host still serves after both.
    EXPECT_EQ(write_json(invoke("memory_read", Json::object())["value"]), "{}");
}

// Stopping the host answers the call in flight at once and stops the command's process group:
// nothing it started outlives the host.
TEST_F(CmdHost, StopsPromptlyWithACallInFlightAndEndsItsCommand) {
    const auto started = home_.path() / "started";
    const std::string command = started_command(started, "sleep 30; true");
    std::optional<Result<HttpResponse, HttpError>> answer;
    std::thread caller([&] {
        answer =
            post(write_json(Json{{"cmd", "tool_run_command"}, {"args", Json{{"command", command}}}}), token_);
    });
    const auto group = group_of_started(started);
    EXPECT_TRUE(group) << "the command never started";
    // To the host alone, never to a group: what ends the command must be the host.
    EXPECT_EQ(::kill(program_->child().pid(), SIGTERM), 0);
    // The call is answered although the loop that would have delivered its result has stopped.
    caller.join();
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error().text : "no answer");
    EXPECT_EQ((*answer)->status, 503);
    EXPECT_EQ((*answer)->body, R"({"ok":false,"error":"The command host is stopping"})");
    auto ended = program_->child().wait_until(Clock::now() + std::chrono::seconds(60));
    ASSERT_TRUE(ended && *ended) << "the host did not end";
    EXPECT_EQ((*ended)->code, 0);
    ASSERT_TRUE(group);
    EXPECT_EQ(running_group_members(*group), std::vector<pid_t>{}) << "left of the command's group";
}

// Once what a finished command left behind ends, the program has no zombie child, with nothing
// else started: the command's shell, kept while that ran, is reaped. The host reaps it as that
// process ends (it waits for that end), or at the latest when it looks at the group again a second
// later; so it must be gone 5 s after, which a loaded machine meets many times over and a reaping
// left to anything later (the quit, another command) does not.
TEST_F(CmdHost, AFinishedCommandLeavesNoZombieOnceWhatItLeftEnds) {
    Json finished = invoke("tool_run_command", Json{{"command", "sleep 2 >/dev/null 2>&1 & echo $!"}});
    ASSERT_TRUE(finished["value"].is_string()) << write_json(finished);
    const pid_t left = static_cast<pid_t>(std::stol(finished["value"].get<std::string>()));
    left_.processes.push_back(left);
    const auto until = Clock::now() + test::kEventWait;
    while (runs(left) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(runs(left)) << "what the command left never ended";
    const pid_t host = program_->child().pid();
    EXPECT_TRUE(no_zombie_child_by(host, Clock::now() + std::chrono::seconds(5)))
        << "zombie children: " << testing::PrintToString(zombie_children(host));
}

// Quitting leaves nothing running of what the program started: not a child that ignores SIGTERM,
// not a background action due after the one that runs, not what a finished command left behind,
// not an MCP server still in its handshake.
TEST_F(CmdHost, QuitLeavesNothingRunning) {
    ASSERT_NO_FATAL_FAILURE(start_what_outlived_the_end(left_));
    const auto signalled = Clock::now();
    ASSERT_EQ(::kill(program_->child().pid(), SIGTERM), 0);
    EXPECT_TRUE(left_.nothing_runs_by(signalled + 5s))
        << "still running: " << testing::PrintToString(left_.running());
    auto ended = program_->child().wait_until(Clock::now() + test::kEventWait);
    ASSERT_TRUE(ended && *ended) << "the host did not end";
    EXPECT_EQ((*ended)->code, 0);
    EXPECT_FALSE(std::filesystem::exists(left_.second_action)) << "the task's second action started";
    EXPECT_EQ(program_->log_text().find("Commands still running at exit"), std::string::npos)
        << program_->log_text();
}

// A host that an update it is offered restarts: the new program says it started, and with which
// arguments.
class CmdHostUpdate : public CmdHost {
  protected:
    void SetUp() override {
        namespace ut = updater_test;
        // A copy of the host to update, so the build's own stays; the new program says it started.
        program_copy_ = bin_.path() / "kivo_cmdhost";
        std::error_code linked;
        std::filesystem::create_hard_link(KIVO_CMDHOST_PATH, program_copy_, linked);
        if (linked) std::filesystem::copy_file(KIVO_CMDHOST_PATH, program_copy_);
        // It ends once the test writes a line to its FIFO, and reaps nothing before: a child the
        // old program left unreaped stays its zombie.
        constexpr std::string_view kNewProgram =
            "#!/bin/sh\necho \"restarted $*\"\nexec head -n 1 \"$HOME/go\"\n";
        const auto go = home_.path() / "go";
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0) << os_error_text(errno);
        // Held open for writing, so the new program's open never waits and it ends on a failed
        // test too, when the fixture closes it.
        go_ = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(go_, 0) << os_error_text(errno);
        ut::KeyPair key;
        ASSERT_NO_FATAL_FAILURE(key = minisign_.make_key("release"));
        pubkey_ = key.pubkey;
        std::string signature;
        ASSERT_NO_FATAL_FAILURE(
            signature =
                minisign_.sign(key, kNewProgram, {.trusted_comment = "version:99.0.0 target:linux-x86_64"}));
        server_.set_manifest(ut::manifest("99.0.0", server_.package_url(), signature));
        server_.set_package(std::string(kNewProgram));
        start(program_copy_.string(), {"--update-endpoint", server_.endpoint(), "--update-pubkey", pubkey_});
    }

    void TearDown() override {
        if (go_ >= 0) ::close(go_);
        CmdHost::TearDown();
    }
    // Lets the new program end.
    void let_end() { EXPECT_EQ(::write(go_, "\n", 1), 1); }

    test::TempDir bin_{"kivo-cmdhost-bin-"};
    int go_ = -1;
    std::filesystem::path program_copy_;
    std::string pubkey_;
    updater_test::Minisign minisign_;
    updater_test::FakeUpdateServer server_;
};

// The update's restart, like quitting, leaves nothing running of what the program started, and
// no zombie of it for the new program, which would never reap it.
TEST_F(CmdHostUpdate, ARestartLeavesNothingRunningAndNoZombie) {
    ASSERT_NO_FATAL_FAILURE(start_what_outlived_the_end(left_));
    call_on_thread(left_, "install_update", Json::object());
    // The host's own log lines come first.
    auto line = program_->read_line(test::kEventWait);
    while (line && !line->starts_with("restarted")) line = program_->read_line(test::kEventWait);
    const auto restarted = Clock::now();
    ASSERT_TRUE(line) << "the new program never started: " << program_->log_text();
    EXPECT_EQ(*line, "restarted --update-endpoint " + server_.endpoint() + " --update-pubkey " + pubkey_);
    EXPECT_TRUE(left_.nothing_runs_by(restarted + 5s))
        << "still running: " << testing::PrintToString(left_.running());
    // Nothing of the old program reaps after the restart, so what is a zombie now stays one.
    EXPECT_EQ(zombie_children(program_->child().pid()), std::vector<pid_t>{});
    let_end();
    auto ended = program_->child().wait_until(Clock::now() + test::kEventWait);
    ASSERT_TRUE(ended && *ended) << "the new program did not end";
    EXPECT_FALSE(std::filesystem::exists(left_.second_action)) << "the task's second action started";
}

TEST_F(CmdHost, ConversationsAndMemoriesThroughTheRealTable) {
    EXPECT_EQ(write_json(invoke("memory_rea", Json::object())),
              R"({"error":"Command memory_rea not found","ok":false})");
    EXPECT_EQ(
        write_json(invoke("conversations_save", Json{{"id", "c1"}, {"title", "First"}, {"messages", "[]"}})),
        R"({"error":"invalid args `createdAt` for command `conversations_save`: command conversations_save missing required key createdAt","ok":false})");

    Json save = Json{{"id", "c1"},
                     {"title", "First"},
                     {"messages", R"([{"role":"user","content":"hi"}])"},
                     {"createdAt", "2026-12-14T09:00:00Z"}};
    EXPECT_EQ(invoke("conversations_save", save)["value"], "saved");
    Json list = invoke("conversations_list", Json::object())["value"];
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "c1");
    Json got = invoke("conversations_get", Json{{"id", "c1"}})["value"];
    EXPECT_EQ(got["title"], "First");
    EXPECT_EQ(got["messages"], R"([{"role":"user","content":"hi"}])");
    EXPECT_TRUE(invoke("conversations_delete", Json{{"id", "c1"}})["ok"].get<bool>());
    EXPECT_EQ(invoke("conversations_list", Json::object())["value"], Json::array());

    EXPECT_EQ(invoke("memory_save", Json{{"category", "facts"}, {"content", "sky is blue"}})["value"],
              "saved");
    EXPECT_EQ(invoke("memory_save", Json{{"category", "people"}, {"content", "Ann likes tea"}})["value"],
              "saved");
    EXPECT_EQ(write_json(invoke("memory_read", Json{{"category", "facts"}})["value"]),
              R"({"facts":["sky is blue"]})");
}

}  // namespace
}  // namespace kivo
