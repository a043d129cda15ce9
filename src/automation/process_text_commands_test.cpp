/*
 * Checks the process, clipboard, text and speech commands by the script each one hands to
 * PowerShell and the answer it makes from a prepared output. Most tests set the output first, run
 * the command and then compare the recorded call, so no real process list or clipboard is
 * involved. Speech is tested apart, since its process is not waited for and the test has to do
 * that itself before it reads the record.
 */
#include <functional>

#include "automation/automation_commands.h"
#include "automation/automation_test_support.h"
#include "automation/powershell.h"

namespace kivo::automation {
namespace {

using test::answer_text;

class AutomationProcessText : public test::AutomationTest {};

// The expected scripts are written out here a second time, so a change to a command's script has
// to be made in both places.
const std::string kVoicesScript =
    "Add-Type -AssemblyName System.Speech; $s = New-Object System.Speech.Synthesis.SpeechSynthesizer; "
    "$s.GetInstalledVoices() | ForEach-Object { $_.VoiceInfo.Name }";
const std::string kAppsScript =
    "Get-Process | Where-Object {$_.MainWindowTitle -ne ''} | Select-Object -ExpandProperty ProcessName "
    "-Unique | "
    "Sort-Object";

// Takes the number as text, so the expected script does not depend on the formatting under test.
std::string top_script(const char* count) {
    return std::string("Get-Process | Sort-Object CPU -Descending | Select-Object -First ") + count +
           " Name, @{N='CPU(s)';E={[math]::Round($_.CPU,1)}}, @{N='RAM(MB)';E={[math]::Round($_.WS/1MB,0)}} "
           "| "
           "Format-Table | Out-String";
}

TEST_F(AutomationProcessText, EachCommandRunsItsScriptAndAnswersFromItsOutput) {
    // The outputs carry outer line breaks to show what trimming does to each answer. For the
    // clipboard count, "one two\r\nthree" is left: 7 + 2 + 5 = 14 bytes, three words and two
    // lines. The blank line between two app names stays as an empty name.
    const test::ScriptCase cases[] = {
        {"apps", list_running_apps, "\r\nchrome\r\nCode\r\n\r\nexplorer\r\n", kAppsScript,
         R"(["chrome","Code","","explorer"])"},
        {"no apps", list_running_apps, "\r\n", kAppsScript, "[]"},
        {"top default", [] { return top_processes(std::nullopt); }, "\r\nName CPU(s)\r\n", top_script("10"),
         "Name CPU(s)"},
        {"top none", [] { return top_processes(0); }, "", top_script("0"), ""},
        {"top 4294967295", [] { return top_processes(4294967295u); }, "t", top_script("4294967295"), "t"},
        {"kill", [] { return kill_app("O'Brien's app"); }, "ignored",
         "Stop-Process -Name 'O''Brien''s app' -Force -ErrorAction SilentlyContinue",
         "Killed: O'Brien's app"},
        {"clipboard read", clipboard_read, "\r\n line one\r\nline two \r\n", "Get-Clipboard",
         "line one\r\nline two"},
        {"clipboard write", [] { return clipboard_write("$HOME costs `$5 \u2019"); }, "",
         "Set-Clipboard -Value '$HOME costs `$5 \u2019\u2019'", "copied"},
        {"count the clipboard", [] { return word_count(std::nullopt); }, "\r\n\r\n one two\r\nthree \r\n\r\n",
         "Get-Clipboard", R"({"words":3,"characters":14,"lines":2})"},
        {"voices", speak_voices, "Microsoft David Desktop\r\nMicrosoft Zira Desktop\r\n", kVoicesScript,
         R"(["Microsoft David Desktop","Microsoft Zira Desktop"])"},
    };
    expect_script_cases(cases);
}

TEST_F(AutomationProcessText, CallerTextStaysInsideItsQuotes) {
    for (const auto& text : test::breakout_texts()) {
        answer_with("");
        EXPECT_EQ(answer_text(kill_app(text)), "Killed: " + text);
        EXPECT_EQ(answer_text(clipboard_write(text)), "copied");
        auto recorded = calls();
        // The record grows with each pass, so this pass's two calls are found from its end: the
        // kill comes second to last, the clipboard write last.
        ASSERT_GE(recorded.size(), 2u);
        // Element 4 is the script, after the program name and three switches.
        test::expect_quoted_at(recorded[recorded.size() - 2].argv[4], "Stop-Process -Name ", text,
                               " -Force -ErrorAction SilentlyContinue");
        test::expect_quoted_at(recorded.back().argv[4], "Set-Clipboard -Value ", text, "");
        // Compares lengths as well, so nothing can follow the closing quote: the frame has 23
        // characters, and a'b adds 4 after doubling, 27 in all.
        EXPECT_EQ(recorded.back().argv[4].size(),
                  std::string("Set-Clipboard -Value ''").size() + escape_ps_quotes(text).size());
    }
}

TEST_F(AutomationProcessText, RunnerFailuresPassThroughUnchanged) {
    const std::function<Result<Json>()> commands[] = {
        list_running_apps, [] { return top_processes(3); },     [] { return kill_app("x"); },
        clipboard_read,    [] { return clipboard_write("x"); }, [] { return word_count(std::nullopt); },
        speak_voices,
    };
    // Set once for the whole loop. The output "out" must not show up in an answer, because the
    // exit code is 1.
    answer_with("out", 1, "Get-Clipboard : failed\r\n");
    for (const auto& command : commands) {
        EXPECT_EQ(answer_text(command()), "error: PowerShell failed: Get-Clipboard : failed");
    }
}

TEST_F(AutomationProcessText, WordCountCountsAGivenTextWithoutTheClipboard) {
    struct Case {
        std::string text;
        std::uint64_t words, characters, lines;
    };
    // The row with U+3000 has 3+1+3+1+3+1+2 = 14 bytes. Its closing U+0085 parts words but ends no
    // line, so the line count stays 1. In the last row each accented letter takes two bytes, which
    // makes 19.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"a b\nc", 3, 5, 2},
        {"a b\nc\n", 3, 6, 2},
        {"a\u00A0b", 2, 4, 1},
        {"\u3000x\u2003y\u205Fz\u0085", 3, 14, 1},
        {"\n\n", 0, 2, 2},
        {"  \t ", 0, 4, 1},
        {"caf\u00E9 \u00FCber\r\nna\u00EFve", 3, 19, 2},
    };
    for (const auto& c : cases) {
        auto counted = word_count(c.text);
        ASSERT_TRUE(counted);
        EXPECT_EQ(*counted, (Json{{"words", c.words}, {"characters", c.characters}, {"lines", c.lines}}))
            << c.text;
        // The first nine characters of the written JSON show that "words" comes first.
        EXPECT_EQ(counted->dump().substr(0, 9), "{\"words\":");
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(AutomationProcessText, SpeakStartsItsOwnPowerShellWithoutWaiting) {
    auto started = start_speech("it's $name");
    ASSERT_TRUE(started) << started.error();
    // start_speech returns while the process may still be running, so its call is sure to be
    // recorded only after this wait.
    auto ended = started->wait();
    ASSERT_TRUE(ended);
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].argv, (std::vector<std::string>{
                                    "powershell", "-NoProfile", "-Command",
                                    "Add-Type -AssemblyName System.Speech; $s = New-Object "
                                    "System.Speech.Synthesis.SpeechSynthesizer; $s.Speak('it''s $name')"}));

    // A failing speech is not seen: the answer comes once the process has started.
    answer_with("", 1, "no speech");
    // Holds the child beyond the starter's return; speak itself hands out nothing to wait on.
    std::optional<Child> kept;
    auto answer = speak_started_by("hello", [&](std::string_view text) -> Result<void> {
        auto child = start_speech(text);
        if (!child) return err(std::move(child).error());
        kept.emplace(std::move(*child));
        return {};
    });
    EXPECT_EQ(answer_text(answer), "speaking");
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->wait());
    EXPECT_EQ(calls().size(), 2u);

    test::NoProgramsOnPath no_programs;
    // The bare system message, without the prefix that run_powershell would add.
    EXPECT_EQ(answer_text(speak("hello", std::nullopt)), "error: No such file or directory");
}

}  // namespace
}  // namespace kivo::automation
