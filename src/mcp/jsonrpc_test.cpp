/*
 * Tests the line builders, the reader and the debug form. The reading tests run a real `sh` child
 * whose output plays the server, so the bytes cross an actual pipe before McpLineReader sees them.
 * The table-driven ones start a new Printer for each row, while the deadline test puts its own
 * readers on a child that stays silent and on one that has already written everything.
 */
#include "mcp/jsonrpc.h"

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "mcp/server_process.h"

namespace kivo::mcp {
namespace {

// Only for text known to parse, since the result is dereferenced without a check.
Json json(std::string_view text) {
    return *parse_json(text);
}

// A child that writes its script's output to its stdout and exits; stopped on every path.
class Printer {
  public:
    explicit Printer(const std::string& script)
        : child_(start_server("sh", {"-c", script}, std::nullopt).value()), reader_(child_) {}
    ~Printer() { stop_server(child_); }
    McpLineReader& reader() { return reader_; }
    // Lets a test wait for the child's exit, or put a second reader with a deadline on it; reader_
    // has none.
    Child* child() { return &child_; }

  private:
    // Members are built in the order they are declared. reader_ stores the address of child_, so
    // child_ has to come first.
    Child child_;
    McpLineReader reader_;
};

TEST(McpProtocol, LinesAreCompactWithKeysInByteOrder) {
    EXPECT_EQ(make_jsonrpc_request(2, "tools/list", Json::object()),
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"tools/list\",\"params\":{}}\n");
    EXPECT_EQ(make_jsonrpc_notification("notifications/initialized", Json::object()),
              "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\",\"params\":{}}\n");
    // Members in the order they were added come out sorted, at every depth.
    Json params = Json::object();
    params["name"] = "t";
    params["arguments"] = Json::object();
    params["arguments"]["b"] = 1;
    // The line feed inside this text must come out as a backslash and an n; a raw one would split
    // the request over two lines.
    params["arguments"]["a"] = "line\nbreak";
    EXPECT_EQ(make_jsonrpc_request(7, "tools/call", params),
              "{\"id\":7,\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"arguments\":{\"a\":"
              "\"line\\nbreak\",\"b\":1},\"name\":\"t\"}}\n");
}

TEST(McpProtocol, ReadsOneLineAsOneValue) {
    const std::string long_text(20000, 'x');
    struct Case {
        const char* what;
        std::string script;
        std::optional<std::string> value;  // the parsed value, compact
        std::string error;                 // else the whole error text, or its start and end
        // Filled where the parser's own words stand in the middle of the error. Then only the
        // start, the end and the presence of " at line " are checked, so the parser's exact
        // wording is left open.
        std::string error_end = "";
    };
    // In the raw strings \n reaches the shell as two characters and printf makes the line feed;
    // the plain strings double the backslash to the same effect. Octal 377 is the byte 0xFF, which
    // cannot occur in UTF-8. The row over the cap sends 16777300 bytes, 84 more than the cap,
    // without a line feed.
    const Case cases[] = {
        {"an object", R"(printf '{"id":1,"result":{}}\n')", R"({"id":1,"result":{}})", ""},
        {"a bare number", "printf '42\\n'", "42", ""},
        {"carriage return before the line feed", R"(printf '{"a":1}\r\n')", R"({"a":1})", ""},
        {"last line without a line feed", R"(printf '{"a":2}')", R"({"a":2})", ""},
        {"a line longer than any read buffer", "printf '\"%s\"\\n' " + long_text, "\"" + long_text + "\"",
         ""},
        {"a notification is returned all the same", R"(printf '{"jsonrpc":"2.0","method":"n"}\n')",
         R"({"jsonrpc":"2.0","method":"n"})", ""},
        {"the server has exited", "exit 0", std::nullopt, "Server closed connection"},
        {"only a line feed", "printf '\\n'", std::nullopt, "Parse error: ", " (line: )"},
        {"a log sentence", "printf '  Server starting...\\n'", std::nullopt,
         "Parse error: ", " (line: Server starting...)"},
        {"invalid UTF-8", "printf '\"\\377\"\\n'", std::nullopt,
         "Read error: stream did not contain valid UTF-8"},
        {"a line over the cap", "head -c 16777300 /dev/zero | tr '\\0' a", std::nullopt,
         "Read error: line longer than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Printer printer(c.script);
        auto got = read_jsonrpc_response(printer.reader());
        if (c.value) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(write_json(*got), *c.value);
        } else if (c.error_end.empty()) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_FALSE(got);
            EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
            EXPECT_TRUE(got.error().ends_with(c.error_end)) << got.error();
            EXPECT_NE(got.error().find(" at line "), std::string::npos) << got.error();
        }
    }
}

TEST(McpProtocol, BytesBeyondALineWaitForTheNextRead) {
    // All three lines may arrive in one read, so what follows the first line feed must be kept for
    // later calls. The 3 has no line feed and is ended by the child's exit.
    Printer printer(R"(printf '1\n2\n3')");
    for (int expected : {1, 2, 3}) {
        auto got = read_jsonrpc_response(printer.reader());
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, expected);
    }
    auto end = read_jsonrpc_response(printer.reader());
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), "Server closed connection");
}

