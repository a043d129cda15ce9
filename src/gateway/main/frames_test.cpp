/*
 * Runs text frames through plan_frame and checks the replies, the actions called and the token
 * flag. run_frame does on one thread what a plan asks for, sending the immediate replies and then
 * running the work against actions that record their calls. A second group of checks feeds the
 * same texts to both command frame readers and compares the results. The heap test relies on the
 * replaced operator new and operator delete at the end, which count into a HeapCount while the
 * thread's counting pointer is set.
 */
#include "gateway/main/frames.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

namespace kivo::gateway {
namespace {

// The "wrong token" case below has the same length and differs in the last character alone, so a
// comparison that stops early or looks at length only would fail it.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// Arrays inside one another and nothing else: nested(2) is [[]]. The frame's own object is a level
// too, so nested(126) as args makes 127 levels, the most a frame may have, and nested(127) makes
// 128.
std::string nested(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// Runs one frame through the handler with recording actions; answers the frames sent, the calls
// made and whether the frame showed the token.
struct FrameRun {
    // In sending order: the plan's immediate replies, then whatever its work sends.
    std::vector<std::string> sent;
    // One entry for each action called, "command <name> <args>" or "relay <args>", with the args
    // as dumped JSON. An empty command name therefore leaves two spaces, as in "command  null".
    std::vector<std::string> calls;
    bool token_matched = false;
};

// The actions hand back answer and pieces unchanged, so a test passes err(...) in either place to
// reach the failure branch of a command or of the relay.
FrameRun run_frame(const std::string& text, Result<Json> answer = Json("ok"),
                   Result<std::vector<std::string>> pieces = std::vector<std::string>{"a", "b"}) {
    // The recording lambdas hold this object by reference and the plan's work keeps copies of
    // them, so the work has to run before this function returns.
    FrameRun run;
    FrameActions actions{[&](std::string_view name, const Json& args) -> Result<Json> {
                             // The dump lists an object's keys in sorted order, whatever their
                             // order in the frame: args sent as command, b, a are recorded as a,
                             // b, command.
                             run.calls.push_back("command " + std::string(name) + " " + args.dump());
                             return answer;
                         },
                         [&](const Json& args) -> Result<std::vector<std::string>> {
                             run.calls.push_back("relay " + args.dump());
                             return pieces;
                         }};
    // The whole handling on this thread: the replies, then the work.
    FramePlan plan = plan_frame(text, kToken, actions);
    run.token_matched = plan.token_matched;
    SendFrame send = [&](const std::string& frame) { run.sent.push_back(frame); };
    for (const auto& reply : plan.replies) send(reply);
    // Dropped frames, refused frames and heartbeats have no work, and calling an empty
    // std::function would throw.
    if (plan.work) plan.work(send);
    return run;
}

// Takes the members without their braces and puts the token last. There must be at least one
// member, or the object would begin with a comma and be unreadable.
std::string with_token(const std::string& members) {
    return "{" + members + R"(,"token":")" + kToken + "\"}";
}

TEST(GatewayFrames, DroppedRefusedAndAnswered) {
    // The reply echoes the requestId, so each case expecting this text has to use r1.
    const std::string refused =
        R"({"type":"result","requestId":"r1","success":false,"output":"Unauthorized: missing or invalid access token"})";
    struct Case {
        // Printed when an expectation fails, since all the cases share one loop.
        const char* name;
        std::string text;
        // Empty when the frame is dropped without any reply.
        std::vector<std::string> sent;
        // Empty unless an action was reached, which takes a matching token and a type other than
        // heartbeat.
        std::vector<std::string> calls;
    };
    // The type is checked before the token, so an unknown type without a token is dropped, not
    // refused. The array form has no place for a token and can at best be refused. A key given
    // twice makes the frame unreadable only among the frame's own members: twice inside args, it
    // still gets the refusal.
    const std::vector<Case> cases = {
        {"not JSON", "hello", {}, {}},
        {"array of three", R"(["command","r1","shell"])", {}, {}},
        {"array of five", R"(["command","r1","shell",null,"x"])", {}, {}},
        {"trailing text", with_token(R"("type":"heartbeat","requestId":"r1")") + " x", {}, {}},
        {"trailing white space",
         with_token(R"("type":"heartbeat","requestId":"r1")") + " \r\n\t",
         {R"({"type":"heartbeat"})"},
         {}},
        {"heartbeat without requestId", with_token(R"("type":"heartbeat")"), {}, {}},
        {"heartbeat", with_token(R"("type":"heartbeat","requestId":"r1")"), {R"({"type":"heartbeat"})"}, {}},
        {"requestId a number", with_token(R"("type":"command","requestId":1)"), {}, {}},
        {"duplicate key", with_token(R"("type":"command","requestId":"r1","requestId":"r2")"), {}, {}},
        {"token a number", R"({"type":"command","requestId":"r1","token":5})", {}, {}},
        {"token an object", R"({"type":"command","requestId":"r1","token":{}})", {}, {}},
        {"unknown type", with_token(R"("type":"chunk","requestId":"r1")"), {}, {}},
        {"unknown type, no token", R"({"type":"other","requestId":"r1"})", {}, {}},
        {"array form has no token", R"(["command","r1","shell",{"command":"ls"}])", {refused}, {}},
        {"no token", R"({"type":"command","requestId":"r1","command":"shell"})", {refused}, {}},
        {"null token",
         R"({"type":"command","requestId":"r1","command":"shell","token":null})",
         {refused},
         {}},
        {"wrong token",
         R"({"type":"command","requestId":"r1","command":"shell","token":"0123456789abcdef0123456789abcdee"})",
         {refused},
         {}},
        {"command",
         with_token(
             R"("type":"command","requestId":"r1","command":"shell","args":{"command":"ls","b":2,"a":1})"),
         {R"({"type":"result","requestId":"r1","success":true,"output":"ok"})"},
         {R"(command shell {"a":1,"b":2,"command":"ls"})"}},
        {"stream_start runs a command",
         with_token(R"("type":"stream_start","requestId":"r1","command":"shell")"),
         {R"({"type":"result","requestId":"r1","success":true,"output":"ok"})"},
         {"command shell null"}},
        {"command absent",
         with_token(R"("type":"command","requestId":"r1","command":null)"),
         {R"({"type":"result","requestId":"r1","success":true,"output":"ok"})"},
         {"command  null"}},
        {"stream_chat",
         with_token(R"("type":"command","requestId":"r1","command":"stream_chat","args":{"model":"m"})"),
         {R"({"type":"chunk","requestId":"r1","data":"a"})",
          R"({"type":"chunk","requestId":"r1","data":"b"})", R"({"requestId":"r1","type":"stream_end"})"},
         {R"(relay {"model":"m"})"}},
        {"nesting 127",
         with_token(R"("type":"command","requestId":"r1","command":"x","args":)" + nested(126)),
         {R"({"type":"result","requestId":"r1","success":true,"output":"ok"})"},
         {"command x " + nested(126)}},
        {"nesting 128",
         with_token(R"("type":"command","requestId":"r1","command":"x","args":)" + nested(127)),
         {},
         {}},
        {"requestId echoed exactly",
         with_token(R"("type":"heartbeat","requestId":"\u00e9\"\n")"),
         {R"({"type":"heartbeat"})"},
         {}},
        // Without the token the args are checked, not built: by the same rules.
        {"nesting 127, no token",
         R"({"type":"command","requestId":"r1","command":"x","args":)" + nested(126) + "}",
         {refused},
         {}},
        {"nesting 128, no token",
         R"({"type":"command","requestId":"r1","args":)" + nested(127) + "}",
         {},
         {}},
        {"args twice, no token", R"({"type":"command","requestId":"r1","args":1,"args":2})", {}, {}},
        {"trailing comma in args, no token", R"({"type":"command","requestId":"r1","args":[1,]})", {}, {}},
        {"number out of range in args, no token",
         R"({"type":"command","requestId":"r1","args":1e400})",
         {},
         {}},
        {"lone surrogate in args, no token",
         R"({"type":"command","requestId":"r1","args":"\udc00"})",
         {},
         {}},
        {"invalid UTF-8 in args, no token",
         R"({"type":"command","requestId":"r1","args":[")" + std::string("\xff") + R"("]})",
         {},
         {}},
        {"array of four, bad args", R"(["command","r1","shell",[1,]])", {}, {}},
        {"args with duplicate keys, no token",
         R"({"type":"command","requestId":"r1","args":{"a":1,"a":2}})",
         {refused},
         {}},
    };
    for (const auto& c : cases) {
        FrameRun run = run_frame(c.text);
        EXPECT_EQ(run.sent, c.sent) << c.name;
        EXPECT_EQ(run.calls, c.calls) << c.name;
        // Exactly the frames acted on show the token: not those dropped, nor those refused.
        EXPECT_EQ(run.token_matched, !c.sent.empty() && c.sent.front() != refused) << c.name;
    }
}

// Heap bytes in use on this thread while counting, and the most there were.
struct HeapCount {
    long long now = 0;  // blocks from before the count may be freed during it
    // Starts at zero and only rises, so freeing blocks from before the count cannot lower it.
    long long peak = 0;
};
// Null means nothing is counted. Each thread has its own pointer, so allocations on other threads
// stay out of the figure.
thread_local HeapCount* counting = nullptr;

// The most heap a frame's planning held at once.
long long peak_heap_planning(const std::string& text) {
    // Built before counting starts. The plan's work is never run here, so neither action is
    // called.
    FrameActions none{
        [](std::string_view, const Json&) -> Result<Json> { return Json(); },
        [](const Json&) -> Result<std::vector<std::string>> { return std::vector<std::string>{}; }};
    HeapCount count;
    counting = &count;
    FramePlan plan = plan_frame(text, kToken, none);
    // Cleared before the plan is destroyed and before count goes out of scope, as operator delete
    // would otherwise still write to it.
    counting = nullptr;
    return count.peak;
}

// Before its token is checked a frame costs one pass that builds none of its args: refused, one
// whose args hold 100,000 objects holds a small part of its own size on the heap; with the token,
// the same args are built, many times its size.
TEST(GatewayFrames, ArgsAreBuiltOnlyOnceTheTokenMatches) {
    // Comes to 300,001 bytes: 3 for the opening "[{}", 99,999 times 3 for the rest, and 1 for the
    // closing bracket.
    std::string args = "[{}";
    for (int i = 1; i < 100000; ++i) args += ",{}";
    args += "]";
    const std::string members = R"("type":"command","requestId":"r1","command":"x","args":)" + args;
    // Three ways to be refused: no token, a wrong one, and the array form. Args that are not a
    // string also keep all three off the short way, so it is the checking reader that gets
    // measured.
    for (const std::string& refused : {"{" + members + "}", "{" + members + R"(,"token":"wrong"})",
                                       R"(["command","r1","x",)" + args + "]"}) {
        // The bound is 16,384 bytes, about a twentieth of the frame. Only the start of the text
        // goes into a failure message.
        EXPECT_LT(peak_heap_planning(refused), 16 * 1024) << refused.substr(0, 60);
    }
    // At least 1,200,004 bytes. This also proves that the counter works: if it stayed at zero, the
    // upper bounds above would pass for nothing.
    EXPECT_GT(peak_heap_planning(with_token(members)), 4 * static_cast<long long>(args.size()));
}

bool same_frame(const std::optional<CommandFrame>& a, const std::optional<CommandFrame>& b) {
    // Two unreadable results agree, and one unreadable against one read does not. Past this line
    // both hold a frame and can be dereferenced.
    if (!a || !b) return a.has_value() == b.has_value();
    return a->type == b->type && a->request_id == b->request_id && a->command == b->command &&
           a->args == b->args && a->args.is_string() == b->args.is_string() && a->token == b->token;
}

// Flat frames of plain strings are read the short way: it must read each text as the full JSON
// reader does, and leave every text it cannot read alike to that reader.
TEST(GatewayFrames, ShortWayAgreesWithFullReader) {
    // Without commas around it, so the token can stand at any place among the members.
    const std::string t = R"("token":")" + kToken + "\"";
    // The first text must be readable and the last must not, as the checks after the loop use
    // them. The texts with keys a to f and a to e stand on either side of the short way's limit:
    // with type, requestId and token they have nine members, which goes to the full reader, and
    // eight, which does not. Byte 0x7f still counts as plain, while 0x01, 0x80 and 0xff do not.
    const std::vector<std::string> texts = {
        R"({"type":"heartbeat","requestId":"b",)" + t + "}",
        R"({ "type" : "heartbeat" ,	"requestId":"b" ,)" + t + " }\r\n",
        R"({"requestId":"b","type":"command","command":"wifi_status","args":"x","extra":"y",)" + t + "}",
        R"({"type":"heartbeat","requestId":"",)" + t + R"(,"":"")" + "}",
        R"({"type":"heartbeat","requestId":"b","token":""})",
        R"({"type":"heartbeat","requestId":"b","x":"1","x":"2",)" + t + "}",
        R"({"type":"heartbeat","requestId":"b","type":"command",)" + t + "}",
        R"({"type":"heartbeat","requestId":"b","token":"a","token":"b"})",
        R"({"type":"heartbeat","requestId":"b",)" + t + R"(,"a":"","b":"","c":"","d":"","e":"","f":""})",
        R"({"type":"heartbeat","requestId":"b",)" + t + R"(,"a":"","b":"","c":"","d":"","e":""})",
        R"({"type":"heartbeat",)" + t + "}",
        R"({"requestId":"b",)" + t + "}",
        R"({"type":"heart\u0062eat","requestId":"b",)" + t + "}",
        R"({"type":"heartbeat","requestId":"\"",)" + t + "}",
        R"({"type":"heartbeat","requestId":"é",)" + t + "}",
        R"({"type":"heartbeat","requestId":")" + std::string("\x7f") + R"(",)" + t + "}",
        R"({"type":"heartbeat","requestId":")" + std::string("\x01") + R"(",)" + t + "}",
        R"({"type":"heartbeat","requestId":")" + std::string("\xff") + R"(",)" + t + "}",
        R"({"type":"heartbeat","requestId":")" + std::string("\x80") + R"(",)" + t + "}",
        R"({"type":"heartbeat","requestId":"b","command":null,)" + t + "}",
        R"({"type":"heartbeat","requestId":"b","token":5})",
        R"({"type":"heartbeat","requestId":"b","args":{}})",
        R"({"type":"heartbeat","requestId":"b",)" + t + "} x",
        R"({"type":"heartbeat","requestId":"b",)" + t + "}}",
        R"({"type":"heartbeat","requestId":"b",)" + t + ",}",
        R"({"type":"heartbeat","requestId":"b")",
        R"({"type":"heartbeat","requestId":"b)",
        R"({"type":"heartbeat" "requestId":"b"})",
        R"({"type""heartbeat","requestId":"b"})",
        R"({type:"heartbeat","requestId":"b"})",
        R"( {"type":"heartbeat","requestId":"b",)" + t + "}",
        "{}",
        "{",
        "",
    };
    for (const auto& text : texts) {
        // Where the short way declines, parse_command_frame calls the full reader itself and the
        // two sides agree by construction. The comparison tells something only for texts the short
        // way accepts.
        EXPECT_TRUE(same_frame(parse_command_frame(text), parse_command_frame_in_full(text))) << text;
    }
    // The cases above reach both outcomes of the full reader.
    EXPECT_TRUE(parse_command_frame_in_full(texts.front()));
    EXPECT_FALSE(parse_command_frame_in_full(texts.back()));
}

