/*
 * Runs the MCP commands against real child processes and compares answers, log lines and received
 * requests with exact texts. A StandIn scripts the server; its command and args go to
 * connect_within or call_tool_direct_within, and afterwards the server's process group must be
 * gone. The connecting tests own an McpState, whose table decides what listing, disconnecting and
 * calling answer, while direct calls use no table and start a server per call. Replies carry id 1
 * for initialize and id 2 for the request after it.
 */
#include "mcp/mcp_commands.h"

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "common/log.h"
#include "mcp/mcp_test_support.h"
#include "mcp/server_process.h"

namespace kivo::mcp {
namespace {

using namespace std::chrono_literals;
using test::group_ends_within;
using test::StandIn;

// Long enough for a stand-in to start on a loaded machine; only tests of the limit wait for it.
constexpr std::chrono::milliseconds kShortLimit = 2s;

// The client logs serverInfo.name, here files, while the name in its status is the one the caller
// passed to connect.
const std::string kInitReply =
    R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{},"serverInfo":{"name":"files","version":"1"}}})";
const std::string kNotice = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{}})";
const std::string kToolsReply =
    R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"read","description":"Reads","inputSchema":{"type":"object"}}]}})";
const std::string kStatus =
    R"({"id":"fs","name":"Files","status":"connected","tools":[{"name":"read","description":"Reads","inputSchema":{"type":"object"}}],"error":null})";

// A success is written as JSON and an error as bare text, so a string answer keeps its quotes. One
// comparison thus tells a "Not connected" success from an error with the same words.
std::string answer_text(const Result<Json>& r) {
    return r ? write_json(*r) : r.error();
}

// The stand-in's process group has no live process left.
void expect_stopped(const StandIn& stand_in) {
    auto pid = stand_in.pid();
    // ASSERT returns from this helper alone: it guards the dereference below, but the calling test
    // goes on.
    ASSERT_TRUE(pid) << "the stand-in never ran";
    EXPECT_TRUE(group_ends_within(*pid));
}

TEST(McpCommands, ConnectListAndDisconnect) {
    McpState state;
    StandIn stand_in({kInitReply, "---", kToolsReply});
    CapturedLog log;
    auto connected = connect_within(state, "fs", "Files", stand_in.command(), stand_in.args(), std::nullopt,
                                    kExchangeLimit);
    ASSERT_TRUE(connected) << connected.error();
    EXPECT_EQ(write_json(*connected), kStatus);
    EXPECT_EQ(log.out_lines(),
              (std::vector<std::string>{
                  "[Kivo MCP] Connecting to Files (sh " + stand_in.args()[0] + " " + stand_in.args()[1] + ")",
                  R"([Kivo MCP] Files initialized: Some(String("files")))", "[Kivo MCP] Files has 1 tools"}));

    // A second connect under the id starts nothing and answers what is stored.
    auto again =
        connect_within(state, "fs", "Other", "no-such-program-kivo", {}, std::nullopt, kExchangeLimit);
    // The new name and the missing program are both ignored: the id is looked up before a start is
    // tried.
    EXPECT_EQ(answer_text(again), kStatus);
    EXPECT_EQ(log.out_lines().size(), 3u);

    EXPECT_EQ(answer_text(mcp_list_tools(state, "fs")),
              R"([{"name":"read","description":"Reads","inputSchema":{"type":"object"}}])");
    EXPECT_EQ(answer_text(mcp_list_tools(state, "FS")), "Server 'FS' not connected");
    EXPECT_EQ(answer_text(mcp_list_servers(state)), "[" + kStatus + "]");
    // Even a registered server is not used for the call; the answer is an error that names the
    // command to use instead.
    EXPECT_EQ(answer_text(mcp_call_tool(state, "fs", "read", Json::object())),
              "Use mcp_call_tool_direct with the server's command and args for tool execution.");
    EXPECT_EQ(answer_text(mcp_call_tool(state, "web", "read", Json(nullptr))),
              "Server 'web' not connected. Connect it first.");
    // The registered server is never spoken to again: it read the handshake and tools/list only.
    EXPECT_EQ(stand_in.received().size(), 3u);

    EXPECT_EQ(answer_text(mcp_disconnect(state, "fs")), R"("Disconnected from Files")");
    EXPECT_EQ(log.out_lines().back(), "[Kivo MCP] Disconnected: Files");
    expect_stopped(stand_in);
    // The first disconnect removed the entry. A repeat is still a success with its own text, as
    // the kept quotes show.
    EXPECT_EQ(answer_text(mcp_disconnect(state, "fs")), R"("Not connected")");
    EXPECT_EQ(answer_text(mcp_list_servers(state)), "[]");
}

