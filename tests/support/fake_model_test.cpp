/*
 * Checks the fake model server both as a child program driven by curl and as an object inside the
 * test process, reached over loopback HTTP. A test scripts replies in a scenario, starts the fake,
 * sends requests and compares what comes back, often byte for byte. That works because the time
 * stamp is pinned, by start_fake or in the scenario file. Replies are used up as requests come in,
 * so the order of requests in a test has to agree with the scripted order. The JSON readers for
 * scenarios and replies are also called directly, to see what they refuse.
 */
#include "support/fake_model.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/http.h"
#include "support/run_shell.h"
#include "support/temp_home.h"
#include "support/test_program.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// Put into the scenarios as created_at and into the expected texts, so that whole replies can be
// compared as strings; with the current time they would differ on each run.
constexpr const char* kStamp = "2026-01-02T03:04:05.123456789Z";

// The real server's final chat line, as this fake writes it for `pieces` pieces.
std::string final_chat_line(const std::string& model, int pieces) {
    // The durations and the prompt count are fixed numbers, while eval_count follows the number of
    // pieces: "Hel", "lo ", "wörld" give 3. The newline belongs to the NDJSON form; a reply with
    // stream false ends without it.
    return R"({"model":")" + model + R"(","created_at":")" + kStamp +
           R"(","message":{"role":"assistant","content":""},"done_reason":"stop","done":true,)"
           R"("total_duration":1520318125,"load_duration":12047792,"prompt_eval_count":26,)"
           R"("prompt_eval_duration":130209583,"eval_count":)" +
           std::to_string(pieces) + R"(,"eval_duration":1370118500})" + "\n";
}

// kivo_fake_model as a child: started on a scenario file, stopped with SIGTERM.
class FakeModelProcess {
  public:
    // A constructor cannot use ASSERT, so a failed start is recorded with EXPECT and leaves
    // program_ empty and ready_line_ "". The test then stops at its own check of the ready line,
    // and stop() gives -1.
    FakeModelProcess(const std::filesystem::path& scenario, const std::filesystem::path& log) {
        auto program = test::TestProgram::start({.program = KIVO_FAKE_MODEL_PATH,
                                                 .args = {"--log", log.string(), scenario.string()},
                                                 .read_stdout = true});
        EXPECT_TRUE(program) << program.error();
        if (!program) return;
        program_.emplace(std::move(*program));
        // The port is picked by the child, so this line is how the test learns it; without a line
        // the value stays "".
        ready_line_ = program_->read_line(std::chrono::seconds(10)).value_or("");
    }
    const std::string& ready_line() const { return ready_line_; }
    // Returns the exit code, or 128 plus the signal number as a shell does: a child killed by
    // SIGTERM (15) would give 143. An expected 0 therefore shows that the program handled the
    // signal and ended by itself. -1 means it was not started or could not be stopped.
    int stop() {
        if (!program_) return -1;
        auto status = program_->stop();
        if (!status) return -1;
        return status->code ? *status->code : 128 + status->signal.value_or(0);
    }

  private:
    std::optional<test::TestProgram> program_;
    std::string ready_line_;
};

// One value is no number, the other is above 65535, the largest TCP port.
TEST(FakeModelProgram, RefusesAPortThatIsNotOne) {
    for (const char* port : {"abc", "70000"}) {
        auto program = test::TestProgram::start(
            {.program = KIVO_FAKE_MODEL_PATH, .args = {"--port", port, "scenario.json"}});
        ASSERT_TRUE(program) << program.error();
        // No stop is requested here: the program has to end by itself after reading its arguments.
        auto status = program->child().wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, 2) << port << ": " << program->log_text();
    }
}

