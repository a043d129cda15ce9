// kivo_cmdhost serves the real command table to holders of its token.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

    test::TempDir home_{"kivo-cmdhost-home-"};
    std::optional<test::TestProgram> program_;
    std::string base_;
    std::string token_;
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

// The host's end runs the quit hooks as the desktop program's quit does: a background action
// still running is killed with its group.
TEST_F(CmdHost, StoppingRunsTheQuitHooks) {
    const auto started = home_.path() / "started";
    const std::string command = started_command(started, "sleep 100");
    Json task = Json{{"id", "t1"},
                     {"name", "slow"},
                     {"description", ""},
                     {"schedule", Json{{"type", "interval"}, {"minutes", 60}}},
                     {"actions", Json::array({Json{{"type", "run_command"}, {"command", command}}})},
                     {"enabled", false}};
    ASSERT_EQ(invoke("background_add_task", Json{{"task", task}})["ok"], true);
    std::thread caller([&] {
        (void)post(write_json(Json{{"cmd", "background_run_task"}, {"args", Json{{"id", "t1"}}}}), token_);
    });
    const auto group = group_of_started(started);
    ASSERT_TRUE(group) << "the action never started";
    EXPECT_EQ(::kill(program_->child().pid(), SIGTERM), 0);
    auto ended = program_->child().wait_until(Clock::now() + test::kEventWait);
    caller.join();
    ASSERT_TRUE(ended && *ended) << "the host did not end";
    EXPECT_EQ((*ended)->code, 0);
    EXPECT_EQ(running_group_members(*group), std::vector<pid_t>{}) << "left of the action's group";
}

// An update installed while a command runs: the restart stops the command's whole group first, as
// quitting does, since nothing would reap what it left behind once the program is replaced.
class CmdHostUpdate : public CmdHost {
  protected:
    void SetUp() override {
        namespace ut = updater_test;
        // A copy of the host to update, so the build's own stays; the new program says it started.
        program_copy_ = bin_.path() / "kivo_cmdhost";
        std::error_code linked;
        std::filesystem::create_hard_link(KIVO_CMDHOST_PATH, program_copy_, linked);
        if (linked) std::filesystem::copy_file(KIVO_CMDHOST_PATH, program_copy_);
        constexpr std::string_view kNewProgram = "#!/bin/sh\necho \"restarted $*\"\n";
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

    test::TempDir bin_{"kivo-cmdhost-bin-"};
    std::filesystem::path program_copy_;
    std::string pubkey_;
    updater_test::Minisign minisign_;
    updater_test::FakeUpdateServer server_;
};

TEST_F(CmdHostUpdate, ARestartLeavesNothingOfARunningCommandsGroup) {
    const auto started = home_.path() / "started";
    const std::string command = started_command(started, "sleep 100 & sleep 100");
    std::thread caller([&] {
        (void)post(write_json(Json{{"cmd", "tool_run_command"}, {"args", Json{{"command", command}}}}),
                   token_);
    });
    const auto group = group_of_started(started);
    std::thread installer([&] { (void)post(R"({"cmd":"install_update","args":{}})", token_); });
    // The host's own log lines come first.
    auto line = program_->read_line(test::kEventWait);
    while (line && !line->starts_with("restarted")) line = program_->read_line(test::kEventWait);
    auto ended = program_->child().wait_until(Clock::now() + test::kEventWait);
    const std::vector<pid_t> left = group ? running_group_members(*group) : std::vector<pid_t>{};
    if (!left.empty()) (void)::kill(-*group, SIGKILL);  // nothing of it outlives a failed test
    caller.join();
    installer.join();
    ASSERT_TRUE(group) << "the command never started";
    ASSERT_TRUE(line) << "the new program never started: " << program_->log_text();
    EXPECT_EQ(*line, "restarted --update-endpoint " + server_.endpoint() + " --update-pubkey " + pubkey_);
    ASSERT_TRUE(ended && *ended) << "the new program did not end";
    EXPECT_EQ(left, std::vector<pid_t>{}) << "left of the command's group";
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
