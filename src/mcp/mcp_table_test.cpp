#include "mcp/mcp_table.h"

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "common/json_reader.h"
#include "common/log.h"
#include "mcp/mcp_state.h"
#include "mcp/mcp_test_support.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

const std::string kInitReply = R"({"jsonrpc":"2.0","id":1,"result":{"serverInfo":{"name":"files"}}})";

class McpTable : public ::testing::Test {
  protected:
    McpTable() {
        bind_mcp_commands(bindings_);
        services_.before_quit = [this] { ++earlier_hook_runs_; };
        fill_mcp_services(services_);
        state_ = services_.new_mcp_state();
        states_.manage(state_);
    }

    // Dispatches as the page does and runs the UI loop until the call is answered.
    Answer call(std::string_view name, std::string_view args) {
        Dispatcher dispatcher(bindings_, states_, ui_);
        std::optional<Answer> answer;
        dispatcher.dispatch(name, *parse_json(args), nullptr, [&](Answer a) { answer = std::move(a); });
        while (!answer) ui_.run_for(100ms);
        return *answer;
    }

    CommandBindings bindings_;
    StartupServices services_;
    int earlier_hook_runs_ = 0;
    std::shared_ptr<McpState> state_;
    StateRegistry states_;
    LoopUiExecutor ui_;
};

TEST_F(McpTable, EveryCommandBindsToItsTableEntry) {
    EXPECT_TRUE(bindings_.errors().empty()) << bindings_.errors().front();
    EXPECT_TRUE(services_.new_mcp_state && services_.before_quit);
}

TEST_F(McpTable, CommandsAnswerThroughTheDispatcher) {
    CapturedLog log;
    mcp::test::StandIn stand_in({kInitReply, "---", R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})"});
    Json connect = {
        {"id", "fs"}, {"name", "Files"}, {"command", stand_in.command()}, {"args", stand_in.args()}};
    auto connected = call("mcp_connect", write_json(connect));
    EXPECT_TRUE(connected.ok) << connected.json;
    EXPECT_EQ(connected.json, R"({"id":"fs","name":"Files","status":"connected","tools":[],"error":null})");
    EXPECT_EQ(call("mcp_list_servers", "{}").json,
              R"([{"id":"fs","name":"Files","status":"connected","tools":[],"error":null}])");
    auto refused = call("mcp_call_tool", R"({"serverId":"fs","toolName":"t","arguments":null})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(call("mcp_disconnect", R"({"serverId":"fs"})").json, R"("Disconnected from Files")");

    mcp::test::StandIn direct(
        {kInitReply, "---",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"hi"}]}})"});
    Json call_args = {{"command", direct.command()},
                      {"args", direct.args()},
                      {"env", nullptr},
                      {"toolName", "t"},
                      {"arguments", {{"q", 1}}}};
    auto answered = call("mcp_call_tool_direct", write_json(call_args));
    EXPECT_TRUE(answered.ok);
    EXPECT_EQ(answered.json, R"({"text":"hi"})");
}

TEST_F(McpTable, QuitStopsRegisteredServersAfterTheEarlierHook) {
    CapturedLog log;
    // Stays running after its stdin is closed at registration.
    mcp::test::StandIn stand_in(
        {kInitReply, "---", R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})", "@hang"});
    Json connect = {
        {"id", "fs"}, {"name", "Files"}, {"command", stand_in.command()}, {"args", stand_in.args()}};
    ASSERT_TRUE(call("mcp_connect", write_json(connect)).ok);
    auto pid = stand_in.pid();
    ASSERT_TRUE(pid);
    ASSERT_FALSE(running_group_members(*pid).empty());

    services_.before_quit();
    EXPECT_EQ(earlier_hook_runs_, 1);
    EXPECT_TRUE(mcp::test::group_ends_within(*pid));
}

}  // namespace
}  // namespace kivo