TEST(FakeModelProgram, ServesAScriptedChatToCurlInTheServersNdjsonForm) {
    TempDir dir;
    const auto scenario = dir.path() / "scenario.json";
    const auto log = dir.path() / "requests.jsonl";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the child opens it. The chunk sizes 7, 100, 3 ignore line ends, yet the
    // joined output must still be the plain NDJSON lines.
    std::ofstream(scenario) << R"({"created_at": ")" << kStamp << R"(",
        "replies": {"chat": [{"pieces": ["Hel", "lo ", "wörld"], "chunks": [7, 100, 3]},
                             {"content": "Whole", "tool_calls": [{"function": {"name": "read_file", "arguments": {"path": "a"}}}]}]}})";
    FakeModelProcess fake(scenario, log);
    const std::string prefix = "ready http://127.0.0.1:";
    ASSERT_TRUE(fake.ready_line().starts_with(prefix)) << fake.ready_line();
    // Drops the six characters of "ready " and keeps the base URL.
    const std::string url = fake.ready_line().substr(6) + "/api/chat";

    const std::string request = R"({"model":"gemma4:e4b","messages":[{"role":"user","content":"hi"}]})";
    // --noproxy keeps proxy settings of the environment away from the loopback address, and -N
    // stops curl from buffering its output. -w prints the content type after the body, which is
    // why the expected text ends with it. The request has no "stream" key, so the answer is
    // streamed.
    const auto streamed = run_shell("curl -sS -N --noproxy '*' -w '%{content_type}' -d " + sh_quote(request) +
                                    " " + sh_quote(url));
    EXPECT_EQ(streamed.exit_code, 0);
    auto line = [](const std::string& piece) {
        return R"({"model":"gemma4:e4b","created_at":")" + std::string(kStamp) +
               R"(","message":{"role":"assistant","content":")" + piece + R"("},"done":false})" + "\n";
    };
    EXPECT_EQ(streamed.out, line("Hel") + line("lo ") + line("wörld") + final_chat_line("gemma4:e4b", 3) +
                                "application/x-ndjson");

    // Takes the second scripted reply. With stream false, text and tool calls come in one object
    // that also carries the closing statistics, and its model is the one named in the request.
    const std::string whole_request = R"({"model":"m2","messages":[],"stream":false})";
    const auto whole =
        run_shell("curl -sS --noproxy '*' -d " + sh_quote(whole_request) + " " + sh_quote(url));
    EXPECT_EQ(whole.out,
              R"({"model":"m2","created_at":")" + std::string(kStamp) +
                  R"(","message":{"role":"assistant","content":"Whole","tool_calls":[{"function":)"
                  R"({"name":"read_file","arguments":{"path":"a"}}}]},"done_reason":"stop","done":true,)"
                  R"("total_duration":1520318125,"load_duration":12047792,"prompt_eval_count":26,)"
                  R"("prompt_eval_duration":130209583,"eval_count":1,"eval_duration":1370118500})");

    // The child is stopped before its log is read, so nothing is still writing to the file.
    EXPECT_EQ(fake.stop(), 0);
    std::ifstream logged(log);
    std::string first;
    std::getline(logged, first);
    // The body is logged as a string holding the exact bytes sent, not as nested JSON. Objects of
    // ordered_json compare with their key order, so method, path, body must also come in this
    // order.
    EXPECT_EQ(Json::parse(first), (Json{{"method", "POST"}, {"path", "/api/chat"}, {"body", request}}));
}

// Overwrites a created_at set by the caller. The returned pointer owns the server, so it must live
// as long as the test sends requests.
std::unique_ptr<FakeModelServer> start_fake(FakeModelScenario scenario = {}) {
    scenario.created_at = kStamp;
    auto fake = FakeModelServer::start(std::move(scenario));
    EXPECT_TRUE(fake.ok()) << fake.error();
    return std::move(*fake);
}

// A null body is written as the text "null", not as an empty body; a caller that wants no body has
// to clear it.
HttpRequest post(const FakeModelServer& fake, const std::string& path, const Json& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = fake.base_url() + path;
    request.body = body.dump();
    request.headers = {{"Content-Type", "application/json"}};
    return request;
}

TEST(FakeModelServer, CutsTheStreamAnywhereEvenInsideACharacter) {
    auto fake = start_fake();
    FakeReply reply = FakeReply::text("é");
    const std::string first_line = R"({"model":"gemma4:e4b","created_at":")" + std::string(kStamp) +
                                   R"(","message":{"role":"assistant","content":"é"},"done":false})" + "\n";
    // "é" is two bytes in UTF-8 and find gives the position of the first, so adding 1 puts the cut
    // between them.
    const size_t inside_e = first_line.find("é") + 1;
    // The second chunk starts with the last byte of "é" and goes on with the nine characters
    // "},"done" including the quotes, 10 bytes in all. What remains of this line and the whole
    // final line form the third chunk.
    reply.chunks = {inside_e, 10};
    reply.interval = 20ms;  // keeps the chunks apart on the client's side
    fake->add_reply("chat", reply);

    std::vector<std::string> chunks;
    auto response =
        http_send_streamed(post(*fake, "/api/chat", {{"model", "gemma4:e4b"}}), [&](std::string_view c) {
            chunks.emplace_back(c);
            return true;
        });
    ASSERT_TRUE(response.ok()) << response.error().text;
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], first_line.substr(0, inside_e));
    EXPECT_EQ(chunks[1], first_line.substr(inside_e, 10));
    EXPECT_EQ(chunks[0] + chunks[1] + chunks[2], first_line + final_chat_line("gemma4:e4b", 1));
}

