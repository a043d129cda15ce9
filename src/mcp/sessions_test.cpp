#include "mcp/sessions.h"

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "common/log.h"
#include "mcp/mcp_test_support.h"
#include "mcp/server_process.h"

namespace kivo::mcp {
namespace {

using test::StandIn;

// Sent lines are compared as whole text with keys in byte order. A change to the protocol
// revision, the client's name or version, or the key order has to be made here too.
const std::string kInitLine =
    R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"Kivo","version":"1.0.0"},"protocolVersion":"2025-06-18"}})";
const std::string kInitializedLine = R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})";
const std::string kListLine = R"({"id":2,"jsonrpc":"2.0","method":"tools/list","params":{}})";

const std::string kInitReply =
    R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{},"serverInfo":{"name":"files","version":"1"}}})";
// It carries no id, so it answers no request; the cases that put it before a reply show that the
// session reads past it.
const std::string kNotice =
    R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info","data":"hi"}})";

// A started stand-in, stopped on every path.
class Running {
  public:
    explicit Running(const StandIn& stand_in)
        : child_(start_server(stand_in.command(), stand_in.args(), std::nullopt).value()) {}
    ~Running() { stop_server(child_); }
    Child& child() { return child_; }

  private:
    Child child_;
};

// Each case gets its own process and log capture, so nothing carries over from one to the next.
// The cases separate failures that end the session (no result, a closed connection) from odd tool
// lists, which still succeed with "[]".
TEST(McpSession, ListSessionOutcomes) {
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        std::string expected;  // the tools as JSON, or the error text
        bool ok;
        std::optional<std::string> log;  // the initialized line, when one is written
        std::vector<std::string> received;
    };
    // Expected tools are written with every field present: a tool sent with only a name comes out
    // with "description" and "inputSchema" as null.
    const Case cases[] = {
        {"two tools",
         {kInitReply, "---",
          R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"read","inputSchema":{"type":"object"}},{"name":"write","description":"Writes"}]}})"},
         R"([{"name":"read","description":null,"inputSchema":{"type":"object"}},{"name":"write","description":"Writes","inputSchema":null}])",
         true,
         R"([Kivo MCP] Files initialized: Some(String("files")))",
         {kInitLine, kInitializedLine, kListLine}},
        {"a notification before each reply",
         {kNotice, kInitReply, "---", kNotice,
          R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"read"}]}})"},
         R"([{"name":"read","description":null,"inputSchema":null}])",
         true,
         R"([Kivo MCP] Files initialized: Some(String("files")))",
         {kInitLine, kInitializedLine, kListLine}},
        {"initialize answered with an error",
         {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"bad"}})"},
         "No result in initialize response",
         false,
         std::nullopt,
         {kInitLine}},
        {"null result, then null tools result",
         {R"({"jsonrpc":"2.0","id":1,"result":null})", "---", R"({"jsonrpc":"2.0","id":2,"result":null})"},
         "[]",
         true,
         "[Kivo MCP] Files initialized: None",
         {kInitLine, kInitializedLine, kListLine}},
        {"no server name, a server name that is a number",
         {R"({"jsonrpc":"2.0","id":1,"result":{"serverInfo":{"name":7}}})", "---",
          R"({"jsonrpc":"2.0","id":2,"result":{}})"},
         "[]",
         true,
         "[Kivo MCP] Files initialized: Some(Number(7))",
         {kInitLine, kInitializedLine, kListLine}},
        {"one of three tools without a name",
         {kInitReply, "---",
          R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"a"},{"description":"b"},{"name":"c"}]}})"},
         "[]",
         true,
         R"([Kivo MCP] Files initialized: Some(String("files")))",
         {kInitLine, kInitializedLine, kListLine}},
        {"tools an object",
         {kInitReply, "---", R"({"jsonrpc":"2.0","id":2,"result":{"tools":{"name":"a"}}})"},
         "[]",
         true,
         R"([Kivo MCP] Files initialized: Some(String("files")))",
         {kInitLine, kInitializedLine, kListLine}},
        {"the server exits after initialize",
         {kInitReply, "---", "@exit"},
         "Server closed connection",
         false,
         R"([Kivo MCP] Files initialized: Some(String("files")))",
         {kInitLine, kInitializedLine, kListLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn stand_in(c.replies);
        // Captured outside the inner scope, so the lines can still be read after the server has
        // been stopped.
        CapturedLog log;
        {
            Running server(stand_in);
            // Declared after the server it reads from, so it is destroyed first.
            McpLineReader reader(server.child());
            auto got = mcp_list_tools_session("Files", server.child(), reader);
            // This must end the test on a mismatch, because the next check picks the tools or the
            // error by `c.ok` and would otherwise read the side that `got` does not hold.
            ASSERT_EQ(got.ok(), c.ok);
            EXPECT_EQ(c.ok ? write_json(tools_json(*got)) : got.error(), c.expected);
            // The stand-in has read everything once its stdin is closed and it is reaped.
            server.child().close_stdin();
            (void)server.child().wait();
        }
        // The order and number of lines count too. When initialize is answered with an error,
        // kInitLine alone is expected, which proves that neither the notification nor tools/list
        // was sent.
        EXPECT_EQ(stand_in.received(), c.received);
        // The whole log is compared, so a case without a `log` text fails if a line is written at
        // all.
        EXPECT_EQ(log.out_lines(), c.log ? std::vector<std::string>{*c.log} : std::vector<std::string>{});
    }
}

