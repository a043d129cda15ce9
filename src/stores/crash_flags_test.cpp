/*
 * Checks the crash flag from both ends: what flagging writes, logs and returns, and what checking
 * later reads back. Tests control the input through the watch file and inspect the warning file
 * directly. The log is captured, so the line written for each flag can be compared too.
 */
#include "stores/crash_flags.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

class CrashFlagsTest : public test::StoreHomeTest {};

TEST_F(CrashFlagsTest, RecordJoinsTheWatchTextAndTheHint) {
    struct Case {
        std::optional<std::string> watch;
        std::string hint;
        std::string record;
    };
    // The "\xff" file exists but is not valid UTF-8, so it counts as missing and both fields
    // become "unknown". The hint is never trimmed here: "500: boom|\n" keeps its bar and newline.
    const Case cases[] = {
        {std::nullopt, "x", "unknown|unknown|crash:x"},
        {"a|b\n", "x", "a|b|crash:x"},
        {" \n \n", "x", "|crash:x"},
        {"", "x", "unknown|unknown|crash:x"},
        {"\xff", "x", "unknown|unknown|crash:x"},
        {"0.5|1.0", "", "0.5|1.0|crash:"},
        {"v", "500: boom|\n", "v|crash:500: boom|\n"},
    };
    for (const auto& c : cases) {
        // Without this removal the case with no watch file would see the text left by the case
        // before it.
        std::filesystem::remove(data() / "ollama_version_watch.txt");
        if (c.watch) write(data() / "ollama_version_watch.txt", *c.watch);
        CapturedLog log;
        EXPECT_EQ(flag_ollama_crash(env_, c.hint).value(), c.record);
        EXPECT_EQ(read(data() / "ollama_version_warning.txt"), c.record);
        EXPECT_EQ(log.err_lines(), std::vector<std::string>{"[Kivo] Ollama crash flagged: " + c.record});
    }
    EXPECT_EQ(mode_of(data() / "ollama_version_warning.txt"), 0600u);
}

TEST_F(CrashFlagsTest, CheckAnswersTheTrimmedFlagOrNull) {
    CapturedLog log;
    EXPECT_TRUE(check_ollama_warning(env_).value().is_null());
    // The newline is stored in the record, and the check trims it away.
    ASSERT_TRUE(flag_ollama_crash(env_, "first\n").ok());
    EXPECT_EQ(check_ollama_warning(env_).value(), "unknown|unknown|crash:first");
    ASSERT_TRUE(flag_ollama_crash(env_, "second").ok());
    EXPECT_EQ(check_ollama_warning(env_).value(), "unknown|unknown|crash:second");
    // An empty flag file is still readable, so the answer is an empty string rather than null.
    write(data() / "ollama_version_warning.txt", "");
    EXPECT_EQ(check_ollama_warning(env_).value(), "");
}

TEST_F(CrashFlagsTest, FlagCreatesTheDataFolderAndReportsAFailedWrite) {
    CapturedLog log;
    std::filesystem::remove_all(data());
    EXPECT_TRUE(flag_ollama_crash(env_, "x").ok());
    EXPECT_EQ(mode_of(data()), 0700u);
    std::filesystem::remove(data() / "ollama_version_warning.txt");
    // A directory under the flag's name makes the replacement fail, and it cannot be read as text
    // either, so one obstacle covers both the write error and the null answer.
    std::filesystem::create_directory(data() / "ollama_version_warning.txt");
    EXPECT_EQ(flag_ollama_crash(env_, "x").error(), "Is a directory");
    EXPECT_TRUE(check_ollama_warning(env_).value().is_null());
    EXPECT_EQ(flag_ollama_crash(no_home_, "x").error(), "No home dir");
    EXPECT_TRUE(check_ollama_warning(no_home_).value().is_null());
}

}  // namespace
}  // namespace kivo::stores