TEST(FakeModelServer, RepliesInSequenceAndLogsRequests) {
    FakeModelScenario scenario;
    scenario.replies["chat"] = {
        FakeReply::failure(500, "boom"),
        FakeReply::calls(Json::parse(R"([{"function":{"name":"git_status","arguments":{}}}])")),
        FakeReply::text("done"),
    };
    auto fake = start_fake(std::move(scenario));
    std::vector<Json> answers;
    std::vector<long> statuses;
    for (int i = 0; i < 4; ++i) {
        auto response = http_send(post(*fake, "/api/chat", {{"model", "m"}, {"stream", false}, {"turn", i}}));
        // A status of 500 still counts as a response: ok() is false for failures of the exchange
        // itself, so the first turn passes here too.
        ASSERT_TRUE(response.ok());
        statuses.push_back(response->status);
        answers.push_back(Json::parse(response->body));
    }
    EXPECT_EQ(statuses, (std::vector<long>{500, 200, 200, 200}));
    EXPECT_EQ(answers[0], (Json{{"error", "boom"}}));
    EXPECT_EQ(answers[1]["message"]["tool_calls"][0]["function"]["name"], "git_status");
    EXPECT_EQ(answers[2]["message"]["content"], "done");
    EXPECT_EQ(answers[3]["message"]["content"], "done");  // the last reply stays
    EXPECT_FALSE(answers[2]["message"].contains("tool_calls"));

    const auto chats = fake->requests("/api/chat");
    ASSERT_EQ(chats.size(), 4u);
    // "turn" plays no part in the answer; it marks the request, so the log can be checked for
    // order.
    EXPECT_EQ(Json::parse(chats[3].body)["turn"], 3);
    EXPECT_EQ(chats[0].method, "POST");
}

TEST(FakeModelServer, OtherEndpointsAnswerInTheServersShapes) {
    auto fake = start_fake();
    struct Case {
        const char* method;
        const char* path;
        Json body;
        long status;
        std::string answer;
    };
    // Bodies are compared exactly, key order included: generate puts "done" before "done_reason",
    // chat the other way round. A known path with the wrong method gets the same 404 as an unknown
    // path.
    const Case cases[] = {
        {"GET", "/api/version", nullptr, 200, R"({"version":"0.20.3"})"},
        {"DELETE", "/api/delete", {{"name", "m"}}, 200, ""},
        {"POST", "/api/pull", {{"name", "m"}, {"stream", false}}, 200, R"({"status":"success"})"},
        {"GET", "/api/chat", nullptr, 404, "404 page not found"},
        {"GET", "/nothing", nullptr, 404, "404 page not found"},
        {"POST",
         "/api/generate",
         {{"model", "g"}, {"prompt", "p"}, {"stream", false}},
         200,
         R"({"model":"g","created_at":")" + std::string(kStamp) +
             R"(","response":"","done":true,"done_reason":"stop","context":[1,2,3],"total_duration":1520318125,)"
             R"("load_duration":12047792,"prompt_eval_count":26,"prompt_eval_duration":130209583,"eval_count":1,)"
             R"("eval_duration":1370118500})"},
    };
    for (const Case& c : cases) {
        HttpRequest request = post(*fake, c.path, c.body);
        request.method = c.method;
        // Without this the GET cases would send the four characters "null".
        if (c.body.is_null()) request.body.clear();
        auto response = http_send(request);
        ASSERT_TRUE(response.ok()) << c.path;
        EXPECT_EQ(response->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(response->body, c.answer) << c.method << " " << c.path;
    }

    HttpRequest tags;
    tags.url = fake->base_url() + "/api/tags";
    auto listed = http_send(tags);
    ASSERT_TRUE(listed.ok());
    const Json models = Json::parse(listed->body)["models"];
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0]["name"], "gemma4:e4b");
    EXPECT_TRUE(models[0]["size"].is_number_unsigned());
    EXPECT_TRUE(models[0]["details"]["parameter_size"].is_string());

    std::string pulled;
    auto pull = http_send_streamed(post(*fake, "/api/pull", {{"name", "m"}}), [&](std::string_view c) {
        pulled += c;
        return true;
    });
    ASSERT_TRUE(pull.ok());
    EXPECT_EQ(pull->header("Content-Type"), "application/x-ndjson");
    EXPECT_TRUE(pulled.starts_with("{\"status\":\"pulling manifest\"}\n"));
    EXPECT_TRUE(pulled.ends_with("{\"status\":\"success\"}\n"));
}

