/*
 * Tests the application commands first as plain functions and then through the dispatcher. The
 * fixture replaces the machine's surroundings: a shell script stands in for sysctl by way of PATH,
 * and meminfo and the token are files in a temporary folder. Port tests run against small local
 * HTTP servers, and a fake window records whether its tools are open. Most cases sit in tables
 * whose loops name the current case with SCOPED_TRACE, so a failure tells which input caused it.
 */
#include "main/app_commands.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "common/text.h"
#include "main/secret_store.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds the temporary folder and the PATH override for one test. Member order matters: dir_ is
// initialised from temp_, and path_ is declared last, so PATH is put back before the folder goes
// away.
class AppCommands : public ::testing::Test {
  protected:
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }

    // A stand-in sysctl first on PATH: it records its arguments and prints the file named by
    // its second argument, or first runs `brand_script` for the brand key.
    void fake_sysctl(const std::string& brand, const std::string& brand_script = "") {
        fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        // The file is named after the sysctl key, so the script can find its answer from its
        // second argument alone.
        write(dir_ / "machdep.cpu.brand_string", brand);
        // Each argument is followed by "|" and appended, so the record grows over all calls made
        // in one test.
        std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + (dir_ / "argv").string() + "'\n";
        // For any key but the brand, the test in brackets fails and the script simply goes on to
        // the cat line.
        if (!brand_script.empty())
            script += "[ \"$2\" = machdep.cpu.brand_string ] && " + brand_script + "\n";
        script += "cat '" + dir_.string() + "/'\"$2\"\n";
        write(bin / "sysctl", script);
        ::chmod((bin / "sysctl").c_str(), 0755);
        // The original PATH stays behind the fake folder because the script itself needs cat and
        // sleep from it.
        set_path(bin.string() + ":" + original_path_);
    }

    // Gives empty text when the script has not run yet, since the file cannot be opened then.
    std::string recorded_argv() {
        std::ifstream in(dir_ / "argv");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // No ports to probe, and memory read from the test's own meminfo file.
    SystemInfoOptions no_ports() {
        SystemInfoOptions o;
        o.ports.clear();
        o.meminfo = dir_ / "meminfo";
        return o;
    }

    test::TempDir temp_;
    const fs::path dir_ = temp_.path();
    // PATH as the test started, and the one set for it (put back when the test ends).
    const std::string original_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::optional<test::ScopedEnv> path_;
    // emplace destroys the earlier override before it makes the new one, so repeated calls in a
    // loop do not stack up.
    void set_path(const std::string& value) { path_.emplace("PATH", value); }
};

TEST_F(AppCommands, SystemInfoReadsTheBrandFromSysctl) {
    struct Case {
        std::string brand;
        std::string chip_gen;
        bool metal_strict;
    };
    // The table covers the splitting rules: a lone "M" is too short and is passed over in favour
    // of "M3Pro", U+3000 is a three-byte separator, and a lower-case "m5" or an "MX" without a
    // digit gives no generation.
    const Case cases[] = {
        {"Apple M5", "M5", true},
        {"Apple M5 Pro", "M5", true},
        {"Apple M10", "M10", false},
        {"Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", "", false},
        {"M Apple M3Pro", "M3Pro", false},
        {"Apple M5Pro", "M5Pro", false},
        {"Apple\u3000M6", "M6", true},
        {"  Apple M8\n", "M8", true},
        {"m5 MX M", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brand);
        fake_sysctl(c.brand);
        Json info = get_system_info(no_ports());
        EXPECT_EQ(info["chipId"], std::string(trim_unicode(c.brand)));
        EXPECT_EQ(info["chipGen"], c.chip_gen);
        EXPECT_EQ(info["metalStrict"], c.metal_strict);
    }
    // Thirty characters cover the first call's two arguments and the "-n" of the second, which
    // shows that nothing else was passed in between.
    EXPECT_EQ(recorded_argv().substr(0, 30), "-n|machdep.cpu.brand_string|-n");
}

