#include "orchestrator/orchestration_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/log.h"
#include "orchestrator/tool_loop.h"
#include "support/fake_model.h"

namespace kivo {
namespace {

using test::FakeReply;

std::unique_ptr<test::FakeModelServer> fake_with_chat(std::vector<FakeReply> chat) {
    test::FakeModelScenario scenario;
    scenario.replies["chat"] = std::move(chat);
    return test::FakeModelServer::start(std::move(scenario)).value();
}

TEST(OrchestrationCommands, LogsTheRequestCutAtACharacterBoundary) {
    FakeReply offline = FakeReply::failure(404, "no");
    test::FakeModelScenario scenario;
    scenario.replies["tags"] = {offline};
    auto server = test::FakeModelServer::start(std::move(scenario)).value();
    OrchestratorConfig config;
    config.model_server = server->base_url();
    OrchestrationRegistry registry;
    const std::string wide = std::string(79, 'a') + "\xc3\xa9" + std::string(20, 'b');
    const struct {
        std::string request;
        std::string logged;
    } cases[] = {
        {"ten bytes!", "ten bytes!"},
        {std::string(200, 'x'), std::string(80, 'x')},
        {wide, std::string(79, 'a')},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        auto answer = orchestrate_with(c.request, config, registry);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), kOfflineText);
        EXPECT_EQ(log.out_lines(),
                  std::vector<std::string>{"[Orchestrator] Starting orchestration for: " + c.logged});
    }
}

TEST(OrchestrationCommands, StatusOfFinishedAndUnknownRuns) {
    OrchestrationRegistry registry;
    auto server = fake_with_chat(
        {FakeReply::text(
             R"({"subtasks":[{"description":"a","tools":[],"requires_cloud":false}],"synthesis_prompt":"s"})"),
         FakeReply::text("worker"), FakeReply::text("final")});
    OrchestratorConfig config;
    config.model_server = server->base_url();
    CapturedLog log;
    auto answer = orchestrate_with("one thing", config, registry);
    ASSERT_TRUE(answer) << answer.error();
    const std::string task_id = (*answer)["task_id"].get<std::string>();
    EXPECT_EQ((*answer)["final_response"], "final");
    EXPECT_EQ(write_json(*orchestrate_status_in(task_id, registry)), write_json(*answer));
    EXPECT_EQ(write_json(*orchestrate_status_in(task_id, registry)), write_json(*answer));

    std::string other_case = task_id;
    for (auto& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& id : {std::string("never-issued"), std::string(""), other_case})
        EXPECT_EQ(write_json(*orchestrate_status_in(id, registry)),
                  R"({"status":"not_found","task_id":")" + id + "\"}");

    // A single-agent run is never registered.
    auto single_server = fake_with_chat({FakeReply::text("no plan"), FakeReply::text("alone")});
    config.model_server = single_server->base_url();
    auto single = orchestrate_with("one thing", config, registry);
    ASSERT_TRUE(single);
    const std::string single_id = (*single)["task_id"].get<std::string>();
    EXPECT_EQ((*single)["agents_used"], 1);
    EXPECT_EQ((*orchestrate_status_in(single_id, registry))["status"], "not_found");
}

}  // namespace
}  // namespace kivo
