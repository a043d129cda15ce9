#pragma once
// Test helpers for the desktop commands: recording stand-ins for powershell, explorer and
// xdg-open first on PATH, canned answers, and a reader for PowerShell's single-quoted strings.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "support/standin.h"
#include "support/temp_home.h"

namespace kivo::automation::test {

// The answer of a command as the dispatcher would send it: the value, or the error text.
inline std::string answer_text(const Result<Json>& r) {
    if (!r) return "error: " + r.error();
    return r->is_string() ? r->get<std::string>() : r->dump();
}

// One command run against canned output: the script the runner must pass and the answer.
struct ScriptCase {
    const char* what;
    std::function<Result<Json>()> run;
    std::string output;  // what the stand-in prints
    std::string script;  // what it must have received
    std::string answer;  // answer_text of the result
};

// Every test gets fresh stand-ins first on PATH; without a scenario they print nothing and exit 0.
class AutomationTest : public ::testing::Test {
  protected:
    AutomationTest() : standins_({"powershell", "explorer", "xdg-open"}), env_(standins_) {}

    // Every stand-in answers with this output and exit code.
    void answer_with(std::string_view out, int exit_code = 0, std::string_view err = "") {
        Json rule = {{"stdout", std::string(out)}, {"stderr", std::string(err)}, {"exit", exit_code}};
        standins_.set_scenario(Json{{"*", Json::array({rule})}});
    }

    std::vector<kivo::test::StandinCall> calls() const { return standins_.calls(); }

    // The script of the one powershell call made so far; fails the test for any other argv.
    std::string only_script() const {
        auto recorded = calls();
        if (recorded.size() != 1) {
            ADD_FAILURE() << "expected one call, got " << recorded.size();
            return {};
        }
        const auto& argv = recorded[0].argv;
        if (argv.size() != 5 || argv[0] != "powershell" || argv[1] != "-NoProfile" ||
            argv[2] != "-NonInteractive" || argv[3] != "-Command") {
            ADD_FAILURE() << "not a runner call: " << Json(argv).dump();
            return {};
        }
        EXPECT_EQ(recorded[0].stdin_text, "");
        return argv[4];
    }

    // Runs the cases in turn: each makes one runner call with its script and gives its answer.
    template <class Cases>
    void expect_script_cases(const Cases& cases) {
        std::size_t made = 0;
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(c.what);
            answer_with(c.output);
            EXPECT_EQ(answer_text(c.run()), c.answer);
            auto recorded = calls();
            ASSERT_EQ(recorded.size(), ++made);
            EXPECT_EQ(recorded.back().argv,
                      (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                                c.script}));
        }
    }

    kivo::test::StandinFolder standins_;
    kivo::test::ScopedStandinEnv env_;
};

// A PATH on which none of the platform's programs can be found.
class NoProgramsOnPath {
  public:
    NoProgramsOnPath() : path_("PATH", empty_.path().string()) {}

  private:
    kivo::test::TempDir empty_;
    kivo::test::ScopedEnv path_;
};

// PowerShell's single-quoted string that opens at `open` (an apostrophe or one of the four
// single quotation marks): its contents and the index just past its closing quote, or nullopt
// when it never closes. Inside it two quote characters in a row stand for the first one.
struct QuotedString {
    std::string contents;
    std::size_t end = 0;
};
inline std::size_t quote_length_at(std::string_view s, std::size_t i) {
    if (i < s.size() && s[i] == '\'') return 1;
    if (i + 2 < s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' &&
        static_cast<unsigned char>(s[i + 2]) >= 0x98 && static_cast<unsigned char>(s[i + 2]) <= 0x9B) {
        return 3;
    }
    return 0;
}
inline std::optional<QuotedString> read_single_quoted(std::string_view script, std::size_t open) {
    std::size_t opening = quote_length_at(script, open);
    if (opening == 0) return std::nullopt;
    QuotedString out;
    std::size_t i = open + opening;
    while (i < script.size()) {
        std::size_t q = quote_length_at(script, i);
        if (q == 0) {
            out.contents.push_back(script[i++]);
            continue;
        }
        std::size_t next = quote_length_at(script, i + q);
        if (next == 0) {
            out.end = i + q;
            return out;
        }
        out.contents.append(script.substr(i, q));
        i += q + next;
    }
    return std::nullopt;
}

// The caller texts every quoting test sends: each quote character followed by a command.
inline std::vector<std::string> breakout_texts() {
    std::vector<std::string> texts;
    for (const char* quote : {"'", "\u2018", "\u2019", "\u201A", "\u201B"}) {
        texts.push_back(std::string("x") + quote + "; Write-Output PWNED");
    }
    texts.push_back("$env:HOME `n \"double\" @(1) $(Write-Output PWNED)");
    return texts;
}

// Checks that `text`, placed by the command after `prefix` in the script, is one whole
// single-quoted string whose contents are exactly `text` and after which `suffix` follows.
inline void expect_quoted_at(std::string_view script, std::string_view prefix, std::string_view text,
                             std::string_view suffix) {
    auto at = script.find(prefix);
    ASSERT_NE(at, std::string_view::npos) << "no " << prefix << " in " << script;
    auto quoted = read_single_quoted(script, at + prefix.size());
    ASSERT_TRUE(quoted) << "string never closes in " << script;
    EXPECT_EQ(quoted->contents, text) << script;
    EXPECT_EQ(script.substr(quoted->end, suffix.size()), suffix) << script;
}

}  // namespace kivo::automation::test
