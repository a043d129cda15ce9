#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "automation/automation_commands.h"
#include "automation/automation_test_support.h"
#include "common/file.h"

namespace kivo::automation {
namespace {

using test::answer_text;
using Argv = std::vector<std::string>;
namespace fs = std::filesystem;

class AutomationLaunch : public test::AutomationTest {};

TEST_F(AutomationLaunch, RevealStartsExplorerWithTheSelectSwitch) {
    // Its exit code and output are not looked at: once started, the path counts as revealed.
    answer_with("", 1, "whatever");
    EXPECT_EQ(answer_text(finder_reveal("/no/such dir/it's & | x")), "Revealed /no/such dir/it's & | x");
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 1u);
    // The switch and the path are two arguments, and the path carries no added quotes or escapes,
    // because Explorer is started directly and no shell or PowerShell parses the text.
    EXPECT_EQ(recorded[0].argv, (Argv{"explorer", "/select,", "/no/such dir/it's & | x"}));
}

TEST_F(AutomationLaunch, TrashAndSearchRunTheirScripts) {
    // Shared by the cases that search for "report"; the case with quotes in its pattern spells out
    // its whole script.
    const std::string search_tail =
        " -Recurse -ErrorAction SilentlyContinue | Where-Object { $_.Name -like '*report*' } | Select-Object "
        "-First "
        "30 -ExpandProperty FullName";
    // The fields are the case name, the command, what PowerShell prints, the expected script and
    // the expected answer. Line ends inside the output stay in the answer while the last one is
    // dropped. Only a missing folder selects the profile variable: an empty folder text is still a
    // folder and is passed as ''.
    const test::ScriptCase cases[] = {
        {"trash", [] { return finder_trash("C:\\Users\\o'k\\a.txt"); }, "",
         "$shell = New-Object -ComObject Shell.Application; "
         "$shell.Namespace(10).MoveHere('C:\\Users\\o''k\\a.txt')",
         "Moved to Recycle Bin: C:\\Users\\o'k\\a.txt"},
        {"search the profile", [] { return spotlight_search("report", std::nullopt); },
         "C:\\Users\\u\\Q1 Report.docx\r\nC:\\Users\\u\\report.txt\r\n",
         "Get-ChildItem -Path $env:USERPROFILE" + search_tail,
         "C:\\Users\\u\\Q1 Report.docx\r\nC:\\Users\\u\\report.txt"},
        {"search an empty folder text", [] { return spotlight_search("report", ""); }, "",
         "Get-ChildItem -Path ''" + search_tail, ""},
        {"search a folder", [] { return spotlight_search("report", "D:\\Bob's"); }, "",
         "Get-ChildItem -Path 'D:\\Bob''s'" + search_tail, ""},
        {"search for quotes", [] { return spotlight_search("$a`'b", "/x"); }, "",
         "Get-ChildItem -Path '/x' -Recurse -ErrorAction SilentlyContinue | Where-Object { $_.Name -like "
         "'*$a`''b*' } | Select-Object -First 30 -ExpandProperty FullName",
         ""},
    };
    expect_script_cases(cases);

    // These texts try to end the single-quoted string early. Reading the script back by
    // PowerShell's quoting rules must give the original text, with the fixed script following
    // directly after it.
    for (const auto& text : test::breakout_texts()) {
        answer_with("");
        ASSERT_TRUE(finder_trash(text));
        ASSERT_TRUE(spotlight_search(text, text));
        auto recorded = calls();
        // The trash script is the last call but one and the search script the last, in the order
        // of the two commands above.
        test::expect_quoted_at(recorded[recorded.size() - 2].argv[4], "MoveHere(", text, ")");
        const auto& search = recorded.back().argv[4];
        test::expect_quoted_at(search, "-Path ", text, " -Recurse");
        // Adding 6, the length of "-like ", puts the reader on the opening quote.
        auto pattern = test::read_single_quoted(search, search.find("-like ") + 6);
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->contents, "*" + text + "*");
        // Comparing everything after the closing quote shows that no part of the text spilled into
        // the script.
        EXPECT_EQ(search.substr(pattern->end), " } | Select-Object -First 30 -ExpandProperty FullName");
    }
}

TEST_F(AutomationLaunch, OpenHandsTheTextToXdgOpenAsOneArgument) {
    // A shell would split this at the space and the pipe and run the part in $( ). Finding it
    // whole in one argument below shows that no shell is involved.
    const std::string url = "https://example.org/a b?x=1&y=|%20;$(rm -rf ~)";
    EXPECT_EQ(answer_text(open_url(url)), "Opened " + url);
    EXPECT_EQ(answer_text(open_app("gnome-calculator")), "Opened gnome-calculator");
    EXPECT_EQ(answer_text(spotify_play_search("daft punk & co | x ")),
              "Searching Spotify for: daft punk & co | x ");
    auto recorded = calls();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].argv, (Argv{"xdg-open", url}));
    EXPECT_EQ(recorded[1].argv, (Argv{"xdg-open", "gnome-calculator"}));
    // Only spaces are encoded, including the one at the end; "&" and "|" go through as they are.
    // The answer above still shows the query as it was typed.
    EXPECT_EQ(recorded[2].argv, (Argv{"xdg-open", "spotify:search:daft%20punk%20&%20co%20|%20x%20"}));
}

