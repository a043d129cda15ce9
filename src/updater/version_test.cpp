/*
 * Checks parse_semver against accepted and refused texts, then compare_semver against a list
 * written in ascending order. The ordering test dereferences each parse result directly, so its
 * texts must be ones the parser accepts.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(UpdaterVersion, ReadsSemanticVersionsOnly) {
    // The last text is the largest 64-bit number; the refused list below holds the number one
    // above it.
    for (const char* text : {"0.5.1", "0.6.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                             "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                             "1.0.0-x-y-z.--", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_semver(text)) << text;
    }
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v0.6.0", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
                             "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a_b", " 1.2.3", "1.2.3 ", "1.2.-3",
                             "a.b.c", "18446744073709551616.0.0", "1.2.3-é"}) {
        EXPECT_FALSE(parse_semver(text)) << text;
    }
    // The build part leaves no trace in the result, and the numeric identifier 1 stays a string.
    auto v = parse_semver("1.20.3-rc.1+build.7");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 20u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
}

TEST(UpdaterVersion, OrdersByPrecedence) {
    // Each version comes before the next.
    const char* ascending[] = {
        "0.4.9",      "0.5.0",        "0.5.1-alpha",   "0.5.1-alpha.1", "0.5.1-alpha.beta",
        "0.5.1-beta", "0.5.1-beta.2", "0.5.1-beta.11", "0.5.1-rc.1",    "0.5.1",
        "0.5.2",      "0.5.10",       "0.6.0",         "1.0.0",         "2.0.0",
        "10.0.0"};
    // Comparing all pairs, in both directions and with itself, also checks antisymmetry and
    // equality. A new entry must go at its place in the order, since the expected sign comes from
    // the indexes alone.
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            const int got = compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[j]));
            // Reduced to its sign, as the header promises no particular magnitude.
            EXPECT_EQ((got > 0) - (got < 0), expected) << ascending[i] << " vs " << ascending[j];
        }
    }
    // Build metadata has no say.
    EXPECT_EQ(compare_semver(*parse_semver("0.5.1+a"), *parse_semver("0.5.1+b")), 0);
}

}  // namespace
}  // namespace kivo