TEST(FakeModelServer, HangsDropsAndCutsConnections) {
    FakeModelScenario scenario;
    FakeReply hang;
    hang.hang = true;
    FakeReply drop;
    drop.drop = true;
    FakeReply cut = FakeReply::text("long enough text");
    // The generated body is far longer than 20 bytes, so the cut falls inside its first object,
    // after {"model":"m","create.
    cut.close_after = 20;
    FakeReply cut_whole = cut;
    cut_whole.stream = false;
    scenario.replies["chat"] = {hang, drop, cut, cut_whole};
    auto fake = start_fake(std::move(scenario));

    HttpRequest request = post(*fake, "/api/chat", {{"model", "m"}});
    // Ends the wait for the hanging reply, which otherwise lasts until the client leaves.
    request.idle_limit = 300ms;
    struct Case {
        const char* name;
        HttpFailure kind;
        bool head_received;
    };
    // The same request is sent four times, so these cases must stay in the order of the scripted
    // replies. head_received tells a dropped connection from one cut within the body.
    for (const Case c :
         {Case{"hang", HttpFailure::timeout, false}, Case{"drop", HttpFailure::transport, false},
          Case{"cut stream", HttpFailure::transport, true},
          Case{"cut whole", HttpFailure::transport, true}}) {
        auto response = http_send(request);
        ASSERT_FALSE(response.ok()) << c.name;
        EXPECT_EQ(response.error().kind, c.kind) << c.name;
        EXPECT_EQ(response.error().head_received, c.head_received) << c.name;
    }
}

TEST(FakeModelServer, AnswersPagesOfOtherOriginsAndTheirPreflights) {
    FakeModelScenario scenario;
    scenario.replies["chat"] = {FakeReply::text("first"), FakeReply::text("second")};
    auto fake = start_fake(std::move(scenario));

    HttpRequest preflight;
    preflight.method = "OPTIONS";
    preflight.url = fake->base_url() + "/api/chat";
    preflight.headers = {{"Origin", "http://127.0.0.1:5555"},
                         {"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "content-type"}};
    auto allowed = http_send(preflight);
    ASSERT_TRUE(allowed.ok());
    EXPECT_EQ(allowed->status, 204);
    EXPECT_EQ(allowed->header("Access-Control-Allow-Origin"), "http://127.0.0.1:5555");
    EXPECT_EQ(allowed->header("Access-Control-Allow-Headers"), "content-type");
    // DELETE needs a preflight in browsers, so it must be listed. A missing header becomes "" and
    // fails the check.
    EXPECT_NE(allowed->header("Access-Control-Allow-Methods").value_or("").find("DELETE"), std::string::npos);

    // The preflight took no reply: the page's request gets the first one.
    HttpRequest chat = post(*fake, "/api/chat", {{"model", "m"}, {"stream", false}});
    chat.headers.emplace_back("Origin", "http://127.0.0.1:5555");
    auto answer = http_send(chat);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(Json::parse(answer->body)["message"]["content"], "first");
    EXPECT_EQ(answer->header("Access-Control-Allow-Origin"), "http://127.0.0.1:5555");

    // Without an Origin it is a plain client: no CORS headers, and OPTIONS is no route.
    auto plain = http_send(post(*fake, "/api/chat", {{"model", "m"}, {"stream", false}}));
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain->header("Access-Control-Allow-Origin"));
    preflight.headers = {};
    auto refused = http_send(preflight);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused->status, 404);
}

