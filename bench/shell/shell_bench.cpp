// The desktop shell beside a bare WebKitGTK window (needs a display and a session bus:
// xvfb-run -a dbus-run-session -- build/bench/shell/shell_bench):
// - start-up, from the exec of the program to the first paint of its page: kivo_desk with the
//   real front end beside kivo_bare_webview (a GTK window with a web view showing a tiny page),
//   at the sign-in screen (a fresh home) and at the signed-in main page (a home with a stored
//   session). kivo_desk prints "first paint" under KIVO_BENCH_FIRST_PAINT once its page shows
//   that screen and two animation frames have passed; the bare window once its page has loaded
//   and two frames have passed. The time runs from just before the spawn to that line. The two
//   programs start by turns, one pair per iteration, so a busy machine weighs on both alike;
//   the counters give the medians of both and of the pairs' ratios, and the load average. One
//   untimed start of each comes first, so both start warm;
// - a round trip of a real synchronous command from the page (conversations_list on an empty
//   store: the bridge, the dispatcher, the UI executor, SQLite), beside a bare message-handler
//   echo in a plain web view (the floor any bridge has).
// Idle memory of the whole process trees is measured by memory.sh.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bare_window.h"
#include "commands/dispatch.h"
#include "main/startup.h"
#include "main/subsystems.h"
#include "pages/page_table.h"
#include "session_seed.h"
#include "shell/gtk_shell.h"
#include "shell/page_script.h"

extern char** environ;

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 200;

// A fresh private folder (Homes removes it at exit).
std::filesystem::path private_dir(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern.data());
    return dir;
}

// The private HOMEs (and XDG folders in them) of the programs and the in-process shell: a fresh
// one, and one holding a signed-in session.
struct Homes {
    std::filesystem::path fresh = private_dir("kivo-shell-bench");
    std::filesystem::path signed_in = private_dir("kivo-shell-bench-signed-in");
    ~Homes() {
        std::error_code ignored;
        std::filesystem::remove_all(fresh, ignored);
        std::filesystem::remove_all(signed_in, ignored);
    }
};

const Homes& homes() {
    static const Homes made;
    return made;
}

const std::filesystem::path& bench_home() {
    return homes().fresh;
}

std::filesystem::path data_home(const std::filesystem::path& home) {
    return home / ".local/share";
}

// The environment of a started program: HOME and the XDG folders in `home`, and what
// KIVO_BENCH_FIRST_PAINT waits for.
std::vector<std::string> program_env(const std::filesystem::path& home, const std::string& first_paint) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
            entry.starts_with("XDG_CACHE_HOME=") || entry.starts_with("XDG_CONFIG_HOME="))
            continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + data_home(home).string());
    env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    env.push_back("KIVO_BENCH_FIRST_PAINT=" + first_paint);
    return env;
}

