/*
 * Drives the MCP commands by name: JSON arguments go through a Dispatcher, and the answer comes
 * back as JSON text with an ok flag. The fixture builds its own command table and McpState and
 * turns the UI loop until an answer arrives. The quit test also calls connect_within on the same
 * state from a second thread, so that a handshake is under way when the process groups are
 * stopped.
 */
#include "mcp/mcp_table.h"

#include <thread>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "common/json_reader.h"
#include "common/log.h"
#include "mcp/mcp_commands.h"
#include "mcp/mcp_state.h"
#include "mcp/mcp_test_support.h"
#include "support/wait.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

const std::string kInitReply = R"({"jsonrpc":"2.0","id":1,"result":{"serverInfo":{"name":"files"}}})";

class McpTable : public ::testing::Test {
  protected:
    // The order matters: new_mcp_state is empty until fill_mcp_services has set it, and the state
    // has to be in states_ before a command is dispatched. Keeping state_ as well lets a test
    // reach the same table directly.
    McpTable() {
        bind_mcp_commands(bindings_);
        fill_mcp_services(services_);
        state_ = services_.new_mcp_state();
        states_.manage(state_);
    }

    // Dispatches as the page does and runs the UI loop until the call is answered.
    Answer call(std::string_view name, std::string_view args) {
        Dispatcher dispatcher(bindings_, states_, ui_);
        std::optional<Answer> answer;
        // The callback writes to answer by reference, so this frame must stay alive until the loop
        // below has seen the value.
        dispatcher.dispatch(name, *parse_json(args), nullptr, [&](Answer a) { answer = std::move(a); });
        while (!answer) ui_.run_for(100ms);
        return *answer;
    }

    CommandBindings bindings_;
    StartupServices services_;
    std::shared_ptr<McpState> state_;
    StateRegistry states_;
    LoopUiExecutor ui_;
};

TEST_F(McpTable, EveryCommandBindsToItsTableEntry) {
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(bindings_.errors().empty()) << bindings_.errors().front();
    EXPECT_TRUE(services_.new_mcp_state);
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

// The program's end stops every server it started, registered or still in its handshake, and
// starts none after.
TEST_F(McpTable, QuitStopsRegisteredAndConnectingServersAndStartsNoOther) {
    CapturedLog log;
    // Its destructor runs at every return from the test, a failed ASSERT included, so that later
    // tests can start servers again.
    struct Reopen {
        ~Reopen() { reopen_process_groups(); }
    } reopen;
    // Stays running after its stdin is closed at registration.
    mcp::test::StandIn registered(
        {kInitReply, "---", R"({"jsonrpc":"2.0","id":2,"result":{"tools":[]}})", "@hang"});
    Json connect = {
        {"id", "fs"}, {"name", "Files"}, {"command", registered.command()}, {"args", registered.args()}};
    ASSERT_TRUE(call("mcp_connect", write_json(connect)).ok);
    // Never answers `initialize`.
    mcp::test::StandIn connecting({"@hang"});
    std::optional<Result<Json>> late;
    std::thread connector([&] {
        late = mcp::connect_within(*state_, "slow", "Slow", connecting.command(), connecting.args(),
                                   std::nullopt, test::kEventWait);
    });
    // A received line proves that the handshake has begun. The time bound keeps a start that fails
    // from looping here forever.
    for (const auto until = Clock::now() + test::kEventWait; connecting.received().empty();) {
        if (Clock::now() > until) break;
        std::this_thread::sleep_for(10ms);
    }
    const auto registered_pid = registered.pid();
    const auto connecting_pid = connecting.pid();
    ASSERT_TRUE(registered_pid && connecting_pid);
    // The group must be alive before the stop; otherwise finding it ended afterwards would prove
    // nothing.
    ASSERT_FALSE(running_group_members(*connecting_pid).empty());

    (void)stop_process_groups();
    // The connector thread writes late, so it is joined before late is read; no lock is needed
    // then.
    connector.join();
    EXPECT_TRUE(mcp::test::group_ends_within(*registered_pid));
    EXPECT_TRUE(mcp::test::group_ends_within(*connecting_pid));
    ASSERT_TRUE(late);
    EXPECT_FALSE(*late) << "a server stopped in its handshake was registered";

    // A new id is needed: a connect under fs would answer with the stored entry and never try to
    // start a server.
    connect["id"] = "again";
    auto refused = call("mcp_connect", write_json(connect));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json,
              R"("Failed to start MCP server 'Files': Kivo is quitting. Make sure 'sh' is installed.")");
}

}  // namespace
}  // namespace kivo
