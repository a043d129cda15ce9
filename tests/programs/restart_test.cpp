// The update's restart hands the new program the environment the user started this one with: the
// painting variable the program set for its web view alone is not passed on, one the user set is.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/process.h"
#include "shell/painting.h"
#include "support/wait.h"

namespace kivo {
namespace {

TEST(Restart, PassesOnThePaintingVariableOnlyAsTheUserSetIt) {
    struct Case {
        const char* what;
        std::optional<std::string> user;
        std::string out;
    };
    // LIBGL_ALWAYS_SOFTWARE makes the program choose CPU painting where the user has not.
    const Case cases[] = {
        {"chosen by the program", std::nullopt, "chosen: 1\nunset"},
        {"set by the user", "user-choice", "chosen: user-choice\nuser-choice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessSpec probe;
        probe.program = KIVO_RESTART_PROBE_PATH;
        probe.args = {"/bin/sh", "-c", std::string("printf %s \"${") + kCpuPaintingVariable + "-unset}\""};
        probe.env = {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {kCpuPaintingVariable, c.user}};
        probe.own_process_group = true;
        CaptureOptions options;
        options.timeout = test::kEventWait;
        auto run = run_and_capture(probe, options);
        ASSERT_TRUE(run.ok()) << run.error();
        EXPECT_EQ(run->status.code, 0) << run->err;
        EXPECT_EQ(run->out, c.out);
    }
}

}  // namespace
}  // namespace kivo
