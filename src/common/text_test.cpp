#include "common/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kivo {
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, ValidityAndLossyDecoding) {
    struct Case {
        std::string in;
        bool valid;
        std::string lossy;
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"plain ascii", true, "plain ascii"},
        {"gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80",
         true,
         "gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         false, "a" + kFFFD + "b"},
        {"\xC0\xAF", false, kFFFD + kFFFD},                          // overlong lead bytes are never valid
        {"\xE0\x80\x80", false, kFFFD + kFFFD + kFFFD},              // overlong three-byte form
        {"\xED\xA0\x80", false, kFFFD + kFFFD + kFFFD},              // surrogate
        {"\xF4\x90\x80\x80", false, kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
        {"\xE2\x82", false, kFFFD},  // truncated: one replacement for the prefix
        {"\xE2\x82"
         "x",
         false, kFFFD + "x"},
        {"\xF0\x9F\x98"
         "\xF0\x9F\x98\x80",
         false, kFFFD + "\xF0\x9F\x98\x80"},
        {"\x80\x80", false, kFFFD + kFFFD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
        EXPECT_EQ(lossy_utf8(c.in), c.lossy) << c.in;
    }
}

TEST(Utf8, StreamDecoderKeepsACharacterCutAtAChunkBorder) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::string text = "a" + euro + "b" + emoji + "c";
    // Every way of cutting the text into two chunks decodes to the text itself.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8StreamDecoder d;
        std::string out = d.feed(text.substr(0, cut));
        out += d.feed(text.substr(cut));
        out += d.finish();
        EXPECT_EQ(out, text) << "cut at " << cut;
    }
    // One byte at a time.
    Utf8StreamDecoder d;
    std::string out;
    for (char c : text) out += d.feed(std::string(1, c));
    EXPECT_EQ(out + d.finish(), text);

    // An invalid byte is still replaced at once; an unfinished character at the end is replaced by finish.
    Utf8StreamDecoder bad;
    EXPECT_EQ(bad.feed("x\xFF"
                       "\xE2\x82"),
              "x" + kFFFD);
    EXPECT_EQ(bad.feed("y"), kFFFD + "y");
    EXPECT_EQ(bad.feed("\xE2"), "");
    EXPECT_EQ(bad.finish(), kFFFD);
}

TEST(Utf8, CutsAtCharacterBoundaries) {
    const std::string text =
        "ab\xE2\x82\xAC"
        "c";  // a b € c: 6 bytes, 4 characters
    struct Case {
        std::size_t n;
        std::string bytes_cut;
        std::string chars_cut;
    };
    const std::vector<Case> cases = {
        {0, "", ""},
        {1, "a", "a"},
        {2, "ab", "ab"},
        {3, "ab", "ab\xE2\x82\xAC"},
        {4, "ab",
         "ab\xE2\x82\xAC"
         "c"},
        {5, "ab\xE2\x82\xAC",
         "ab\xE2\x82\xAC"
         "c"},
        {6, text, text},
        {100, text, text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_at_char_boundary(text, c.n), c.bytes_cut) << c.n;
        EXPECT_EQ(first_chars(text, c.n), c.chars_cut) << c.n;
    }
    EXPECT_EQ(char_count(text), 4u);
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"  \t\r\n", ""},
        {" x ", "x"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space, ideographic space
        {"\xE2\x80\xA8x y\xC2\x85", "x y"},  // line separator, next line
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
        {"x\xFF ", "x\xFF"},                 // invalid bytes stop the trim, never crash
        {"\n200\n", "200"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(FormatText, FillsPlaceholdersInOrder) {
    EXPECT_EQ(format_text("Query error: {}", "no such table"), "Query error: no such table");
    EXPECT_EQ(format_text("invalid args `{}` for command `{}`: {}", "key", std::string("cmd"), "detail"),
              "invalid args `key` for command `cmd`: detail");
    EXPECT_EQ(format_text("{} of {} actions failed", 2, 3u), "2 of 3 actions failed");
    EXPECT_EQ(format_text("no placeholder", "x"), "no placeholder");
    EXPECT_EQ(format_text("{} and {}", "one"), "one and {}");
    EXPECT_EQ(format_text("value {}", std::string_view("{}")), "value {}");
}

}  // namespace
}  // namespace kivo
