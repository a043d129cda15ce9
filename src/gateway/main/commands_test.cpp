#include "gateway/main/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace kivo::gateway {
namespace {

namespace fs = std::filesystem;

struct Call {
    std::string program;
    std::vector<std::string> args;
};

// Records each run and answers a fixed outcome.
struct Recorder {
    std::vector<Call> calls;
    Result<std::string> outcome = std::string("out");
    ProgramRunner runner() {
        return [this](const std::string& p, const std::vector<std::string>& a) -> Result<std::string> {
            calls.push_back({p, a});
            return outcome;
        };
    }
};

TEST(GatewayCommands, EachCommandRunsItsLineOrScript) {
    struct Case {
        const char* name;
        Json args;
        const char* program;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"shell", Json::object(), "sh", ""},
        {"shell", Json{{"command", "ls -l"}}, "sh", "ls -l"},
        {"tool_run_command", Json{{"command", "echo hi"}}, "sh", "echo hi"},
        {"shell", Json::array({"command", "x"}), "sh", ""},
        {"shell", Json{{"command", 5}}, "sh", ""},
        {"notify", Json(), "osascript", "display notification \"\" with title \"Kivo\""},
        {"notify", Json{{"title", nullptr}, {"body", "a \"b\" \\c"}}, "osascript",
         "display notification \"a \\\"b\\\" \\\\c\" with title \"Kivo\""},
        {"notify", Json{{"title", ""}, {"body", "x"}}, "osascript",
         "display notification \"x\" with title \"\""},
        {"weather", Json{{"location", "New York"}}, "sh",
         "curl -s 'https://wttr.in/New York?format=%C+%t+%w'"},
        {"weather", Json{{"location", "l'Aquila"}}, "sh",
         "curl -s 'https://wttr.in/l'\\''Aquila?format=%C+%t+%w'"},
        {"weather", Json{{"location", "a/b?c#d%e[1]{2}\\\n"}}, "sh",
         "curl -s 'https://wttr.in/a%2Fb%3Fc%23d%25e%5B1%5D%7B2%7D%5C%0A?format=%C+%t+%w'"},
        {"wifi_status", Json(), "sh", "networksetup -getairportnetwork en0"},
        {"system_battery", Json(), "sh", "pmset -g batt"},
        {"clipboard_read", Json(), "sh", "pbpaste"},
        {"clipboard_write", Json{{"text", "it's \\n"}}, "sh", "printf '%s\\n' 'it'\\''s \\n' | pbcopy"},
        {"imessage_send", Json{{"to", "+1\"x"}, {"message", "hi"}}, "osascript",
         "tell application \"Messages\"\nsend \"hi\" to buddy \"+1\\\"x\" of service \"iMessage\"\nend tell"},
        {"script_applescript", Json{{"code", "return 1"}}, "osascript", "return 1"},
        {"spotify_now_playing", Json(), "osascript", spotify_script()},
        {"calendar_today", Json(), "osascript", calendar_script()},
        {"screenshot", Json(), "sh", screenshot_line()},
        {"screen_capture", Json(), "sh", screenshot_line()},
    };
    for (const auto& c : cases) {
        Recorder r;
        auto answer = execute_command(c.name, c.args, r.runner());
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(*answer, Json("out")) << c.name;
        ASSERT_EQ(r.calls.size(), 1u) << c.name;
        EXPECT_EQ(r.calls[0].program, c.program) << c.name;
        ASSERT_EQ(r.calls[0].args.size(), 2u) << c.name;
        EXPECT_EQ(r.calls[0].args[0], std::string(c.program) == "sh" ? "-c" : "-e") << c.name;
        EXPECT_EQ(r.calls[0].args[1], c.line) << c.name << " " << c.args.dump();
    }
}

