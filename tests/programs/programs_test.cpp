// kivo_desk starts under the test's display, prepares its data folder, stays up with its window
// and quits on SIGTERM as "Quit Kivo" does (status 0); web view folders an earlier build left open
// are the user's only again after a start.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/run_shell.h"
#include "support/temp_home.h"
#include "support/test_program.h"
#include "support/wait.h"

namespace {

using kivo::test::sh_quote;

TEST(Programs, DeskStaysUpUntilTerminated) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    kivo::test::TempDir home("kivo-desk-home-");
    // The window lives until the signal; the loop polls so a slow start still counts.
    std::string script;
    for (const auto& [name, value] : kivo::test::home_env(home.path()))
        script += name + "=" + sh_quote(*value) + " ";
    script += sh_quote(KIVO_DESK_PATH) +
              " </dev/null >/dev/null 2>&1 & pid=$!\n"
              "for i in $(seq 1 50); do [ -f " +
              sh_quote((home.path() / ".kivo/autonomous.db").string()) +
              " ] && break; sleep 0.1; done\n"
              "sleep 2\n"
              "if kill -0 $pid 2>/dev/null; then echo alive; fi\n"
              "kill -TERM $pid; wait $pid; echo status=$?\n";
    auto result = kivo::test::run_shell(script);
    EXPECT_EQ(result.out, "alive\nstatus=0\n");
    for (const char* made :
         {".kivo/memory.db", ".kivo/conversations.db", ".kivo/autonomous.db", ".kivo/training_data"})
        EXPECT_TRUE(std::filesystem::exists(home.path() / made)) << made;
}

TEST(Programs, DeskClosesWebViewFoldersAnEarlierBuildLeftOpen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    namespace fs = std::filesystem;
    kivo::test::TempDir home("kivo-desk-home-");
    const fs::path folders[] = {home.path() / ".local/share/com.bramblecourt.kivo",
                                home.path() / ".cache/com.bramblecourt.kivo"};
    for (const auto& dir : folders) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    auto program = kivo::test::TestProgram::start(
        {.program = KIVO_DESK_PATH, .env = kivo::test::home_env(home.path()), .read_stdout = true});
    ASSERT_TRUE(program) << program.error();
    // The window, and with it the web view's folders, is made before the start-up line.
    for (;;) {
        auto line = program->read_line(kivo::test::kEventWait);
        ASSERT_TRUE(line) << "no start-up line: " << program->log_text();
        if (*line == "[Kivo] App started successfully") break;
    }
    for (const auto& dir : folders)
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    // Ended as a session's end ends it: the signal reaches the program alone. Sent to the group, it
    // would also reach a web process still starting on a busy machine, and the web engine aborts
    // the program when one dies before it has said it runs.
    auto stopped =
        program->stop(SIGTERM, kivo::test::kEventWait, kivo::test::TestProgram::Signalled::program);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->code, 0) << program->log_text();
}

}  // namespace