// Each case breaks the handshake at some point; the connect must fail, end the server's group and
// store no entry.
TEST(McpCommands, FailedConnectsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        std::chrono::milliseconds limit;
        std::string expected;
    };
    // The orphan case needs the whole group killed: the child still holds the write end of stdout,
    // so ending the server alone would bring the reader no end of file. The case that hangs after
    // the initialize reply shows that waiting for the tools also counts as initialization in the
    // message.
    const Case cases[] = {
        {"initialize answered with an error",
         {R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"x"}})"},
         kExchangeLimit,
         "No result in initialize response"},
        {"the server exits at once", {"@exit"}, kExchangeLimit, "Server closed connection"},
        {"a log sentence instead of a reply", {"Starting server", "---"}, kExchangeLimit, "Parse error"},
        {"the server hangs",
         {"@hang"},
         kShortLimit,
         "MCP server 'Files' initialization timed out after 2s — the server may be slow to start"},
        {"the server answers initialize, then hangs",
         {kInitReply, "---", "@hang"},
         kShortLimit,
         "MCP server 'Files' initialization timed out after 2s — the server may be slow to start"},
        {"the server leaves a child holding its output",
         {"@orphan"},
         kShortLimit,
         "MCP server 'Files' initialization timed out after 2s — the server may be slow to start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        McpState state;
        StandIn stand_in(c.replies);
        CapturedLog log;
        auto got =
            connect_within(state, "fs", "Files", stand_in.command(), stand_in.args(), std::nullopt, c.limit);
        ASSERT_FALSE(got);
        // Only the start is compared, so the text after "Parse error" may vary with the parser.
        EXPECT_TRUE(got.error().starts_with(c.expected)) << got.error();
        expect_stopped(stand_in);
        EXPECT_EQ(answer_text(mcp_list_servers(state)), "[]");
    }
}

TEST(McpCommands, ConnectStartFailuresAndArguments) {
    McpState state;
    CapturedLog log;
    auto missing =
        connect_within(state, "x", "Missing", "no-such-program-kivo", {"-y"}, std::nullopt, kExchangeLimit);
    EXPECT_EQ(answer_text(missing),
              "Failed to start MCP server 'Missing': No such file or directory. Make sure "
              "'no-such-program-kivo' is "
              "installed.");
    // No arguments: a blank stands before the closing parenthesis.
    auto bare = connect_within(state, "t", "True", "true", {}, std::nullopt, kExchangeLimit);
    EXPECT_FALSE(bare);
    // The arguments are joined by blanks and set after the program and one more blank, so -y gives
    // (no-such-program-kivo -y) and none gives (true ). Neither connect gets as far as the
    // "initialized" line.
    EXPECT_EQ(log.out_lines(),
              (std::vector<std::string>{"[Kivo MCP] Connecting to Missing (no-such-program-kivo -y)",
                                        "[Kivo MCP] Connecting to True (true )"}));
    EXPECT_EQ(answer_text(mcp_list_servers(state)), "[]");
}

