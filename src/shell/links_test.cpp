/*
 * Runs a table of addresses through shell_open_allowed and compares each answer, covering the four
 * accepted prefixes, the characters required after them and schemes that are refused.
 */
#include "shell/links.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Links, OnlyExternalSchemesWithAWordCharacterOpen) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/a", true},
        {"http://localhost:3000/", true},
        {"mailto:someone@example.com", true},
        {"tel:0123", true},
        {"https://x", false},  // nothing after the word character
        {"https://", false},
        {"https://-x.com", false},
        {"https:///etc/passwd", false},
        {"HTTPS://example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"app://localhost/index.html", false},
        {"ftp://example.com", false},
        {"mailto:\nx", false},
        {"tel:1\n", false},
        {"", false},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed address tells which
    // row it was.
    for (const auto& c : cases) EXPECT_EQ(shell_open_allowed(c.url), c.opens) << c.url;
}

}  // namespace
}  // namespace kivo
