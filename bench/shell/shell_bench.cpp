// The desktop shell beside a bare WebKitGTK window (needs a display and a session bus:
// xvfb-run -a dbus-run-session -- build/bench/shell/shell_bench):
// - start-up, from the exec of the program to the first paint of its page: kivo_desk with the
//   real front end beside kivo_bare_webview (a GTK window with a web view showing a tiny page).
//   Both print a line once their first page has loaded and two animation frames have passed
//   (kivo_desk only under KIVO_BENCH_FIRST_PAINT); the time runs from just before the spawn to
//   that line. One untimed start of each comes first, so both start warm;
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
#include "shell/gtk_shell.h"
#include "shell/page_script.h"

extern char** environ;

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 200;

// A private HOME (and XDG folders in it) for the programs and the in-process shell.
const std::filesystem::path& bench_home() {
    static const std::filesystem::path home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivo-shell-bench-XXXXXX").string();
        std::filesystem::path dir = ::mkdtemp(pattern.data());
        std::atexit([] { std::filesystem::remove_all(bench_home()); });
        return dir;
    }();
    return home;
}

std::vector<std::string> program_env() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
            entry.starts_with("XDG_CACHE_HOME=") || entry.starts_with("XDG_CONFIG_HOME="))
            continue;
        env.emplace_back(entry);
    }
    const auto& home = bench_home();
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
    env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    env.push_back("KIVO_BENCH_FIRST_PAINT=1");
    return env;
}

// Starts the program in its own process group with stdout on a pipe, waits for its "first
// paint" line, then ends the whole group (the program and its web processes). Answers the
// seconds from the spawn to the line, or nothing when it never came.
std::optional<double> start_to_first_paint(const std::string& program) {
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
    std::vector<std::string> env = program_env();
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

void startup_benchmark(benchmark::State& state, const std::string& program) {
    const std::string failed = "no first paint: " + program;
    if (!start_to_first_paint(program)) return state.SkipWithError(failed.c_str());
    for (auto _ : state) {
        auto seconds = start_to_first_paint(program);
        if (!seconds) return state.SkipWithError(failed.c_str());
        state.SetIterationTime(*seconds);
    }
}

void BM_StartToFirstPaint_KivoDesk(benchmark::State& state) {
    startup_benchmark(state, KIVO_DESK_PATH);
}
BENCHMARK(BM_StartToFirstPaint_KivoDesk)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartToFirstPaint_BareWebView(benchmark::State& state) {
    startup_benchmark(state, KIVO_BARE_WEBVIEW_PATH);
}
BENCHMARK(BM_StartToFirstPaint_BareWebView)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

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
