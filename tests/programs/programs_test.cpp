// kivo_desk starts and ends cleanly.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

int run_status(const std::string& program) {
    int status = std::system((program + " </dev/null >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Programs, DeskStartsAndExits) { EXPECT_EQ(run_status(KIVO_DESK_PATH), 0); }

}  // namespace