TEST(McpCommands, ATableFailedInsideItsLockRefusesEveryCommand) {
    McpState state;
    try {
        // The lock is destroyed while the exception unwinds this block. The count of uncaught
        // exceptions is then 1, above the 0 stored when the lock was taken, so ~Lock sets
        // poisoned_. An exception thrown after the lock was released would mark nothing.
        auto held = state.lock();
        ASSERT_TRUE(held);
        throw std::runtime_error("failed while holding the table");
    } catch (const std::runtime_error&) {
    }
    StandIn stand_in({kInitReply, "---", kToolsReply});
    CapturedLog log;
    // Spelled out instead of using kPoisonedLock, so a change to that constant fails here.
    const std::string poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(answer_text(connect_within(state, "fs", "Files", stand_in.command(), stand_in.args(),
                                         std::nullopt, kExchangeLimit)),
              poisoned);
    EXPECT_EQ(answer_text(mcp_list_tools(state, "fs")), poisoned);
    EXPECT_EQ(answer_text(mcp_disconnect(state, "fs")), poisoned);
    EXPECT_EQ(answer_text(mcp_list_servers(state)), poisoned);
    // The lock is checked before the id: with a working lock this empty table would answer that
    // the server is not connected.
    EXPECT_EQ(answer_text(mcp_call_tool(state, "fs", "t", Json(nullptr))), poisoned);
    // Refused before anything was started.
    EXPECT_TRUE(log.out_lines().empty());
    EXPECT_FALSE(stand_in.pid());
}

// Maps the reply to tools/call to the caller's answer. When content is an array, its text parts
// are joined by newlines; the other results here are handed on whole; without a result the error's
// message is used.
TEST(McpCommands, CallToolDirectAnswers) {
    struct Case {
        const char* what;
        std::string reply;  // to tools/call
        std::string expected;
        bool ok = true;
    };
    const auto reply = [](std::string result) { return R"({"jsonrpc":"2.0","id":2,)" + result + "}"; };
    // Part types match by exact case, and parts that are no objects or lack a text are passed
    // over, so the third case keeps D alone. A result that is present wins even when it is null or
    // stands beside an error, and isError does not turn it into a failure.
    const Case cases[] = {
        {"text, image, text",
         reply(
             R"("result":{"content":[{"type":"text","text":"A"},{"type":"image","data":"x"},{"type":"text","text":"B"}]})"),
         R"({"text":"A\nB"})"},
        {"empty content", reply(R"("result":{"content":[]})"), R"({"text":""})"},
        {"a type in another case, a text part without text, a part that is no object",
         reply(
             R"("result":{"content":[{"type":"Text","text":"A"},{"type":"text"},"C",{"type":"text","text":"D"}]})"),
         R"({"text":"D"})"},
        {"content a text", reply(R"("result":{"content":"A","z":1})"), R"({"content":"A","z":1})"},
        {"null result", reply(R"("result":null)"), "null"},
        {"isError with text",
         reply(R"("result":{"content":[{"type":"text","text":"failed"}],"isError":true})"),
         R"({"text":"failed"})"},
        {"result and error", reply(R"("result":7,"error":{"message":"x"})"), "7"},
        {"error with a message", reply(R"("error":{"code":-32602,"message":"Unknown tool"})"),
         "MCP tool error: Unknown tool", false},
        {"error with a code alone", reply(R"("error":{"code":-32602})"), "MCP tool error: Unknown error",
         false},
        {"error message a number", reply(R"("error":{"message":5})"), "MCP tool error: Unknown error", false},
        {"a reply that is an array", "[1]", "MCP tool error: Unknown error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A notification before each reply is passed over.
        StandIn stand_in({kNotice, kInitReply, "---", kNotice, c.reply});
        auto got =
            call_tool_direct_within(stand_in.command(), stand_in.args(), std::nullopt, "read",
                                    *parse_json(R"({"path":"a","mode":{"z":1,"a":2}})"), kExchangeLimit);
        // Must hold before the next line, which reads either the value or the error according to
        // c.ok.
        ASSERT_EQ(got.ok(), c.ok) << answer_text(got);
        EXPECT_EQ(c.ok ? write_json(*got) : got.error(), c.expected);
        expect_stopped(stand_in);
        auto received = stand_in.received();
        // The call is the third line, after initialize and the notification that follows it; this
        // check guards index 2 below.
        ASSERT_EQ(received.size(), 3u);
        // Keys are sent in byte order at every depth: mode was given as z, a and arrives as a, z.
        EXPECT_EQ(
            received[2],
            R"({"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"mode":{"a":2,"z":1},"path":"a"},"name":"read"}})");
    }
}

