// kivo_cmdhost serves the real command table to holders of its token.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/http.h"
#include "common/json.h"
#include "common/json_reader.h"
#include "support/temp_home.h"
#include "support/test_program.h"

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
        EXPECT_TRUE(response);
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

TEST_F(CmdHost, StopsPromptlyWithACallInFlight) {
    const auto started = home_.path() / "started";
    const auto go = home_.path() / "go";
    const std::string command =
        "touch " + started.string() + "; while [ ! -e " + go.string() + " ]; do sleep 0.05; done";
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
    // To the host alone: its group also holds the command, which must outlive the stop.
    if (in_flight) {
        EXPECT_EQ(::kill(program_->child().pid(), SIGTERM), 0);
    }
    // The call is answered although the loop that would have delivered its result has stopped.
    caller.join();
    ASSERT_TRUE(answer && *answer) << (answer ? answer->error().text : "no answer");
    EXPECT_EQ((*answer)->status, 503);
    EXPECT_EQ((*answer)->body, R"({"ok":false,"error":"The command host is stopping"})");
    std::ofstream(go).put('\n');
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
