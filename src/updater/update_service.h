#pragma once
// The start-up update check and the `install_update` command, over an environment that tests
// replace: the updater's configuration, the executable and arguments of this run, the restart
// and the sleep.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "commands/shell_interface.h"
#include "common/json.h"
#include "common/result.h"
#include "updater/updater.h"

namespace kivo {

inline constexpr std::chrono::milliseconds kStartupCheckDelay{10000};

// Starts the installed program in place of this one; returns only when that failed.
using RestartFn = std::function<Result<void>(const std::filesystem::path& executable,
                                             const std::vector<std::string>& arguments)>;
using SleepFn = std::function<void(std::chrono::milliseconds)>;

struct UpdaterEnv {
    UpdaterConfig config;
    // The executable to replace, resolved at start; empty with `executable_error` when it could
    // not be resolved.
    std::filesystem::path executable;
    std::string executable_error;
    std::vector<std::string> arguments;
    RestartFn restart;
    SleepFn sleep;
    std::chrono::milliseconds startup_delay = kStartupCheckDelay;
};

// The environment of this process: the built configuration, /proc/self/exe and
// /proc/self/cmdline read now, restart_program and a plain sleep.
UpdaterEnv process_updater_env();

class UpdaterService {
  public:
    explicit UpdaterService(UpdaterEnv env) : env_(std::move(env)) {}

    // Sleeps the start-up delay, checks once and logs the outcome; when an update is offered,
    // emits "update-available" with its version.
    void check_update_on_startup(Shell& app) const;

    // check_update_on_startup on a detached thread. The future is ready when the check has
    // ended; dropping it leaves the check running. The shell must outlive the check.
    std::future<void> spawn_update_check(Shell& app) const;

    // Checks again, downloads, verifies, installs and restarts. Answers null only when the
    // restart returns without an error (as an injected one does); otherwise the error text.
    // Calls run one at a time.
    Result<Json> install_update(Shell& app);

    const UpdaterEnv& env() const { return env_; }
    // Where updates come from and the key that signs them, in place of the built ones; set once at
    // start, before any command can run (the command host offers it to tests).
    void set_source(std::string endpoint, std::string pubkey) {
        env_.config.endpoint = std::move(endpoint);
        env_.config.pubkey = std::move(pubkey);
    }

  private:
    Result<Json> install_locked();

    UpdaterEnv env_;
    std::mutex install_mutex_;
};

}  // namespace kivo
