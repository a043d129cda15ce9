#include "gateway/main/token_search.h"

#include <gtest/gtest.h>

namespace kivo::gateway {
namespace {

const std::string kToken = "f3a9c2e17b6d4058a1e9c3b7d2f6a804";

// Whether the search finds the token in `text` fed in pieces of `piece` bytes (0: all at once).
bool found_in(const TokenPattern& pattern, std::string_view text, std::size_t piece = 0) {
    TokenSearch search(&pattern);
    if (piece == 0) return search.feed(text);
    for (std::size_t at = 0; at < text.size(); at += piece) search.feed(text.substr(at, piece));
    return search.found();
}

// The token is found wherever it stands and however the pieces split it, under any key; the bytes
// around it, a part of it, or the token with any one byte changed are not.
TEST(TokenSearch, FindsTheTokenWhereverItIsAndWhateverSplitsIt) {
    const std::string frame_head = R"({"type":"command","requestId":"r","token":")";
    const std::string frame = frame_head + kToken + R"(","args":{"command":"printf ok"}})";
    std::string changed_last = kToken;
    changed_last.back() = 'x';
    struct Case {
        const char* name;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"the token alone", kToken, true},
        {"in a frame", frame, true},
        {"at its end", std::string(100, ' ') + kToken, true},
        {"behind a part of itself", kToken.substr(0, 20) + kToken, true},
        {"behind itself less its last byte", kToken.substr(0, 31) + kToken, true},
        {"nothing", "", false},
        {"all but its last byte", frame_head + kToken.substr(0, 31) + "\"", false},
        {"all but its first byte", frame_head + kToken.substr(1) + "\"", false},
        {"its last byte changed", frame_head + changed_last + "\"", false},
        {"its halves apart", kToken.substr(0, 16) + " " + kToken.substr(16), false},
        {"escaped", frame_head + "\\u0066" + kToken.substr(1) + "\"", false},
    };
    for (std::uint64_t key : {0ull, 1ull, 0x9e3779b97f4a7c15ull, ~0ull}) {
        const TokenPattern pattern(kToken, key);
        for (const auto& c : cases) {
            for (std::size_t piece = 0; piece <= c.text.size(); ++piece)
                EXPECT_EQ(found_in(pattern, c.text, piece), c.found) << c.name << ", pieces of " << piece;
        }
        // Every byte of the token changed in turn, fed whole.
        for (std::size_t i = 0; i < kToken.size(); ++i) {
            std::string near = kToken;
            near[i] ^= 1;
            EXPECT_FALSE(found_in(pattern, near)) << "byte " << i;
        }
    }
    // The search drawn with a key of its own finds it as well.
    EXPECT_TRUE(found_in(TokenPattern(kToken), frame, 7));
}

// A message's search begins anew: what the last one ended with does not join the next one's bytes.
TEST(TokenSearch, ResetForgetsTheBytesBefore) {
    const TokenPattern pattern(kToken, 42);
    TokenSearch search(&pattern);
    EXPECT_FALSE(search.feed(kToken.substr(0, 16)));
    search.reset();
    EXPECT_FALSE(search.feed(kToken.substr(16)));
    EXPECT_FALSE(search.found());
    EXPECT_TRUE(search.feed(kToken));
    EXPECT_TRUE(search.feed("more"));  // found stays found
    search.reset();
    EXPECT_FALSE(search.found());

    TokenSearch none(nullptr);
    EXPECT_FALSE(none.feed(kToken));
}

// Windows that differ from the token are not compared with it: megabytes of the token with one
// byte changed, in every place, and of its prefixes repeated, reach no comparison; the token
// itself, among them, reaches one and ends the search.
TEST(TokenSearch, OnlyTheTokenReachesTheComparison) {
    const TokenPattern pattern(kToken, 0x5851f42d4c957f2dull);
    TokenSearch search(&pattern);
    std::string near_misses;
    while (near_misses.size() < 4 * 1024 * 1024) {
        for (std::size_t i = 0; i < kToken.size(); ++i) {
            std::string near = kToken;
            near[i] = near[i] == 'z' ? 'y' : 'z';
            near_misses += near;
            near_misses += kToken.substr(0, i);
        }
    }
    EXPECT_FALSE(search.feed(near_misses));
    EXPECT_EQ(search.comparisons(), 0u);
    EXPECT_TRUE(search.feed(near_misses.substr(0, 1000) + kToken + near_misses));
    EXPECT_EQ(search.comparisons(), 1u);
}

}  // namespace
}  // namespace kivo::gateway