// The memory is MemTotal of /proc/meminfo in whole GiB, rounded up: the kernel reports a little
// less than is installed.
TEST_F(AppCommands, SystemInfoMemoryFromMeminfo) {
    set_path(dir_.string());  // no sysctl: the memory must not depend on it
    struct Case {
        std::string meminfo;
        std::uint64_t ram_gb;
    };
    // 16777216 kB is exactly 16 GiB, and one kB more rounds up to 17. The cases that give 0
    // include a missing or different unit, a sign, a number one past the 64-bit maximum, and keys
    // that only contain the wanted one.
    const Case cases[] = {
        {"MemTotal:       24379572 kB\nMemFree:         1234 kB\n", 24},
        {"MemFree:         1234 kB\nMemTotal:       16777216 kB\n", 16},
        {"MemTotal:       16777217 kB\n", 17},
        {"MemTotal:              1 kB", 1},
        {"MemTotal:              0 kB\n", 0},
        {"MemTotal:       16777216\n", 0},
        {"MemTotal:       16777216 MB\n", 0},
        {"MemTotal:       -16777216 kB\n", 0},
        {"MemTotal:       18446744073709551616 kB\n", 0},
        {"MemTotalX:      16777216 kB\nSwapMemTotal: 16777216 kB\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meminfo);
        write(dir_ / "meminfo", c.meminfo);
        EXPECT_EQ(get_system_info(no_ports())["ramGB"], c.ram_gb);
    }
    // With the file gone the read fails, and the memory stays at its starting value of 0.
    fs::remove(dir_ / "meminfo");
    EXPECT_EQ(get_system_info(no_ports())["ramGB"], 0);
    // This machine's own.
    EXPECT_GT(get_system_info(SystemInfoOptions{.ports = {}})["ramGB"], 0);
}

TEST_F(AppCommands, SystemInfoWithoutSysctlOrWithAHangingOne) {
    set_path(dir_.string());
    // Comparing the whole text pins the set of members as well as their values, so a new member
    // must be added here too.
    EXPECT_EQ(write_json(get_system_info(no_ports())),
              R"({"arch":"x86_64","chipGen":"","chipId":"","kivoVersion":")" + std::string(kKivoVersion) +
                  R"(","metalStrict":false,"ollamaPorts":[],"platform":"linux","ramGB":0})");

    // The sleep is a child of the script's shell and inherits its output pipe, so ending the shell
    // alone would leave the pipe open. The brand would be printed only after the sleep.
    fake_sysctl("Apple M5", "sleep 30");
    auto options = no_ports();
    // Well below the script's 30 seconds, so the limit is what ends the call.
    options.child_limit = 1s;
    Json info = get_system_info(options);
    EXPECT_EQ(info["chipId"], "");  // killed at the limit
    EXPECT_EQ(info["chipGen"], "");
}

TEST_F(AppCommands, SystemInfoListsAnsweringPorts) {
    auto ok = test::start_status_server(200);
    auto also_ok = test::start_status_server(200);
    auto not_found = test::start_status_server(404);
    auto silent = test::start_status_server(0);
    // Answering servers get the generous wait, so a loaded machine cannot drop one.
    SystemInfoOptions options;
    options.child_limit = test::kEventWait;
    // The two good servers are listed in the opposite order to their creation, with a 404 and a
    // closed port among them; the expected list follows this order and drops the others.
    options.ports = {not_found->port(), also_ok->port(), test::unused_loopback_port(), ok->port()};
    EXPECT_EQ(get_system_info(options)["ollamaPorts"], Json::array({also_ok->port(), ok->port()}));
    // A server that never answers is left out once the limit passes.
    options.child_limit = 1s;
    options.ports = {silent->port()};
    EXPECT_EQ(get_system_info(options)["ollamaPorts"], Json::array());
}

