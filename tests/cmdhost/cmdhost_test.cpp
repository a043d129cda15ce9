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
#include "support/temp_home.h"
#include "support/test_program.h"
#include "support/wait.h"

namespace kivo {
namespace {

class CmdHost : public ::testing::Test {
  protected:
    void SetUp() override {
        auto program = test::TestProgram::start(
            {.program = KIVO_CMDHOST_PATH, .env = {{"HOME", home_.path().string()}}, .read_stdout = true});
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

// The process group of a process, from /proc; nullopt when it is gone or a zombie.
std::optional<pid_t> living_group_of(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0;
    fields >> state >> parent >> group;
    if (state == "Z" || state == "X") return std::nullopt;
    return group;
}

// The living processes of a process group.
std::vector<std::string> living_members(pid_t group) {
    std::vector<std::string> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (living_group_of(name) == group) members.push_back(name);
    }
    return members;
}

// Stopping the host answers the call in flight at once and stops the command's process group:
// nothing it started outlives the host.
TEST_F(CmdHost, StopsPromptlyWithACallInFlightAndEndsItsCommand) {
    const auto started = home_.path() / "started";
    const std::string command = "echo $$ > " + started.string() + ".tmp && mv " + started.string() + ".tmp " +
                                started.string() + "; sleep 30; true";
    std::optional<Result<HttpResponse, HttpError>> answer;
    std::thread caller([&] {
        answer =
            post(write_json(Json{{"cmd", "tool_run_command"}, {"args", Json{{"command", command}}}}), token_);
    });
    for (int i = 0; i < 3000 && !std::filesystem::exists(started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool in_flight = std::filesystem::exists(started);
    EXPECT_TRUE(in_flight) << "the command never started";
    std::string shell_pid;
    std::ifstream(started) >> shell_pid;
    const auto group = living_group_of(shell_pid);
    ASSERT_TRUE(group) << "the command's shell is gone";
    // To the host alone, never to a group: what ends the command must be the host.
    if (in_flight) {
        EXPECT_EQ(::kill(program_->child().pid(), SIGTERM), 0);
    }
    // The call is answered although the loop that would have delivered its result has stopped.
    caller.join();
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error().text : "no answer");
    EXPECT_EQ((*answer)->status, 503);
    EXPECT_EQ((*answer)->body, R"({"ok":false,"error":"The command host is stopping"})");
    auto ended = program_->child().wait_until(Clock::now() + std::chrono::seconds(60));
    ASSERT_TRUE(ended && *ended) << "the host did not end";
    EXPECT_EQ((*ended)->code, 0);
    EXPECT_EQ(living_members(*group), std::vector<std::string>{}) << "left of the command's group";
}

// The host's end runs the quit hooks as the desktop program's quit does: a background action
// still running is killed with its group.
TEST_F(CmdHost, StoppingRunsTheQuitHooks) {
    const auto started = home_.path() / "started";
    const std::string command = "echo $$ > " + started.string() + ".tmp && mv " + started.string() + ".tmp " +
                                started.string() + "; sleep 100";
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
    const auto end = Clock::now() + test::kEventWait;
    while (!std::filesystem::exists(started) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string shell_pid;
    std::ifstream(started) >> shell_pid;
    const auto group = living_group_of(shell_pid);
    ASSERT_TRUE(group) << "the action never started";
    EXPECT_EQ(::kill(program_->child().pid(), SIGTERM), 0);
    auto ended = program_->child().wait_until(Clock::now() + test::kEventWait);
    caller.join();
    ASSERT_TRUE(ended && *ended) << "the host did not end";
    EXPECT_EQ((*ended)->code, 0);
    EXPECT_EQ(living_members(*group), std::vector<std::string>{}) << "left of the action's group";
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