// Both replies are JSON-RPC errors and the session still succeeds: the first is read and passed
// over, the second is returned as the answer. In the list session the same first reply would end
// the exchange with "No result in initialize response".
TEST(McpSession, CallSessionSendsTheCallWhateverInitializeAnswered) {
    StandIn stand_in({R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"no"}})", "---", kNotice,
                      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Unknown tool"}})"});
    CapturedLog log;
    {
        Running server(stand_in);
        McpLineReader reader(server.child());
        // Null arguments must reach the server as null, not as an empty object or a missing key;
        // the last received line below checks it.
        auto got = mcp_call_tool_session("search", Json(nullptr), server.child(), reader);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(write_json(*got),
                  R"({"error":{"code":-32602,"message":"Unknown tool"},"id":2,"jsonrpc":"2.0"})");
        // The session closed the server's stdin, so the stand-in ends by itself.
        auto status = server.child().wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, 0);
    }
    EXPECT_EQ(
        stand_in.received(),
        (std::vector<std::string>{
            kInitLine, kInitializedLine,
            R"({"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":null,"name":"search"}})"}));
    // Unlike the list session, the call session writes no line about the initialized server.
    EXPECT_TRUE(log.out_lines().empty());
}

// Writing to a pipe that has no reader fails with EPIPE, whose text is "Broken pipe". Both
// sessions meet it on the initialize line, but only the list session puts "Write error: " in
// front. The test also needs SIGPIPE not to end the process.
TEST(McpSession, AServerGoneBeforeTheFirstLine) {
    for (bool list : {true, false}) {
        SCOPED_TRACE(list ? "list session" : "call session");
        // Started anew for each session, as the child is gone once it has been waited for.
        auto started = start_server("sh", {"-c", "exit 0"}, std::nullopt);
        ASSERT_TRUE(started) << started.error();
        Child server = std::move(*started);
        // Reaped: nothing holds the read end of its stdin any more.
        ASSERT_TRUE(server.wait());
        McpLineReader reader(server);
        if (list) {
            auto got = mcp_list_tools_session("Files", server, reader);
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), "Write error: Broken pipe");
        } else {
            auto got = mcp_call_tool_session("t", Json::object(), server, reader);
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), "Broken pipe");
        }
    }
}

}  // namespace
}  // namespace kivo::mcp