TEST_F(AutomationLaunch, OpenFailuresSayWhy) {
    // What xdg-open writes is not read (what it starts inherits its output): its exit code says it.
    answer_with("", 3, "xdg-open: no method available for opening 'nope'\n");
    EXPECT_EQ(answer_text(open_app("nope")), "error: Open app error: no program was found to open it");
    // The same exit code 3 is still in force. The Spotify command adds no prefix of its own, so
    // the bare reason is the whole error.
    EXPECT_EQ(answer_text(spotify_play_search("a b")), "error: no program was found to open it");
    answer_with("", 2);
    EXPECT_EQ(answer_text(open_url("/missing.pdf")), "error: Open URL error: the file does not exist");
    answer_with("", 4);
    EXPECT_EQ(answer_text(open_app("x")), "error: Open app error: opening it failed");
}

TEST_F(AutomationLaunch, OptionWordsAreNotTargets) {
    const std::pair<std::function<Result<Json>()>, std::string> cases[] = {
        {[] { return open_url("--version"); }, "error: Open URL error: a target may not begin with \"-\""},
        {[] { return open_url("-"); }, "error: Open URL error: a target may not begin with \"-\""},
        {[] { return open_app("--help"); }, "error: Open app error: a target may not begin with \"-\""},
        {[] { return open_app("-x https://example.org"); },
         "error: Open app error: a target may not begin with \"-\""},
    };
    for (const auto& [run, answer] : cases) EXPECT_EQ(answer_text(run()), answer);
    // The refusal comes before anything is spawned. This has to be checked before the next
    // command, which does record a call.
    EXPECT_TRUE(calls().empty());
    // Inside a target a dash is nothing special.
    EXPECT_EQ(answer_text(open_app("gnome-calculator")), "Opened gnome-calculator");
}

// An opener that starts a program holding whatever output it was given, then exits with `code`.
TEST_F(AutomationLaunch, OpenWaitsForTheOpenerNotForWhatItStarted) {
    // Ends the background sleeps from a destructor, so they are also killed when a failed ASSERT
    // leaves the test early; otherwise each would run on for ten minutes.
    struct Started {
        std::vector<pid_t> pids;
        ~Started() {
            for (pid_t pid : pids) ::kill(pid, SIGKILL);
        }
    } started;
    const fs::path opener = standins_.bin_dir() / "xdg-open";
    const fs::path pid_file = standins_.bin_dir() / "opened.pid";
    for (int code : {0, 4}) {
        SCOPED_TRACE(code);
        // Opening a stream on the existing name would write into that file, or through a link to
        // its target; removing it first gives the script a file of its own.
        fs::remove(opener);
        {
            // The stream lives in its own block so that it is flushed and closed before the script
            // runs; Linux refuses to execute a file that is still open for writing.
            std::ofstream script(opener);
            // The shell writes the pid of the sleep before it exits, so the pid file is complete
            // once open_url has seen the exit. Only echo is redirected: the sleep keeps the output
            // it inherited, which is what the check below looks at.
            script << "#!/bin/sh\nsleep 600 &\necho $! > '" << pid_file.string() << "'\nexit " << code
                   << "\n";
        }
        // A file made by a stream has no execute permission.
        fs::permissions(opener, fs::perms(0755));
        auto answer = answer_text(open_url("https://example.org/"));
        auto pid_text = read_file_bytes(pid_file);
        ASSERT_TRUE(pid_text && !pid_text->empty());
        const pid_t pid = std::stoi(*pid_text);
        started.pids.push_back(pid);
        EXPECT_EQ(answer,
                  code == 0 ? "Opened https://example.org/" : "error: Open URL error: opening it failed");
        // What it started holds no pipe of this process.
        for (const char* fd : {"1", "2"}) {
            // The links can be read because the sleep is still running. Standard input is left
            // out, since a shell script gives its background commands /dev/null there anyway and
            // the check would prove nothing.
            EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / fd), "/dev/null")
                << fd;
        }
    }
}

