// The desktop shell beside a bare WebKitGTK window, in the same run (needs a display and a
// session bus: xvfb-run -a dbus-run-session -- build/bench/shell/shell_bench):
// - start-up to the first paint of the page (window, web processes, load, two animation frames);
// - a bridge round trip of a small command answered at once, beside a bare message-handler echo.
// Idle memory of the whole program with its web processes is measured by memory.sh.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "bare_window.h"
#include "pages/page_table.h"
#include "pages/serve.h"
#include "shell/gtk_shell.h"
#include "shell/page_script.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;

// Resolves after the frame after the next one: the page has been painted by then.
constexpr const char* kAfterPaint =
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";

constexpr int kRoundTrips = 200;

ShellApp echo_app() {
    ShellApp app;
    app.handle_command = [](std::string_view, Payload, WebWindow*, ReplyFn reply) {
        reply(Answer{true, "1"});
        return true;
    };
    return app;
}

std::optional<std::string> run_in_shell(GtkShell& shell, const std::string& body) {
    std::optional<std::string> out;
    shell.run_page_script(body, [&](Result<std::string> r) { out = r ? *r : ""; });
    shell.pump_until([&] { return out.has_value(); }, std::chrono::seconds(30));
    return out;
}

std::optional<std::string> run_in_bare(bench::BareWindow& bare, const std::string& body) {
    std::optional<std::string> out;
    bare.run_script(body, [&](std::string r) { out = std::move(r); });
    pump_main_context_until([&] { return out.has_value(); }, std::chrono::seconds(30));
    return out;
}

GtkShellOptions shell_options() {
    GtkShellOptions options;
    options.pages = &embedded_page_table();
    options.web_data_dir = std::filesystem::temp_directory_path() / "kivo-shell-bench";
    return options;
}

void BM_StartupToFirstPaint_Shell(benchmark::State& state) {
    for (auto _ : state) {
        auto start = Clock::now();
        GtkShell shell(shell_options());
        if (!shell.start(echo_app())) return state.SkipWithError("no display");
        shell.pump_until([&] { return shell.pages_loaded() >= 1; }, std::chrono::seconds(30));
        run_in_shell(shell, kAfterPaint);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_StartupToFirstPaint_Shell)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartupToFirstPaint_BareWebView(benchmark::State& state) {
    const std::string html = serve_page(embedded_page_table(), "/").body;
    for (auto _ : state) {
        auto start = Clock::now();
        bench::BareWindow bare(html);
        pump_main_context_until([&] { return bare.pages_loaded() >= 1; }, std::chrono::seconds(30));
        run_in_bare(bare, kAfterPaint);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_StartupToFirstPaint_BareWebView)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Each iteration is kRoundTrips calls made one after another by the page; the time reported is
// per call.
std::string round_trip_loop(const std::string& call) {
    return "const t0 = performance.now(); for (let i = 0; i < " + std::to_string(kRoundTrips) +
           "; ++i) await " + call + "; return (performance.now() - t0) / " + std::to_string(kRoundTrips) +
           ";";
}

void BM_RoundTrip_Bridge(benchmark::State& state) {
    GtkShell shell(shell_options());
    if (!shell.start(echo_app())) return state.SkipWithError("no display");
    shell.pump_until([&] { return shell.pages_loaded() >= 1; }, std::chrono::seconds(30));
    const std::string loop = round_trip_loop("window.__KIVO_IPC__.invoke('ping', {n: i})");
    for (auto _ : state) {
        auto ms = run_in_shell(shell, loop);
        if (!ms || ms->empty()) return state.SkipWithError("the page did not answer");
        state.SetIterationTime(std::stod(*ms) / 1000.0);
    }
}
BENCHMARK(BM_RoundTrip_Bridge)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_RoundTrip_BareEcho(benchmark::State& state) {
    bench::BareWindow bare("<!DOCTYPE html><title>echo</title>");
    pump_main_context_until([&] { return bare.pages_loaded() >= 1; }, std::chrono::seconds(30));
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