TEST(GatewayFrames, FailuresAndEscapedRequestIds) {
    // Holds an accented letter, a quote, a backslash, a newline and U+0001, all escaped. The reply
    // must carry the letter as its two UTF-8 bytes C3 A9 and escape the other four again.
    const std::string id = R"("r\u00e9\"\\\n\u0001")";
    FrameRun failed = run_frame(with_token(R"("type":"command","requestId":)" + id + R"(,"command":"x")"),
                                err("Unknown command: x"));
    EXPECT_EQ(failed.sent,
              std::vector<std::string>{"{\"type\":\"result\",\"requestId\":\"r\xC3\xA9\\\"\\\\\\n\\u0001\","
                                       "\"success\":false,\"output\":\"Unknown command: x\"}"});

    // A relay that fails sends a single failed result, with neither chunks nor an end frame.
    FrameRun relay_failed =
        run_frame(with_token(R"("type":"command","requestId":"r","command":"stream_chat")"), Json("ok"),
                  err("Ollama connection failed: refused"));
    EXPECT_EQ(
        relay_failed.sent,
        std::vector<std::string>{
            R"({"type":"result","requestId":"r","success":false,"output":"Ollama connection failed: refused"})"});

    // No pieces is still a success, so the end frame goes out alone.
    FrameRun no_pieces = run_frame(with_token(R"("type":"command","requestId":"r","command":"stream_chat")"),
                                   Json("ok"), std::vector<std::string>{});
    EXPECT_EQ(no_pieces.sent, std::vector<std::string>{R"({"requestId":"r","type":"stream_end"})"});

    // An answer that is an object is embedded in the reply as JSON, not as a string holding JSON.
    FrameRun object = run_frame(with_token(R"("type":"command","requestId":"r","command":"get_system_info")"),
                                Json::parse(R"({"gateway":true,"hostname":"h"})"));
    EXPECT_EQ(
        object.sent,
        std::vector<std::string>{
            R"({"type":"result","requestId":"r","success":true,"output":{"gateway":true,"hostname":"h"}})"});
}

}  // namespace
}  // namespace kivo::gateway

// Every allocation of this program counts on the thread counting it.
void* operator new(std::size_t size) {
    // malloc may return null for a size of zero, which the next line would take for exhausted
    // memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    if (auto* count = kivo::gateway::counting) {
        // Counts the block's usable size, which can exceed the size asked for. operator delete
        // subtracts the same measure, so a block made and freed during the count adds up to zero.
        count->now += static_cast<long long>(::malloc_usable_size(p));
        count->peak = std::max(count->peak, count->now);
    }
    return p;
}
void operator delete(void* p) noexcept {
    // The size has to be read before the block is freed.
    if (auto* count = kivo::gateway::counting; count && p)
        count->now -= static_cast<long long>(::malloc_usable_size(p));
    std::free(p);
}
// Goes through the plain form, so that a sized delete is also counted, and just once.
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
