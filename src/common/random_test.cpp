/*
 * Checks the length, digits and variation of generated secrets, and the comparison of equal,
 * shorter, empty and altered ones.
 */
#include "common/random.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Random, HexSecretsAndTheirComparison) {
    std::string a = random_hex(16);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, random_hex(16));
    EXPECT_TRUE(secret_equals(a, a));
    EXPECT_FALSE(secret_equals(a.substr(1), a));
    EXPECT_FALSE(secret_equals("", a));
    EXPECT_TRUE(secret_equals("", ""));
    std::string b = a;
    // Swaps in a different last digit: the lengths stay equal, so the byte comparison decides.
    b.back() = b.back() == '0' ? '1' : '0';
    EXPECT_FALSE(secret_equals(b, a));
}

}  // namespace
}  // namespace kivo
