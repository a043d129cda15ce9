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
//   store: the bridge, the dispatcher, SQLite), the same call answered by the same query on a
//   bare SQLite connection kept open (the floor any SQLite store has), and by the bridge alone,
//   each by turns with a bare message-handler echo in a plain web view showing the same document
//   (the floor any bridge has: the "ratio" counter) and one on an empty page. Timing starts once
//   the web views have gone quiet after their start; the counters add the CPU time per call of
//   the UI process and of each web view's processes, which a busy machine changes far less than
//   the wall time.
// Idle memory of the whole process trees is measured by memory.sh.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bare_window.h"
#include "commands/dispatch.h"
#include "common/home.h"
#include "common/process.h"
#include "main/startup.h"
#include "main/subsystems.h"
#include "pages/page_table.h"
#include "pages/serve.h"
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

// CPU time in seconds of every thread of the processes listed (by their /proc folders), read
// from the scheduler's own count: unlike the wall time of a call it hardly changes with the
// machine's load, so it shows what a change saves when the machine is busy.
double cpu_seconds(const std::vector<std::filesystem::path>& processes) {
    double total = 0;
    std::error_code ec;
    for (const auto& process : processes) {
        for (const auto& task : std::filesystem::directory_iterator(process / "task", ec)) {
            std::ifstream in(task.path() / "schedstat");
            double ns = 0;
            if (in >> ns) total += ns / 1e9;
        }
    }
    return total;
}

// The web view's processes: the children of this one (WebKit starts them itself).
std::vector<std::filesystem::path> child_processes() {
    std::vector<std::filesystem::path> children;
    const pid_t self = ::getpid();
    for (pid_t pid : process_ids()) {
        auto stat = read_process_stat(pid);
        if (stat && stat->parent == self) children.push_back("/proc/" + std::to_string(pid));
    }
    return children;
}

// Waits (at most 60 s) until the web view's processes use less than a tenth of a core over a
// quarter second: after its first page a web view still compiles its renderer's shaders and
// paints for some seconds, work the round trips would otherwise be timed against.
void wait_until_web_view_idle(const std::vector<std::filesystem::path>& web) {
    constexpr auto kWindow = std::chrono::milliseconds(250);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        const double before = cpu_seconds(web);
        pump_main_context_until([] { return false; }, kWindow);
        if (cpu_seconds(web) - before < 0.1 * std::chrono::duration<double>(kWindow).count()) return;
    }
}

// kRoundTrips calls made one after another by the page; answers the milliseconds per call, or
// "" when a call failed.
std::string round_trip_loop(const std::string& call) {
    return "const t0 = performance.now(); for (let i = 0; i < " + std::to_string(kRoundTrips) +
           "; ++i) await " + call + "; return (performance.now() - t0) / " + std::to_string(kRoundTrips) +
           ";";
}

// A page's loop of round trips, the web view processes that run it, and what raises its window.
struct RoundTrips {
    std::string name;
    std::function<std::optional<std::string>()> run_loop;
    std::vector<std::filesystem::path> web;
    std::function<void()> raise;
};

// The web view processes started since `before` was taken.
std::vector<std::filesystem::path> started_since(const std::vector<std::filesystem::path>& before) {
    std::vector<std::filesystem::path> started;
    for (auto& process : child_processes())
        if (std::find(before.begin(), before.end(), process) == before.end()) started.push_back(process);
    return started;
}

