/*
 * Tests the native half of the bridge as plain text, without a web view: which addresses may use
 * it, which messages are accepted, and how replies are written. Messages are put together by hand
 * in the form the injected script sends. The script itself is not run; only the places where the
 * token and the handler name are inserted are checked.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

constexpr std::string_view kToken = "00112233445566778899aabbccddeeff";

TEST(Bridge, OnlyTheAppOriginReachesCommands) {
    struct Case {
        const char* uri;
        bool release, dev;
    };
    const Case cases[] = {
        {"app://localhost/", true, true},
        {"app://localhost/chat?panel=x#y", true, true},
        {"app://localhost", true, true},
        {"http://localhost:3000/", false, true},
        {"http://localhost:3000", false, true},
        {"http://localhost:3001/", false, false},
        {"http://127.0.0.1:3000/", false, false},
        {"app://localhost.evil.example/", false, false},
        {"app://localhost:8080/", false, false},
        {"app://evil@localhost/", false, false},
        {"https://localhost/", false, false},
        {"about:blank", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge_origin_allowed(c.uri, false), c.release) << c.uri;
        EXPECT_EQ(bridge_origin_allowed(c.uri, true), c.dev) << c.uri;
    }
}

TEST(Bridge, ReadsCallsThatCarryTheToken) {
    auto call = read_bridge_message(
        R"({"kind":"invoke","cmd":"memory_read","args":{"a":[1]},"token":")" + std::string(kToken) + "\"}",
        kToken);
    // Has to hold before *call is used, since only a successful result contains a request.
    ASSERT_TRUE(call.ok()) << call.error();
    auto* invoke = std::get_if<BridgeInvoke>(&*call);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->cmd, "memory_read");
    EXPECT_EQ(write_json(invoke->args), R"({"a":[1]})");

    // No "args" at all, which must read as an empty object and not as null.
    auto bare =
        read_bridge_message(R"({"kind":"invoke","cmd":"x","token":")" + std::string(kToken) + "\"}", kToken);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(write_json(std::get<BridgeInvoke>(*bare).args), "{}");

    auto poll = read_bridge_message(R"({"kind":"poll","token":")" + std::string(kToken) + "\"}", kToken);
    ASSERT_TRUE(poll.ok());
    EXPECT_TRUE(std::holds_alternative<BridgePoll>(*poll));
}

TEST(Bridge, RefusesMessagesWithoutTheRightToken) {
    const std::string good = std::string(kToken);
    // The wrong tokens include one that differs in its last digit only and one that is a digit too
    // long. The message with the right token twice fails on the repeated key, before any
    // comparison. Two others carry the right token and fail later, on the unknown kind and on a
    // command that is a number.
    const std::string cases[] = {
        R"({"kind":"invoke","cmd":"memory_read"})",
        R"({"kind":"invoke","cmd":"memory_read","token":""})",
        R"({"kind":"invoke","cmd":"memory_read","token":"00112233445566778899aabbccddeefe"})",
        R"({"kind":"invoke","cmd":"memory_read","token":"00112233445566778899aabbccddeeff0"})",
        R"({"kind":"invoke","cmd":"memory_read","token":1})",
        R"({"kind":"invoke","cmd":"memory_read","token":")" + good + R"(","token":")" + good + "\"}",
        R"({"kind":"other","token":")" + good + "\"}",
        R"({"kind":"invoke","cmd":7,"token":")" + good + "\"}",
        R"(["invoke"])",
        "invoke memory_read",
    };
    for (const auto& text : cases) EXPECT_FALSE(read_bridge_message(text, kToken).ok()) << text;
}

TEST(Bridge, RepliesAreJson) {
    EXPECT_EQ(bridge_reply(Answer{true, R"({"a":1})"}), R"({"ok":true,"value":{"a":1}})");
    // The error is passed in as JSON text, quotes included, because bridge_reply adds none.
    EXPECT_EQ(bridge_reply(Answer{false, R"("Command x not found")"}),
              R"({"ok":false,"error":"Command x not found"})");
    EXPECT_EQ(bridge_events_reply({{"update-available", "0.6.0"}}),
              R"({"ok":true,"value":[{"event":"update-available","payload":"0.6.0"}]})");
    // No events still give an array, which the script's loop can walk through.
    EXPECT_EQ(bridge_events_reply({}), R"({"ok":true,"value":[]})");
}

TEST(Bridge, ScriptCarriesTheTokenAsAJsonString) {
    std::string script = bridge_script(kToken);
    // Searched with its quotes and semicolon, so the test also covers the seam between the
    // inserted token and the script's tail.
    EXPECT_NE(script.find("const token = \"" + std::string(kToken) + "\";"), std::string::npos);
    EXPECT_NE(script.find("handlers[\"kivo\"]"), std::string::npos);
}

}  // namespace
}  // namespace kivo
