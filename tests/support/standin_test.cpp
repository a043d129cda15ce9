#include "support/standin.h"

#include <gtest/gtest.h>

#include "support/run_shell.h"

namespace kivo::test {
namespace {

TEST(Standin, RecordsArgvStdinAndEnvironmentAndAnswersFromItsScenario) {
    StandinFolder fakes({"powershell", "xdg-open"});
    fakes.set_scenario(nlohmann::ordered_json::parse(R"({
        "powershell": [
            {"contains": ["Get-Volume"], "call": 1, "stdout": "50\n"},
            {"contains": ["Get-Volume"], "stdout": "later\n"},
            {"args": ["-Command", "fail"], "stderr": "bad thing\n", "exit": 3}
        ],
        "*": [{"stdout": "fallback\n"}]
    })"));
    ScopedStandinEnv env(fakes);

    // The variable before the program name applies to this one command, so the second call must
    // not show it.
    const auto first =
        run_shell("printf 'in put' | EXTRA=yes powershell -NoProfile -Command 'Get-Volume | x'");
    EXPECT_EQ(first.out, "50\n");
    EXPECT_EQ(first.exit_code, 0);
    // The same text matches again, but the first rule is tied to call 1, so the second rule
    // answers "later".
    EXPECT_EQ(run_shell("powershell -Command Get-Volume </dev/null").out, "later\n");
    // run_shell collects standard output alone, hence the redirect that brings the error text into
    // it.
    const auto failing = run_shell("powershell -Command fail </dev/null 2>&1");
    EXPECT_EQ(failing.out, "bad thing\n");
    EXPECT_EQ(failing.exit_code, 3);
    EXPECT_EQ(run_shell("xdg-open 'https://example.org/a b' </dev/null").out, "fallback\n");

    const auto calls = fakes.calls();
    // Fatal on a mismatch, because the checks below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "powershell");
    EXPECT_EQ(calls[0].argv,
              (std::vector<std::string>{"powershell", "-NoProfile", "-Command", "Get-Volume | x"}));
    EXPECT_EQ(calls[0].stdin_text, "in put");
    EXPECT_EQ(calls[0].env.at("EXTRA"), "yes");
    EXPECT_FALSE(calls[1].env.contains("EXTRA"));
    EXPECT_EQ(calls[3].argv, (std::vector<std::string>{"xdg-open", "https://example.org/a b"}));
}

TEST(Standin, WithoutScenarioItSaysNothingAndSucceeds) {
    StandinFolder fakes({"osascript"});
    ScopedStandinEnv env(fakes);
    const auto result = run_shell("osascript -e 'beep' </dev/null");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(fakes.calls().size(), 1u);
    EXPECT_EQ(fakes.calls()[0].argv, (std::vector<std::string>{"osascript", "-e", "beep"}));
}

}  // namespace
}  // namespace kivo::test