// One loop of each in turn per iteration, so a busy machine weighs on all alike. Each window is
// raised before its loop, as a window in use is on top: a visible view repaints a painted page
// after every answered message, a covered one far less. (Without a window manager, as under
// xvfb-run, the stacking stays as made: the windows, all of one size, lie on each other, and the
// last made, the empty page's, covers the others.) The iteration's time is the first one's. Counters per
// loop: the median time per call (`{name}_us`), the CPU time per call of this process (the UI side,
// `{name}_ui_cpu_us`) and of the loop's web view processes (`{name}_web_cpu_us`); and the median of the
// iterations' ratios of the first loop's time to the second's, and the load.
void round_trips_by_turns(benchmark::State& state, const std::vector<RoundTrips>& loops) {
    const std::vector<std::filesystem::path> ui{"/proc/self"};
    for (const auto& loop : loops) wait_until_web_view_idle(loop.web);
    std::vector<std::vector<double>> per_call(loops.size());
    std::vector<double> ui_cpu(loops.size()), web_cpu(loops.size()), ratio;
    for (auto _ : state) {
        for (std::size_t i = 0; i < loops.size(); ++i) {
            loops[i].raise();
            const double ui_before = cpu_seconds(ui), web_before = cpu_seconds(loops[i].web);
            auto ms = loops[i].run_loop();
            if (!ms || ms->empty()) return state.SkipWithError(("no answer in " + loops[i].name).c_str());
            ui_cpu[i] += cpu_seconds(ui) - ui_before;
            web_cpu[i] += cpu_seconds(loops[i].web) - web_before;
            per_call[i].push_back(std::stod(*ms) * 1000);
        }
        state.SetIterationTime(per_call[0].back() / 1e6);
        if (loops.size() > 1) ratio.push_back(per_call[0].back() / per_call[1].back());
    }
    const double calls = static_cast<double>(state.iterations()) * kRoundTrips;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        state.counters[loops[i].name + "_us"] = median(per_call[i]);
        state.counters[loops[i].name + "_ui_cpu_us"] = ui_cpu[i] * 1e6 / calls;
        state.counters[loops[i].name + "_web_cpu_us"] = web_cpu[i] * 1e6 / calls;
    }
    if (!ratio.empty()) state.counters["ratio"] = median(ratio);
    double load[1] = {0};
    ::getloadavg(load, 1);
    state.counters["load"] = load[0];
}

// A bare web view answering every message with its own text, showing `html`.
class BareEcho {
  public:
    explicit BareEcho(const std::string& html) {
        auto before = child_processes();
        bare_.emplace(html);
        pump_main_context_until([&] { return bare_->pages_loaded() >= 1; }, std::chrono::seconds(60));
        web_ = started_since(before);
    }
    RoundTrips round_trips(std::string name) {
        return {std::move(name), [this] { return run_in_bare(*bare_, loop_); }, web_,
                [this] { bare_->present(); }};
    }

  private:
    std::optional<bench::BareWindow> bare_;
    std::vector<std::filesystem::path> web_;
    const std::string loop_ =
        round_trip_loop("window.webkit.messageHandlers.echo.postMessage(JSON.stringify({n: i}))");
};

// The floor's document: the one the shell shows (its stylesheets and scripts do not load in the
// bare view). A web view repaints a painted page after each answered message, so the page weighs
// on every call, in the shell as in the bare view.
std::string shell_document() {
    return serve_page(embedded_page_table(), "/index.html").body;
}

// The page's calls of `call` in a shell whose commands go to the handler `make_handler` gives
// for it (after one call that must answer `expected`), by turns with bare echoes on the same
// document and on an empty page.
void shell_round_trips(benchmark::State& state, const std::string& name,
                       const std::function<ShellApp::CommandHandler(GtkShell&)>& make_handler,
                       const std::string& call, const std::string& expected) {
    GtkShellOptions options;
    options.pages = &embedded_page_table();
    options.web_data_dir = bench_home() / "web";
    auto before = child_processes();
    GtkShell shell(options);
    ShellApp app;
    app.handle_command = make_handler(shell);
    if (!shell.start(std::move(app))) return state.SkipWithError("no display");
    shell.pump_until([&] { return shell.pages_loaded() >= 1; }, std::chrono::seconds(60));
    auto first = run_in_shell(shell, "return await " + call + ";");
    if (!first || *first != expected)
        return state.SkipWithError(("the first call did not answer " + expected).c_str());
    const auto shell_web = started_since(before);
    const std::string loop = round_trip_loop(call);
    BareEcho echo(shell_document());
    BareEcho echo_empty("<!DOCTYPE html><title>echo</title>");
    auto raise_shell = [&] { (void)shell.main_window()->set_focus(); };
    round_trips_by_turns(state, {{name, [&] { return run_in_shell(shell, loop); }, shell_web, raise_shell},
                                 echo.round_trips("echo"),
                                 echo_empty.round_trips("echo_empty")});
}

