// kivo_desk starts, prepares its data folder and ends cleanly (headless build).

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace {

TEST(Programs, DeskStartsAndExits) {
    kivo::test::TempDir home("kivo-desk-home-");
    std::string command = "HOME='" + home.path().string() + "' " KIVO_DESK_PATH " </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* made : {".kivo/memory.db", ".kivo/conversations.db", ".kivo/autonomous.db", ".kivo/training_data"})
        EXPECT_TRUE(std::filesystem::exists(home.path() / made)) << made;
}

}  // namespace