TEST(McpProtocol, AReplyIsFoundPastOtherMessages) {
    struct Case {
        const char* what;
        // Placed between single quotes as printf's format, so a row must not contain a single
        // quote or a percent sign.
        std::string lines;
        std::string expected;  // compact value, or the error text
        bool ok = true;
    };
    // The awaited id is 2. In the first row the ping is skipped for its method before its id 9 is
    // looked at, and the old reply is skipped for its id 1. Expected values have their keys in
    // byte order although the lines do not. In the row with "not json" the notification is skipped
    // first, then the bad line ends the wait.
    const Case cases[] = {
        {"notifications, a request of the server's and an old reply are skipped",
         R"({"jsonrpc":"2.0","method":"notifications/message","params":{}}\n)"
         R"({"jsonrpc":"2.0","id":9,"method":"ping"}\n)"
         R"({"jsonrpc":"2.0","id":1,"result":{}}\n)"
         R"({"jsonrpc":"2.0","id":2,"result":{"ok":true}}\n)",
         R"({"id":2,"jsonrpc":"2.0","result":{"ok":true}})"},
        {"an error reply without an id is the answer",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700}}\n)",
         R"({"error":{"code":-32700},"id":null,"jsonrpc":"2.0"})"},
        {"a value that is no object is the answer", R"([1,2]\n)", "[1,2]"},
        {"a line that is no JSON still fails", R"({"jsonrpc":"2.0","method":"n"}\nnot json\n)", "", false},
        {"the end of the stream while waiting", R"({"jsonrpc":"2.0","method":"n"}\n)",
         "Server closed connection", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Printer printer("printf '" + c.lines + "'");
        auto got = read_reply_to(printer.reader(), 2);
        ASSERT_EQ(got.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(write_json(*got), c.expected);
        } else if (!c.expected.empty()) {
            EXPECT_EQ(got.error(), c.expected);
        } else {
            // No full text is given for this row; only the parts around the parser's own message
            // are fixed.
            EXPECT_TRUE(got.error().starts_with("Parse error: ")) << got.error();
            EXPECT_TRUE(got.error().ends_with(" (line: not json)")) << got.error();
        }
    }
}

TEST(McpProtocol, AReadEndsAtItsDeadline) {
    // exec replaces the shell with sleep, so no second process stands between the test and the one
    // it stops. The child stays alive and writes nothing, which leaves the deadline as the only
    // thing that can end the read.
    auto child = start_server("sh", {"-c", "exec sleep 600"}, std::nullopt);
    ASSERT_TRUE(child) << child.error();
    McpLineReader reader(*child, Clock::now() + std::chrono::milliseconds(50));
    auto got = read_jsonrpc_response(reader);
    EXPECT_FALSE(got);
    EXPECT_TRUE(reader.timed_out());
    stop_server(*child);

    // A server that floods notifications while the reply is awaited: past the deadline nothing
    // more is read, so the wait ends there however much is ready. The whole flood (and the reply
    // after it) waits in a pipe made large enough before the wait begins.
    Printer flood(
        "exec perl -e 'fcntl(STDOUT, 1031, 1048576) or die; "
        "print qq({\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\\n) x 16384; "
        "print qq({\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\\n)'");
    // An exit proves that the whole output fitted, because nobody is reading yet and a full pipe
    // would block the writer. 16384 lines of 51 bytes and a reply of 37 make 835621 bytes, below
    // the 1048576 asked for. A failed fcntl makes the script die, which the success check catches.
    auto written = flood.child()->wait();
    ASSERT_TRUE(written && written->success());
    // The deadline has passed before the first read, so the result does not depend on how fast the
    // machine is.
    McpLineReader flooded(*flood.child(), Clock::now() - std::chrono::milliseconds(1));
    auto reply = read_reply_to(flooded, 2);
    // The text after << is evaluated only when the check fails, which is when there is a reply to
    // print.
    EXPECT_FALSE(reply) << write_json(*reply);
    EXPECT_TRUE(flooded.timed_out());
}

TEST(McpProtocol, DebugFormOfValues) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // In the second row the JSON escape \n is parsed into a real line feed, which the debug form
    // writes as a backslash and an n again. The last row gives b before a and expects a first.
    const Case cases[] = {
        {R"("files")", R"(String("files"))"},
        {R"("a\"b\\c\nd")", R"(String("a\"b\\c\nd"))"},
        {"5", "Number(5)"},
        {"-5", "Number(-5)"},
        {"1.5", "Number(1.5)"},
        {"true", "Bool(true)"},
        {"null", "Null"},
        {R"([1,"x"])", R"(Array [Number(1), String("x")])"},
        {R"({"b":null,"a":[]})", R"(Object {"a": Array [], "b": Null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_debug_form(json(c.json)), c.expected) << c.json;
}

}  // namespace
}  // namespace kivo::mcp
