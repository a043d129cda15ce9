/*
 * Checks the runner's contract from outside: which arguments reach the program, how its exit code
 * and two output streams become a value or an error, and how text is quoted and cut into lines.
 * The runner tests set a prepared answer, call run_powershell and then look at the recorded calls.
 * One test puts a small shell script in PowerShell's place because it needs raw bytes, and the
 * quoting and line tests start no program.
 */
#include "automation/powershell.h"

#include <filesystem>
#include <fstream>

#include "automation/automation_test_support.h"

namespace kivo::automation {
namespace {

using test::AutomationTest;

class AutomationRunner : public AutomationTest {};

TEST_F(AutomationRunner, HandsTheScriptOverAsOneArgumentAndTrimsTheOutput) {
    struct Case {
        std::string out, err;
        std::string expected;
    };
    const Case cases[] = {
        {"", "", ""},
        {"\r\n\r\n  Name  Size\r\n  ----  ----\r\n\r\n", "", "Name  Size\r\n  ----  ----"},
        {"ok\n", "WARNING: something\n", "ok"},
    };
    // Line breaks, a dollar sign, a backtick and both kinds of quote have to arrive unchanged in
    // one argument, including the outer line breaks: only the output is trimmed, not the script.
    const std::string script = "\n$a = 'x'\nWrite-Output $a `n \"q\"\n";
    for (const auto& c : cases) {
        answer_with(c.out, 0, c.err);
        auto run = run_powershell(script);
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(*run, c.expected);
    }
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), std::size(cases));
    for (const auto& call : recorded) {
        EXPECT_EQ(call.argv, (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive",
                                                       "-Command", script}));
        EXPECT_EQ(call.stdin_text, "");
    }
}

TEST(AutomationRunnerBytes, InvalidUtf8IsReplaced) {
    // The recording stand-in speaks JSON texts only, so a two-line script writes the raw bytes.
    kivo::test::TempDir bin;
    auto program = bin.path() / "powershell";
    // The script text is the program's fourth argument, after the three switches, so "$4" picks
    // the exit code. The octal 303 251 is a valid two-byte character and stays, while 377 and 376
    // can't occur in UTF-8 and each become U+FFFD, the bytes EF BF BD.
    std::ofstream(program) << "#!/bin/sh\nprintf 'caf\\303\\251 \\377!\\n'; printf '\\376\\n' >&2; [ \"$4\" "
                              "= fail ] && exit 1; exit 0\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    kivo::test::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
    auto run = run_powershell("0");
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(*run, "caf\xC3\xA9 \xEF\xBF\xBD!");
    auto failed = run_powershell("fail");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "PowerShell failed: \xEF\xBF\xBD");
}

TEST_F(AutomationRunner, NonZeroExitIsAFailureWithTheTrimmedErrorOutput) {
    answer_with("ignored output\n", 1, "\r\nStop-Process : Access is denied.\r\n");
    auto failed = run_powershell("Stop-Process -Name 'x'");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "PowerShell failed: Stop-Process : Access is denied.");

    // With nothing on stderr the message ends right after its prefix.
    answer_with("", 2, "");
    auto silent = run_powershell("exit 2");
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "PowerShell failed: ");
}

TEST_F(AutomationRunner, AbsentPowerShellAndNulBytesAreStartFailures) {
    // The length is given because a plain literal would be cut at the NUL; 26 counts that byte and
    // both apostrophes.
    auto nul = run_powershell(std::string("Set-Clipboard -Value 'a\0b'", 26));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "PowerShell error: text contains a NUL byte");
    EXPECT_TRUE(calls().empty());

    test::NoProgramsOnPath no_programs;
    auto absent = run_powershell("Get-Clipboard");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(), "PowerShell error: No such file or directory");
}

TEST(AutomationQuoting, EscapePsQuotesDoublesEverySingleQuoteCharacter) {
    struct Case {
        std::string in, out;
    };
    // U+2017 and U+201C end in the bytes 97 and 9C, one below and one above the doubled range, so
    // they catch a wrong bound.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"O'Brien", "O''Brien"},
        {"O\u2019Brien", "O\u2019\u2019Brien"},
        {"'\u2018\u2019\u201A\u201B'", "''\u2018\u2018\u2019\u2019\u201A\u201A\u201B\u201B''"},
        // Neighbours of the quotation marks and everything PowerShell would expand elsewhere stay.
        {"\u201C\u201D\u2017\u201C $x `n \"q\"\r\n", "\u201C\u201D\u2017\u201C $x `n \"q\"\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_ps_quotes(c.in), c.out) << c.in;
    for (const auto& text : test::breakout_texts()) {
        test::expect_quoted_at("$v = '" + escape_ps_quotes(text) + "'; done", "$v = ", text, "; done");
    }
}

TEST(AutomationQuoting, OutputLinesKeepInnerEmptyLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_output_lines(""), Lines{});
    EXPECT_EQ(split_output_lines("one"), Lines{"one"});
    // The "\r" goes only together with a following "\n", so the last "d\r" keeps it, and the empty
    // line between b and c is kept.
    EXPECT_EQ(split_output_lines("a\r\nb\r\n\r\nc\nd\r"), (Lines{"a", "b", "", "c", "d\r"}));
    EXPECT_EQ(split_output_lines("a\n"), Lines{"a"});
}

}  // namespace
}  // namespace kivo::automation
