// kivo_desk starts under the test's display, prepares its data folder, stays up with its window
// and ends on SIGTERM.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/run_shell.h"
#include "support/temp_home.h"

namespace {

using kivo::test::sh_quote;

TEST(Programs, DeskStaysUpUntilTerminated) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    kivo::test::TempDir home("kivo-desk-home-");
    // The window lives until the signal; the loop polls so a slow start still counts.
    std::string script = "HOME=" + sh_quote(home.path().string()) + " " + sh_quote(KIVO_DESK_PATH) +
                         " </dev/null >/dev/null 2>&1 & pid=$!\n"
                         "for i in $(seq 1 50); do [ -f " +
                         sh_quote((home.path() / ".kivo/autonomous.db").string()) +
                         " ] && break; sleep 0.1; done\n"
                         "sleep 2\n"
                         "if kill -0 $pid 2>/dev/null; then echo alive; fi\n"
                         "kill -TERM $pid; wait $pid; echo status=$?\n";
    auto result = kivo::test::run_shell(script);
    EXPECT_EQ(result.out, "alive\nstatus=143\n");
    for (const char* made :
         {".kivo/memory.db", ".kivo/conversations.db", ".kivo/autonomous.db", ".kivo/training_data"})
        EXPECT_TRUE(std::filesystem::exists(home.path() / made)) << made;
}

}  // namespace
