#pragma once
// The start of kivo_desk: the data folder and its migration, the store initialisations, the
// model-server probe, the context thread and the run of the shell, in that fixed order; the
// probe's answer is awaited beside the window's start.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "commands/binding.h"
#include "commands/startup_services.h"
#include "common/endpoints.h"
#include "common/result.h"

namespace kivo {

// Limit for the child processes that ask the model server (start-up probe, port probes): a
// server that accepts the connection but never answers must not hold the start or the UI.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{3000};
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr int kFatalExitStatus = 101;
// How long the end of the run waits for command calls still running. A call can wait for the UI
// loop, which has ended by then (a window operation), so the wait must end.
inline constexpr std::chrono::milliseconds kCallsEndLimit{10000};

// Fixed values of the start, as parameters so tests can use a temporary home, a fake model
// server and a short limit.
struct StartupOptions {
    std::function<std::optional<std::filesystem::path>()> home;  // empty: home_dir()
    std::uint16_t model_server_port = kModelServerPort;
    std::chrono::milliseconds probe_limit = kProbeTimeLimit;
    std::chrono::milliseconds calls_end_limit = kCallsEndLimit;
};

// Moves ~/.ormel to ~/.kivo when only the old folder exists, makes ~/.kivo and its start-up
// subfolders where they are missing (new folders 0700) and logs what it does. Never fails.
void migrate_data_folder(const std::optional<std::filesystem::path>& home);

// Runs the three store initialisations, logging each failure.
void init_stores(const StartupServices& services);

// True when `curl` gets the status 200 from the model list on the loopback port within the
// limit. A curl that cannot start or is still running at the limit (then killed with its group)
// counts as no answer.
bool probe_model_server_port(std::uint16_t port, std::chrono::milliseconds limit = kProbeTimeLimit);

// The start-up probe's first line, then the probe and its answer's line on a new thread, which
// the caller joins when it is joinable (where no thread can be started, the probe has already
// run on the caller's).
std::thread start_model_server_probe(std::uint16_t port, std::chrono::milliseconds limit);

// Runs `fn` on a new thread with the given stack size and waits for it. Fails when the thread
// cannot be started.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// The seeded training task's command: "bash " and the script's path as one single-quoted sh
// word, so a home folder with spaces or quotes stays one argument.
std::string seeded_training_command(const std::optional<std::filesystem::path>& home);

// The setup hook: runs once on the UI thread when the shell has built the application.
Result<void> setup_app(Shell& shell, StateRegistry& states, const StartupServices& services,
                       const StartupOptions& options = {});

// The whole start and the run; answers the exit status (101 after a fatal failure). Returns once
// every command call started during the run has ended, or after the options' calls_end_limit;
// calls still running then keep the dispatcher and the states, never freed. The shell and the
// bindings must outlive every call.
int app_main(Shell& shell, const StartupServices& services, const CommandBindings& bindings,
             const StartupOptions& options = {});

}  // namespace kivo