TEST(FakeModelServer, RequestsTakeTheRepliesThatFitThem) {
    FakeModelScenario scenario;
    auto reply = [](const char* match, const char* content) {
        FakeReply r = FakeReply::text(content);
        r.match = Json::parse(match);
        return r;
    };
    // A model test (stream false) and chats (stream true) in any order.
    scenario.replies["chat"] = {reply(R"({"stream": false})", "test"), reply(R"({"stream": true})", "one"),
                                reply(R"({"stream": true, "model": "m"})", "two"), FakeReply::text("any")};
    auto fake = start_fake(std::move(scenario));
    // Joins the content of the lines, so it reads streamed and whole answers alike; the final line
    // of a stream adds "".
    auto content = [&](Json body) {
        auto response = http_send(post(*fake, "/api/chat", body));
        EXPECT_TRUE(response.ok());
        std::string text;
        std::istringstream lines(response->body);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) text += Json::parse(line)["message"]["content"].get<std::string>();
        }
        return text;
    };
    // Passes over "test", which wants stream false, and takes "one"; "test" stays for the next
    // request.
    EXPECT_EQ(content({{"model", "m"}, {"stream", true}}), "one");
    EXPECT_EQ(content({{"model", "m"}, {"stream", false}}), "test");
    EXPECT_EQ(content({{"model", "x"}, {"stream", true}}), "any");  // "two" wants model m
    EXPECT_EQ(content({{"model", "m"}, {"stream", true}}), "two");
    EXPECT_EQ(content({{"model", "m"}, {"stream", true}}), "any");  // the last that fits stays
    EXPECT_EQ(content({{"model", "m"}, {"stream", false}}), "any");
    EXPECT_FALSE(parse_fake_reply(Json::parse(R"({"match": [1]})")).ok());
}

TEST(FakeModelServer, HangsInTheMiddleOfAStream) {
    FakeModelScenario scenario;
    FakeReply reply;
    reply.pieces = {"Partial ", "answer", " never sent"};
    reply.hang_after = 2;
    scenario.replies["chat"] = {reply};
    auto fake = start_fake(std::move(scenario));

    HttpRequest request = post(*fake, "/api/chat", {{"model", "m"}});
    request.idle_limit = 300ms;
    std::string received;
    auto response = http_send_streamed(request, [&](std::string_view c) {
        received += c;
        return true;
    });
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpFailure::timeout);
    EXPECT_TRUE(response.error().head_received);
    EXPECT_NE(received.find("\"content\":\"answer\""), std::string::npos) << received;
    EXPECT_EQ(received.find("never sent"), std::string::npos) << received;
    // The pause comes after a complete NDJSON line, not inside one.
    EXPECT_TRUE(received.ends_with("\n"));
    EXPECT_TRUE(parse_fake_reply(Json::parse(R"({"hang_after": 0})")).ok());
    EXPECT_FALSE(parse_fake_reply(Json::parse(R"({"hang_after": -1})")).ok());
}

TEST(FakeModelServer, ScenarioReaderRejectsWhatItDoesNotKnow) {
    // In turn: a misspelt reply key, an unknown endpoint even with an empty list, a port given as
    // text, a negative chunk size, and a scenario that is no object.
    const char* bad[] = {
        R"({"replies": {"chat": [{"contnet": "x"}]}})",
        R"({"replies": {"chatt": []}})",
        R"({"port": "11434"})",
        R"({"replies": {"chat": [{"chunks": [-1]}]}})",
        R"([])",
    };
    for (const char* text : bad) EXPECT_FALSE(parse_fake_scenario(Json::parse(text)).ok()) << text;

    auto good = parse_fake_scenario(Json::parse(
        R"({"port": 11435, "version": "0.21.0", "replies": {"chat": [{"pieces": ["a", "b"], "delay_ms": 5,
            "interval_ms": 1, "status": 200, "done_reason": "length"}]}})"));
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(good->port, 11435);
    EXPECT_EQ(good->version, "0.21.0");
    const FakeReply& reply = good->replies.at("chat").at(0);
    EXPECT_EQ(reply.pieces, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reply.delay, 5ms);
    EXPECT_EQ(reply.done_reason, "length");
}

}  // namespace
}  // namespace kivo::test
