/*
 * Checks the relay at two levels. Tables of literal inputs drive chat_pieces and decode_body
 * directly, while the later tests run relay_chat against a fake model server on its own endpoint
 * and against a server that has been stopped.
 */
#include "gateway/main/relay.h"

#include <gtest/gtest.h>

#include "support/fake_model.h"
#include "support/http_server.h"

namespace kivo::gateway {
namespace {

using Pieces = std::vector<std::string>;

TEST(GatewayRelay, PiecesFromTheAnswerLines) {
    struct Case {
        const char* name;
        std::string text;
        Pieces pieces;
    };
    // In the junk row, text after a complete value spoils the whole line, as does a value cut off
    // before its end. White space after the value does not, as a later row shows.
    const std::vector<Case> cases = {
        {"streamed",
         "{\"message\":{\"role\":\"assistant\",\"content\":\"Hel\"},\"done\":false}\n"
         "{\"message\":{\"content\":\"lo\"},\"done\":false}\n"
         "{\"message\":{\"content\":\"\"},\"done\":true}\n",
         {"Hel", "lo"}},
        {"not streamed",
         "{\"model\":\"m\",\"message\":{\"role\":\"assistant\",\"content\":\"Whole reply\"},\"done\":true}",
         {"Whole reply"}},
        {"CRLF lines",
         "{\"message\":{\"content\":\"a\"}}\r\n{\"message\":{\"content\":\"b\"}}\r\n",
         {"a", "b"}},
        {"error object", "{\"error\":\"model not found\"}", {}},
        {"null body", "null", {}},
        {"junk and partial lines",
         "hello\n\n{\"message\":{\"content\":\"x\"}} tail\n{\"message\":{\"content\":\"y\"",
         {}},
        {"content not a string",
         "{\"message\":{\"content\":5}}\n{\"message\":{\"content\":null}}\n{\"message\":\"z\"}\n",
         {}},
        {"white space after the value", "{\"message\":{\"content\":\"ok\"}}  \t\n", {"ok"}},
        {"empty", "", {}},
    };
    // The row's name is printed on failure, since the loop runs every row through the same line.
    for (const auto& c : cases) EXPECT_EQ(chat_pieces(c.text), c.pieces) << c.name;
}

TEST(GatewayRelay, BodyDecoding) {
    struct Case {
        std::string body;
        std::string content_type;
        std::string text;
    };
    // Literals are split after "a\xFF" because the b that follows would be read as another hex
    // digit. Bodies with NUL bytes are built with an explicit length, or they would end at the
    // first NUL. In the seven-byte row, the units D83D DE00 make U+1F600, and the single '!' left
    // over becomes U+FFFD.
    const std::vector<Case> cases = {
        {"caf\xC3\xA9", "application/x-ndjson", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "application/json; charset=utf-8",
         "a\xEF\xBF\xBD"
         "b"},
        {"caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain; charset=\"latin1\"", "caf\xC3\xA9"},
        {"\xEF\xBB\xBFx", "text/plain; charset=iso-8859-1", "x"},
        {std::string("\xFF\xFEh\0i\0", 6), "application/json", "hi"},
        {std::string("\xFE\xFF\0h\0i", 6), "", "hi"},
        {std::string("\xFF\xFE=\xD8\x00\xDE!", 7), "", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {std::string("h\0i\0", 4), "application/json; charset=utf-16le", "hi"},
        {"x", "text/plain; charset=unknown-thing", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_body(c.body, c.content_type), c.text) << c.content_type;
}

}  // namespace
}  // namespace kivo::gateway

namespace kivo::gateway {
namespace {

TEST(GatewayRelay, PostsArgsAndCutsTheAnswer) {
    test::FakeModelScenario scenario;
    auto server = test::FakeModelServer::start(scenario);
    ASSERT_TRUE(server) << server.error();
    (*server)->add_reply("chat", test::FakeReply::text("Hello there"));
    // The endpoint is passed explicitly, so the request goes to this fake server and not to the
    // default model server port.
    std::string endpoint = (*server)->base_url() + "/api/chat";

    Json args = Json::parse(R"({"model":"m","messages":[{"role":"user","content":"hi"}]})");
    auto pieces = relay_chat(args, endpoint);
    ASSERT_TRUE(pieces) << pieces.error();
    // The pieces are joined before comparing, so the test does not depend on where the fake server
    // splits a streamed reply.
    std::string joined;
    for (const auto& p : *pieces) joined += p;
    EXPECT_EQ(joined, "Hello there");
    auto requests = (*server)->requests("/api/chat");
    ASSERT_EQ(requests.size(), 1u);
    // Comparing with write_json(args) shows that the args are sent as they are, with nothing added
    // or removed.
    EXPECT_EQ(requests[0].body, write_json(args));
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");

    // The whole reply in one piece when the client asks for no streaming.
    Json once = args;
    once["stream"] = false;
    EXPECT_EQ(relay_chat(once, endpoint).value(), std::vector<std::string>{"Hello there"});

    // Absent args travel as null; an error answer yields no pieces.
    (*server)->set_replies("chat", {test::FakeReply::failure(404, "model not found")});
    EXPECT_EQ(relay_chat(Json(), endpoint).value(), std::vector<std::string>{});
    // The earlier requests to this path are recorded too, so the latest one is taken from the
    // back.
    EXPECT_EQ((*server)->requests("/api/chat").back().body, "null");
}

TEST(GatewayRelay, UnreachableServerFailsWithThePrefix) {
    auto server = test::LoopbackServer::start([](const test::ReceivedRequest&, test::ResponseWriter&) {});
    ASSERT_TRUE(server);
    // The server is started only to obtain an address on this machine. The address is read first,
    // and once the server is stopped nothing should answer there.
    std::string endpoint = (*server)->base_url() + "/api/chat";
    (*server)->stop();
    auto pieces = relay_chat(Json(), endpoint);
    ASSERT_FALSE(pieces);
    // rfind with position 0 matches only at the start of the text. What follows the prefix is the
    // HTTP layer's own message, so it is left unchecked and only printed on failure.
    EXPECT_EQ(pieces.error().rfind("Ollama connection failed: ", 0), 0u) << pieces.error();
}

}  // namespace
}  // namespace kivo::gateway