// Starts the program in its own process group with stdout on a pipe, waits for its "first
// paint" line, then ends the whole group (the program and its web processes). Answers the
// seconds from the spawn to the line, or nothing when it never came.
std::optional<double> start_to_first_paint(const std::string& program,
                                           const std::vector<std::string>& env_in) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> env = env_in;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    auto start = Clock::now();
    int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    std::optional<double> seconds;
    std::string text;
    auto deadline = start + std::chrono::seconds(60);
    while (!seconds && Clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.find("first paint\n") != std::string::npos)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(out[0]);

    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 100 && ::kill(-pid, 0) == 0; ++i) {
        ::waitpid(pid, nullptr, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One start of kivo_desk showing the screen `selector` on `home`, then one of the bare window,
// per iteration; the iteration's time is kivo_desk's.
void startup_benchmark(benchmark::State& state, const std::filesystem::path& home,
                       const std::string& selector) {
    const auto desk_env = program_env(home, selector);
    const auto bare_env = program_env(home, "1");
    const std::string no_desk = "no first paint of kivo_desk at " + selector;
    const std::string no_bare = "no first paint of kivo_bare_webview";
    if (!start_to_first_paint(KIVO_DESK_PATH, desk_env)) return state.SkipWithError(no_desk.c_str());
    if (!start_to_first_paint(KIVO_BARE_WEBVIEW_PATH, bare_env)) return state.SkipWithError(no_bare.c_str());
    std::vector<double> desk, bare, ratio;
    for (auto _ : state) {
        auto desk_seconds = start_to_first_paint(KIVO_DESK_PATH, desk_env);
        if (!desk_seconds) return state.SkipWithError(no_desk.c_str());
        auto bare_seconds = start_to_first_paint(KIVO_BARE_WEBVIEW_PATH, bare_env);
        if (!bare_seconds) return state.SkipWithError(no_bare.c_str());
        state.SetIterationTime(*desk_seconds);
        desk.push_back(*desk_seconds * 1000);
        bare.push_back(*bare_seconds * 1000);
        ratio.push_back(*desk_seconds / *bare_seconds);
    }
    double load[1] = {0};
    ::getloadavg(load, 1);
    state.counters["desk_ms"] = median(desk);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(ratio);
    state.counters["load"] = load[0];
}

void BM_StartToFirstPaint_SignInScreen(benchmark::State& state) {
    startup_benchmark(state, homes().fresh, ".auth-screen");
}
BENCHMARK(BM_StartToFirstPaint_SignInScreen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartToFirstPaint_MainPage(benchmark::State& state) {
    static const Result<void> seeded =
        bench::seed_signed_in_session(data_home(homes().signed_in) / kApplicationId);
    if (!seeded) return state.SkipWithError(("no signed-in session: " + seeded.error()).c_str());
    startup_benchmark(state, homes().signed_in, ".layout");
}
BENCHMARK(BM_StartToFirstPaint_MainPage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

std::optional<std::string> run_in_shell(GtkShell& shell, const std::string& body) {
    std::optional<std::string> out;
    shell.run_page_script(body, [&](Result<std::string> r) { out = r ? *r : ""; });
    shell.pump_until([&] { return out.has_value(); }, std::chrono::seconds(60));
    return out;
}

std::optional<std::string> run_in_bare(bench::BareWindow& bare, const std::string& body) {
    std::optional<std::string> out;
    bare.run_script(body, [&](std::string r) { out = std::move(r); });
    pump_main_context_until([&] { return out.has_value(); }, std::chrono::seconds(60));
    return out;
}

// kRoundTrips calls made one after another by the page; answers the milliseconds per call, or
// "" when a call failed.
std::string round_trip_loop(const std::string& call) {
    return "const t0 = performance.now(); for (let i = 0; i < " + std::to_string(kRoundTrips) +
           "; ++i) await " + call + "; return (performance.now() - t0) / " + std::to_string(kRoundTrips) +
           ";";
}

void BM_RoundTrip_SyncCommand(benchmark::State& state) {
    ::setenv("HOME", bench_home().c_str(), 1);
    migrate_data_folder(bench_home());
    StartupServices services;
    fill_startup_services(services);
    init_stores(services);
    CommandBindings bindings;
    bind_all_commands(bindings);
    StateRegistry states;

    GtkShellOptions options;
    options.pages = &embedded_page_table();
    options.web_data_dir = bench_home() / "web";
    GtkShell shell(options);
    Dispatcher dispatcher(bindings, states, shell.ui(), &shell);
    ShellApp app;
    app.handle_command = dispatcher.handler();
    if (!shell.start(std::move(app))) return state.SkipWithError("no display");
    shell.pump_until([&] { return shell.pages_loaded() >= 1; }, std::chrono::seconds(60));
    auto first = run_in_shell(shell, "return await window.__KIVO_IPC__.invoke('conversations_list');");
    if (!first || *first != "[]") return state.SkipWithError("conversations_list did not answer []");
    const std::string loop = round_trip_loop("window.__KIVO_IPC__.invoke('conversations_list')");
    for (auto _ : state) {
        auto ms = run_in_shell(shell, loop);
        if (!ms || ms->empty()) return state.SkipWithError("the page did not answer");
        state.SetIterationTime(std::stod(*ms) / 1000.0);
    }
}
BENCHMARK(BM_RoundTrip_SyncCommand)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_RoundTrip_BareEcho(benchmark::State& state) {
    bench::BareWindow bare("<!DOCTYPE html><title>echo</title>");
    pump_main_context_until([&] { return bare.pages_loaded() >= 1; }, std::chrono::seconds(60));
    const std::string loop =
        round_trip_loop("window.webkit.messageHandlers.echo.postMessage(JSON.stringify({n: i}))");
    for (auto _ : state) {
        auto ms = run_in_bare(bare, loop);
        if (!ms || ms->empty()) return state.SkipWithError("the page did not answer");
        state.SetIterationTime(std::stod(*ms) / 1000.0);
    }
}
BENCHMARK(BM_RoundTrip_BareEcho)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kivo
