/*
 * Pins how the home folder, the data folder in it and tilde paths are worked out. The functions
 * under test take the home value as an argument, so no test changes the real HOME.
 */
#include "common/home.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo {
namespace {

namespace fs = std::filesystem;

TEST(Home, HomeFromEnvironmentOrPasswordDatabase) {
    // The fallback is compared with the running user's own entry, so the test holds on whatever
    // account runs it.
    struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(home_dir_from("/home/someone"), fs::path("/home/someone"));
    // An empty HOME counts as unset.
    EXPECT_EQ(home_dir_from(""), fs::path(pw->pw_dir));
    EXPECT_EQ(home_dir_from(std::nullopt), fs::path(pw->pw_dir));
    EXPECT_EQ(data_dir_in("/home/u"), fs::path("/home/u/.kivo"));
}

TEST(Home, ExpandsOnlyTildeSlash) {
    const std::optional<fs::path> home = fs::path("/home/u");
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"~/notes.md", "/home/u/notes.md"},
        {"~/a/b", "/home/u/a/b"},
        {"~//etc/x", "/etc/x"},  // joined as a path: an absolute rest replaces the home folder
        {"~/", "/home/u/"},
        {"~", "~"},
        {"~user/x", "~user/x"},
        {"~\\x", "~\\x"},
        {"/abs/~/x", "/abs/~/x"},
        {"rel/x", "rel/x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_home(c.in, home), fs::path(c.out)) << c.in;
    // Without a home, "~/x" has no answer, while a path that needs no expansion still comes
    // through.
    EXPECT_EQ(expand_home("~/x", std::nullopt), std::nullopt);
    EXPECT_EQ(expand_home("/x", std::nullopt), fs::path("/x"));
}

}  // namespace
}  // namespace kivo