// The stores of the benchmark's home, made as kivo_desk makes them at start (empty).
void init_bench_stores() {
    ::setenv("HOME", bench_home().c_str(), 1);
    migrate_data_folder(bench_home());
    StartupServices services;
    fill_startup_services(services);
    init_stores(services);
}

void BM_RoundTrip_SyncCommand(benchmark::State& state) {
    init_bench_stores();
    CommandBindings bindings;
    bind_all_commands(bindings);
    StateRegistry states;
    std::optional<Dispatcher> dispatcher;
    auto dispatch = [&](GtkShell& shell) {
        return dispatcher.emplace(bindings, states, shell.ui(), &shell).handler();
    };
    shell_round_trips(state, "command", dispatch, "window.__KIVO_IPC__.invoke('conversations_list')", "[]");
}
BENCHMARK(BM_RoundTrip_SyncCommand)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// The floor under a store command: the same call answered by the same query on one SQLite
// connection kept open, its statement prepared once, and no wrapper, no dispatcher and no JSON
// library. SQLite's own locking of the file for each read (the rollback journal's lock, the
// look for a hot journal and a WAL file, the read of the change counter, the unlock) is all
// that is left of the store's cost here.
void BM_RoundTrip_SqliteFloor(benchmark::State& state) {
    init_bench_stores();
    const auto path = data_dir_in(bench_home()) / "conversations.db";
    sqlite3* db = nullptr;
    sqlite3_stmt* list = nullptr;
    if (::sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        ::sqlite3_prepare_v2(
            db, "SELECT id, title, created_at, updated_at FROM conversations ORDER BY updated_at DESC", -1,
            &list, nullptr) != SQLITE_OK) {
        ::sqlite3_close(db);
        return state.SkipWithError("could not open the conversations database");
    }
    auto answer_from_sqlite = [&](GtkShell&) -> ShellApp::CommandHandler {
        return [&](std::string_view, Payload, WebWindow*, ReplyFn reply) {
            std::string rows = "[";
            while (::sqlite3_step(list) == SQLITE_ROW) {
                if (rows.size() > 1) rows += ',';
                rows += "{}";
            }
            ::sqlite3_reset(list);
            reply(Answer{true, rows + "]"});
            return true;
        };
    };
    shell_round_trips(state, "sqlite", answer_from_sqlite, "window.__KIVO_IPC__.invoke('conversations_list')",
                      "[]");
    ::sqlite3_finalize(list);
    ::sqlite3_close(db);
}
BENCHMARK(BM_RoundTrip_SqliteFloor)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// The shell's bridge alone: the same call answered at once by a handler that is no dispatcher.
void BM_RoundTrip_BridgeOnly(benchmark::State& state) {
    auto answer_at_once = [](GtkShell&) -> ShellApp::CommandHandler {
        return [](std::string_view, Payload, WebWindow*, ReplyFn reply) {
            reply(Answer{true, "[]"});
            return true;
        };
    };
    shell_round_trips(state, "bridge", answer_at_once, "window.__KIVO_IPC__.invoke('conversations_list')",
                      "[]");
}
BENCHMARK(BM_RoundTrip_BridgeOnly)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// The bare echo by itself, on the shell's document.
void BM_RoundTrip_BareEcho(benchmark::State& state) {
    BareEcho echo(shell_document());
    round_trips_by_turns(state, {echo.round_trips("echo")});
}
BENCHMARK(BM_RoundTrip_BareEcho)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kivo