TEST(GatewayCommands, MessageReadingChoosesScriptAndLimit) {
    struct Case {
        Json args;
        bool chat;
        unsigned long long limit;
    };
    const std::vector<Case> cases = {
        {Json{{"from", "bob"}, {"limit", 5}}, true, 5},
        {Json{{"from", ""}}, true, 10},
        {Json{{"from", nullptr}, {"limit", -1}}, false, 10},
        {Json{{"from", 3}, {"limit", 2.5}}, false, 10},
        {Json{{"limit", "5"}}, false, 10},
        {Json{{"limit", 0}}, false, 0},
        {Json::array(), false, 10},
    };
    for (const auto& c : cases) {
        Recorder r;
        ASSERT_TRUE(execute_command("imessage_read", c.args, r.runner()));
        std::string expected =
            c.chat ? chat_script(c.args["from"].get<std::string>(), c.limit) : database_script(c.limit);
        EXPECT_EQ(r.calls.at(0).args.at(1), expected) << c.args.dump();
    }
    EXPECT_NE(chat_script("a\"b", 3).find("chat id \"iMessage;-;a\\\"b\""), std::string::npos);
    EXPECT_NE(chat_script("x", 3).find("(minimum of {count of msgs, 3})"), std::string::npos);
    EXPECT_NE(database_script(7).find("ORDER BY message.date DESC LIMIT 7\\\"\""), std::string::npos);
}

TEST(GatewayCommands, FailuresUnknownNamesAndSystemInfo) {
    Recorder r;
    r.outcome = err("boom");
    EXPECT_EQ(execute_command("shell", Json(), r.runner()).error(), "boom");
    for (const char* name : {"SHELL", "", "stream_chat", "nope"}) {
        EXPECT_EQ(execute_command(name, Json(), r.runner()).error(), std::string("Unknown command: ") + name);
    }
    Json info = execute_command("get_system_info", Json(), r.runner()).value();
    EXPECT_EQ(info.dump(), R"({"gateway":true,"hostname":"","os":"Linux","version":"0.2.0"})");
    Recorder ok;
    ok.outcome = std::string(" box\n");
    EXPECT_EQ(execute_command("get_system_info", Json(), ok.runner()).value()["hostname"], "box");
}

TEST(GatewayCommands, RunnerAnswersTrimmedOutputOrError) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"-c", ""}, true, ""},
        {{"-c", "printf ' hi \\n\\n'; echo warn >&2"}, true, "hi"},
        {{"-c", "echo lost; echo ' why ' >&2; exit 1"}, false, "why"},
        {{"-c", "echo lost; exit 3"}, false, ""},
        {{"-c", "printf 'a\\377b'"},
         true,
         "a\xEF\xBF\xBD"
         "b"},
        {{"-c", "kill -9 $$"}, false, ""},
        {{"-c", "cat"}, true, ""},  // stdin is closed
    };
    for (const auto& c : cases) {
        auto r = run_program("sh", c.args);
        ASSERT_EQ(r.ok(), c.ok) << c.args[1];
        EXPECT_EQ(r.ok() ? *r : r.error(), c.text) << c.args[1];
    }
    EXPECT_EQ(run_program("kivo-no-such-program", {}).error(), "No such file or directory");
}

// The quoted lines, run by the real sh with stand-in programs, deliver caller text as one
// argument and run nothing else.
TEST(GatewayCommands, QuotedTextNeverEscapesItsWord) {
    test::TempDir temp;
    const fs::path dir = temp.path();
    for (const char* name : {"curl", "pbcopy"}) {
        fs::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << (dir / name).string()
                         << ".args\"\ncat > \"" << (dir / name).string() << ".stdin\"\n";
        ::chmod(p.c_str(), 0755);
    }
    const std::string probe = "'; touch " + (dir / "pwned").string() + "; '";
    auto run_line = [&](const std::string& line) {
        std::string cmd = "PATH=" + dir.string() + ":$PATH sh -c '" + shell_quote(line) + "' </dev/null";
        return std::system(cmd.c_str());
    };
    auto read = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    EXPECT_EQ(run_line(weather_line(probe)), 0);
    EXPECT_EQ(read(dir / "curl.args"),
              "-s|https://wttr.in/" + weather_path_escape(probe) + "?format=%C+%t+%w|");
    EXPECT_EQ(run_line(clipboard_line(probe + " \\n $HOME")), 0);
    EXPECT_EQ(read(dir / "pbcopy.stdin"), probe + " \\n $HOME\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
}  // namespace kivo::gateway