TEST_F(AutomationLaunch, WeatherAsksForTheOneLineReport) {
    struct Case {
        std::optional<std::string> location;
        std::string url_in_script;
    };
    const Case cases[] = {
        {std::nullopt, "https://wttr.in/?format=3"},
        {"", "https://wttr.in/?format=3"},
        {"New York", "https://wttr.in/New York?format=3"},
        {"l'Aquila", "https://wttr.in/l''Aquila?format=3"},
        {"S\u00E3o Paulo", "https://wttr.in/S\u00E3o Paulo?format=3"},
        {"a/b?c#d%e\\f\ng\x7F", "https://wttr.in/a%2Fb%3Fc%23d%25e%5Cf%0Ag%7F?format=3"},
    };
    std::size_t made = 0;
    for (const auto& c : cases) {
        answer_with("New York: \u26C5 +8\u00B0C\n");
        EXPECT_EQ(answer_text(weather(c.location)), "New York: \u26C5 +8\u00B0C");
        auto recorded = calls();
        ASSERT_EQ(recorded.size(), ++made);
        EXPECT_EQ(recorded.back().argv[4],
                  "(Invoke-WebRequest -Uri '" + c.url_in_script + "' -TimeoutSec 5).Content");
    }
    for (const auto& text : test::breakout_texts()) {
        ASSERT_TRUE(weather(text));
        const auto script = calls().back().argv[4];
        auto quoted = test::read_single_quoted(script, script.find("-Uri ") + 5);
        ASSERT_TRUE(quoted);
        // The text is expected back unencoded, so this holds only while the breakout texts contain
        // none of the characters that weather percent-encodes.
        EXPECT_EQ(quoted->contents, "https://wttr.in/" + text + "?format=3");
    }
    answer_with("", 1, "Invoke-WebRequest : The operation has timed out.");
    EXPECT_EQ(answer_text(weather("Oslo")),
              "error: PowerShell failed: Invoke-WebRequest : The operation has timed out.");
}

TEST_F(AutomationLaunch, NowPlayingReadsTheWindowTitle) {
    const std::string script =
        "(Get-Process -Name 'Spotify' -ErrorAction SilentlyContinue | Where-Object { $_.MainWindowTitle -ne "
        "'' } | "
        "Select-Object -First 1).MainWindowTitle";
    answer_with("Daft Punk - One More Time\r\n");
    EXPECT_EQ(answer_text(spotify_now_playing()), R"({"track":"Daft Punk - One More Time"})");
    // A lone line end is trimmed to an empty text, which is the case reported as "not running".
    answer_with("\r\n");
    EXPECT_EQ(answer_text(spotify_now_playing()), R"({"track":"not running"})");
    for (const auto& call : calls()) EXPECT_EQ(call.argv[4], script);
    answer_with("", 1, "denied");
    EXPECT_EQ(answer_text(spotify_now_playing()), "error: PowerShell failed: denied");
}

TEST_F(AutomationLaunch, TextWithANulByteStartsNothing) {
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold just "a".
    const std::string nul("a\0b", 3);
    struct Case {
        std::function<Result<Json>()> run;
        std::string answer;
    };
    // The prefix shows which layer refused the text: commands that run PowerShell mostly share
    // one, Explorer and the two open commands have their own, and speech and Spotify search add
    // none.
    const Case cases[] = {
        {[&] { return kill_app(nul); }, "error: PowerShell error: text contains a NUL byte"},
        {[&] { return notify("t", nul); }, "error: PowerShell error: text contains a NUL byte"},
        {[&] { return image_convert(nul, "png"); }, "error: PowerShell error: text contains a NUL byte"},
        {[&] { return spotlight_search("x", nul); }, "error: PowerShell error: text contains a NUL byte"},
        {[&] { return weather(nul); }, "error: PowerShell error: text contains a NUL byte"},
        {[&] { return speak(nul, std::nullopt); }, "error: text contains a NUL byte"},
        {[&] { return finder_reveal(nul); }, "error: Explorer error: text contains a NUL byte"},
        {[&] { return open_url(nul); }, "error: Open URL error: text contains a NUL byte"},
        {[&] { return open_app(nul); }, "error: Open app error: text contains a NUL byte"},
        {[&] { return spotify_play_search(nul); }, "error: text contains a NUL byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer_text(c.run()), c.answer);
    EXPECT_TRUE(calls().empty());
}

TEST_F(AutomationLaunch, AbsentProgramsAreStartFailures) {
    // In force until the end of the test, so each start below fails.
    test::NoProgramsOnPath no_programs;
    EXPECT_EQ(answer_text(finder_reveal("/tmp")), "error: Explorer error: No such file or directory");
    EXPECT_EQ(answer_text(open_url("https://example.org")),
              "error: Open URL error: No such file or directory");
    EXPECT_EQ(answer_text(open_app("gedit")), "error: Open app error: No such file or directory");
    EXPECT_EQ(answer_text(spotify_play_search("x")), "error: No such file or directory");
    // "PowerShell error" marks a PowerShell that could not be started; one that ran and exited
    // with a failure code is reported as "PowerShell failed".
    EXPECT_EQ(answer_text(finder_trash("/tmp/x")), "error: PowerShell error: No such file or directory");
    EXPECT_EQ(answer_text(weather("Oslo")), "error: PowerShell error: No such file or directory");
}

}  // namespace
}  // namespace kivo::automation
