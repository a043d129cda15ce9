/*
 * Checks port parsing against a table of accepted and refused texts.
 */
#include "support/tool_main.h"

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

TEST(ToolMain, PortsAreDecimalDigitsUpTo65535) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    // 65535 is the largest value that fits; the refused texts cover overflow, trailing letters,
    // signs, a leading space and empty input.
    for (const Case& c : {Case{"0", 0}, Case{"8080", 8080}, Case{"65535", 65535}, Case{"70000", std::nullopt},
                          Case{"abc", std::nullopt}, Case{"12abc", std::nullopt}, Case{"", std::nullopt},
                          Case{"-1", std::nullopt}, Case{"+80", std::nullopt}, Case{" 80", std::nullopt}}) {
        EXPECT_EQ(parse_port(c.text), c.port) << c.text;
    }
}

}  // namespace
}  // namespace kivo::test
