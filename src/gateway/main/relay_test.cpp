#include "gateway/main/relay.h"

#include <gtest/gtest.h>

namespace kivo::gateway {
namespace {

using Pieces = std::vector<std::string>;

TEST(GatewayRelay, PiecesFromTheAnswerLines) {
    struct Case {
        const char* name;
        std::string text;
        Pieces pieces;
    };
    const std::vector<Case> cases = {
        {"streamed", "{\"message\":{\"role\":\"assistant\",\"content\":\"Hel\"},\"done\":false}\n"
                     "{\"message\":{\"content\":\"lo\"},\"done\":false}\n"
                     "{\"message\":{\"content\":\"\"},\"done\":true}\n",
         {"Hel", "lo"}},
        {"not streamed", "{\"model\":\"m\",\"message\":{\"role\":\"assistant\",\"content\":\"Whole reply\"},\"done\":true}",
         {"Whole reply"}},
        {"CRLF lines", "{\"message\":{\"content\":\"a\"}}\r\n{\"message\":{\"content\":\"b\"}}\r\n", {"a", "b"}},
        {"error object", "{\"error\":\"model not found\"}", {}},
        {"null body", "null", {}},
        {"junk and partial lines", "hello\n\n{\"message\":{\"content\":\"x\"}} tail\n{\"message\":{\"content\":\"y\"", {}},
        {"content not a string", "{\"message\":{\"content\":5}}\n{\"message\":{\"content\":null}}\n{\"message\":\"z\"}\n", {}},
        {"white space after the value", "{\"message\":{\"content\":\"ok\"}}  \t\n", {"ok"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_pieces(c.text), c.pieces) << c.name;
}

TEST(GatewayRelay, BodyDecoding) {
    struct Case {
        std::string body;
        std::string content_type;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"caf\xC3\xA9", "application/x-ndjson", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"a\xFF" "b", "application/json; charset=utf-8", "a\xEF\xBF\xBD" "b"},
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