TEST_F(AppCommands, GatewayToken) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: no file
        bool ok;
        std::string answer;
    };
    const Case cases[] = {
        {"token and a line break", "0123456789abcdef0123456789abcdef\n", true,
         "0123456789abcdef0123456789abcdef"},
        {"empty file", "", true, ""},
        {"blanks only", " \t\r\n", true, ""},
        {"missing file", std::nullopt, false, "No such file or directory"},
        {"not UTF-8", "ab\xff", false, "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the folder for each case keeps an earlier token from being found by the
        // "missing file" case.
        fs::remove_all(dir_ / ".kivo");
        fs::create_directories(dir_ / ".kivo");
        if (c.content) write(dir_ / ".kivo" / "gateway.token", *c.content);
        auto r = read_gateway_token(dir_);
        ASSERT_EQ(r.ok(), c.ok);
        // The assertion above has settled which side of the result is present, so reading the
        // value or the error here is valid.
        EXPECT_EQ(c.ok ? r->get<std::string>() : r.error(), c.answer);
    }
    EXPECT_EQ(read_gateway_token(std::nullopt).error(), "No home directory");
}

// Keeps the open state in a plain flag that tests can read; with `broken` set only the state query
// fails, while opening and closing still work.
class DevtoolsWindow : public WebWindow {
  public:
    Result<bool> is_devtools_open() override {
        if (broken) return err("no inspector");
        return open;
    }
    void open_devtools() override { open = true; }
    void close_devtools() override { open = false; }
    Result<void> show() override { return {}; }
    Result<void> hide() override { return {}; }
    Result<void> unminimize() override { return {}; }
    Result<void> set_focus() override { return {}; }
    bool open = false;
    bool broken = false;
};

TEST_F(AppCommands, ToggleDevtools) {
    DevtoolsWindow window;
    EXPECT_EQ(*toggle_devtools(window), Json(nullptr));
    EXPECT_TRUE(window.open);
    EXPECT_EQ(*toggle_devtools(window), Json(nullptr));
    EXPECT_FALSE(window.open);
    // The window is closed at this point, so the failed query must lead to opening it and not to
    // an error.
    window.broken = true;
    EXPECT_TRUE(toggle_devtools(window).ok());
    EXPECT_TRUE(window.open);
}

// Every body of this folder binds to its table entry, and the bound commands answer through
// the dispatcher.
TEST_F(AppCommands, BoundThroughTheTable) {
    CommandBindings bindings;
    bind_app_commands(bindings);
    bind_secret_commands(bindings);
    // A refused binding would be listed here with its text, which says more than a later failed
    // call.
    EXPECT_EQ(bindings.errors(), std::vector<std::string>{});

    StateRegistry states;
    LoopUiExecutor ui;
    Dispatcher dispatcher(bindings, states, ui);
    DevtoolsWindow window;
    struct Case {
        std::string name;
        WebWindow* window;
        bool ok;
        std::string answer;
    };
    // Answers are compared as JSON text, hence the inner quotes. The secret_get case fails on its
    // missing argument, before any secret service is needed, and the last case has no window, so
    // it cannot close the one opened earlier.
    const Case cases[] = {
        {"restart_gateway", nullptr, false, R"("Gateway restart is macOS-only")"},
        {"downgrade_ollama", nullptr, false,
         R"("Ollama downgrade is macOS-only. Please manually install v0.20.3 from https://github.com/ollama/ollama/releases/tag/v0.20.3")"},
        {"toggle_devtools", &window, true, "null"},
        {"secret_get", nullptr, false,
         R"("invalid args `key` for command `secret_get`: command secret_get missing required key key")"},
        {"toggle_devtools", nullptr, false,
         R"("invalid args `window` for command `toggle_devtools`: the call has no window to inject")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Answer> answer;
        // The answer may come after dispatch returns, so the loop below keeps running the
        // interface executor until the callback has set it or ten seconds have passed.
        EXPECT_TRUE(dispatcher.dispatch(c.name, Json::object(), c.window, [&](Answer a) { answer = a; }));
        auto until = std::chrono::steady_clock::now() + 10s;
        while (!answer && std::chrono::steady_clock::now() < until) ui.run_for(10ms);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok);
        EXPECT_EQ(answer->json, c.answer);
    }
    EXPECT_TRUE(window.open);
}

}  // namespace
}  // namespace kivo