TEST(McpCommands, CallToolDirectFailures) {
    // 1,048,576 bytes, far above the 65,536 a Linux pipe holds by default, so writing the call
    // blocks once the server stops reading.
    const std::string big(1 << 20, 'x');
    const std::string timed_out = "MCP tool call timed out after 2s — server may be slow to start";
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        Json arguments;
        std::string expected;
    };
    // In the last case no "---" follows the initialize reply, so the hang belongs to the first
    // block and the call is never read. The limit must then cut off a blocked write, not just a
    // read.
    const Case cases[] = {
        {"the server exits before answering",
         {kInitReply, "---", "@exit"},
         Json::object(),
         "Server closed connection"},
        {"the server hangs", {"@hang"}, Json::object(), timed_out},
        {"the server leaves a child holding its output", {"@orphan"}, Json::object(), timed_out},
        {"the server stops reading before a large call",
         {kInitReply, "@hang"},
         Json({{"data", big}}),
         timed_out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn stand_in(c.replies);
        auto got = call_tool_direct_within(stand_in.command(), stand_in.args(), std::nullopt, "t",
                                           c.arguments, kShortLimit);
        EXPECT_EQ(answer_text(got), c.expected);
        expect_stopped(stand_in);
    }
    EXPECT_EQ(answer_text(call_tool_direct_within("no-such-program-kivo", {}, std::nullopt, "t",
                                                  Json(nullptr), kExchangeLimit)),
              "Spawn error: No such file or directory");
}

TEST(McpCommands, EnvironmentPairsAreSetOnTopOfTheInherited) {
    // Answers the call with the two variables it sees.
    const std::string server =
        R"(read l; printf '{"id":1,"result":{}}\n'; read l; read l; )"
        R"(printf '{"id":2,"result":{"a":"%s","b":"%s"}}\n' "${KIVO_MCP_A-unset}" "${KIVO_MCP_B-unset}")";
    kivo::test::ScopedEnv inherited_a("KIVO_MCP_A", std::nullopt);
    kivo::test::ScopedEnv inherited_b("KIVO_MCP_B", "inherited");
    struct Case {
        const char* what;
        McpEnv env;
        std::string expected;
    };
    // The script's ${KIVO_MCP_A-unset} gives "unset" for a missing variable but an empty text for
    // an empty one. Passing the variable as empty and reading "unset" therefore shows that the
    // pair was dropped, not set to an empty value.
    const Case cases[] = {
        {"no env", std::nullopt, R"({"a":"unset","b":"inherited"})"},
        {"a pair set, another replaced", McpEnv({{"KIVO_MCP_A", "1"}, {"KIVO_MCP_B", "2"}}),
         R"({"a":"1","b":"2"})"},
        {"empty values change nothing", McpEnv({{"KIVO_MCP_A", ""}, {"KIVO_MCP_B", ""}}),
         R"({"a":"unset","b":"inherited"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted result has no content member, so it comes back just as the server printed
        // it.
        auto got = call_tool_direct_within("sh", {"-c", server}, c.env, "t", Json(nullptr), kExchangeLimit);
        EXPECT_EQ(answer_text(got), c.expected);
    }
}

}  // namespace
}  // namespace kivo::mcp
