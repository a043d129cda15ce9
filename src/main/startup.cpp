#include "main/startup.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/dispatch.h"
#include "common/file.h"
#include "common/home.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"

namespace kivo {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStartupSubfolders[] = {"training_data", "adapters", "training_logs"};

// Whether the path's metadata can be read (through a symbolic link): a dangling link does not
// exist, a file in place of a folder does.
bool path_exists(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void log_init_failure(const std::function<Result<std::string>()>& init, const char* tmpl) {
    if (!init) return;
    auto r = init();
    if (!r) log_err(format_text(tmpl, r.error()));
}

std::optional<fs::path> resolve_home(const StartupOptions& options) {
    return options.home ? options.home() : home_dir();
}

Json seeded_training_task(const std::optional<fs::path>& home) {
    std::string command = seeded_training_command(home);
    Json task = Json::object();
    task["id"] = "auto-train-gemma4";
    task["name"] = "Auto-train Gemma 4";
    task["description"] = "Fine-tune Gemma 4 via LoRA when enough conversation data is collected";
    task["schedule"] = Json{{"type", "daily"}, {"hour", 2}, {"minute", 0}};
    task["actions"] = Json::array({Json{{"type", "run_command"}, {"command", command}}});
    task["enabled"] = true;
    task["last_run"] = nullptr;
    task["last_result"] = nullptr;
    return task;
}

}  // namespace

std::string seeded_training_command(const std::optional<fs::path>& home) {
    const std::string path = (home ? home->string() : std::string()) + "/Code/ormel/agent/auto_train.sh";
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "bash " + quoted + "'";
}

void migrate_data_folder(const std::optional<fs::path>& home) {
    if (!home) return;
    const fs::path new_dir = data_dir_in(*home);
    const fs::path old_dir = *home / ".ormel";
    if (path_exists(old_dir) && !path_exists(new_dir)) {
        log_out("[Kivo] Migrating data from ~/.ormel/ to ~/.kivo/...");
        if (::rename(old_dir.c_str(), new_dir.c_str()) == 0) {
            log_out("[Kivo] Migration complete: ~/.ormel/ → ~/.kivo/");
        } else {
            log_out("[Kivo] Migration failed, creating fresh ~/.kivo/");
            (void)create_private_dirs(new_dir);
        }
    }
    if (!path_exists(new_dir)) {
        (void)create_private_dirs(new_dir);
        log_out("[Kivo] Created ~/.kivo/");
    }
    for (const char* sub : kStartupSubfolders) (void)create_private_dirs(new_dir / sub);
}

void init_stores(const StartupServices& services) {
    log_init_failure(services.memory_init, "[Kivo] Memory init error: {}");
    log_init_failure(services.conversations_init, "[Kivo] Conversations init error: {}");
    log_init_failure(services.init_autonomous_db, "[Kivo] Autonomous init error: {}");
}

bool probe_model_server_port(std::uint16_t port, std::chrono::milliseconds limit) {
    ProcessSpec spec;
    spec.program = "curl";
    spec.args = {"-s", "-o",           "/dev/null",
                 "-w", "%{http_code}", format_text("http://localhost:{}/api/tags", port)};
    // The address is loopback; a proxy named in the environment must not receive it.
    spec.env["no_proxy"] = "localhost";
    spec.env["NO_PROXY"] = "localhost";
    spec.own_process_group = true;
    CaptureOptions options;
    options.timeout = limit;
    options.on_deadline = OnDeadline::kill;
    options.max_bytes = 4096;
    auto run = run_and_capture(spec, options);
    if (!run || run->timed_out) return false;
    return trim_unicode(lossy_utf8(run->out)) == "200";
}

namespace {

// The probe's answer as its log line.
void log_probe_result(std::uint16_t port, std::chrono::milliseconds limit) {
    if (probe_model_server_port(port, limit)) {
        log_out("[Kivo] Ollama already running");
    } else {
        log_err("[Kivo] Ollama not detected — please start it manually");
    }
}

}  // namespace

std::thread start_model_server_probe(std::uint16_t port, std::chrono::milliseconds limit) {
    log_out("[Kivo] Checking Ollama...");
    try {
        return std::thread([port, limit] { log_probe_result(port, limit); });
    } catch (const std::system_error&) {
        // No thread to spare: the probe runs here, before the window, as it would have anyway.
        log_probe_result(port, limit);
        return {};
    }
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    if (int e = ::pthread_attr_init(&attr); e != 0) return err(os_error_text(e));
    int e = ::pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    auto entry = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    if (e == 0) e = ::pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&fn));
    ::pthread_attr_destroy(&attr);
    if (e != 0) return err(os_error_text(e));
    ::pthread_join(thread, nullptr);
    return {};
}

Result<void> setup_app(Shell& shell, StateRegistry& states, const StartupServices& services,
                       const StartupOptions& options) {
    log_out("[Kivo] App started successfully");
    auto home = resolve_home(options);
    migrate_data_folder(home);

    if (services.load_background_store) {
        std::shared_ptr<BackgroundStore> store = services.load_background_store();
        if (services.background_task_ids && services.add_background_task) {
            auto ids = services.background_task_ids(*store);
            if (std::find(ids.begin(), ids.end(), "auto-train-gemma4") == ids.end()) {
                services.add_background_task(*store, seeded_training_task(home));
                log_out("[Kivo] Seeded auto-train-gemma4 background task (daily 2:00 AM)");
            }
        }
        if (services.spawn_background_runner) services.spawn_background_runner(store);
        states.manage(std::move(store));
    }
    if (services.new_mcp_state) states.manage(services.new_mcp_state());

    log_init_failure(services.conversations_init, "[Kivo] Conversations init (setup): {}");
    log_init_failure(services.init_autonomous_db, "[Kivo] Autonomous init (setup): {}");

    if (auto tray = shell.build_tray(); !tray) return err(tray.error());
    if (WebWindow* window = shell.main_window()) (void)window->set_focus();
    if (services.spawn_update_check) services.spawn_update_check(shell);
    return {};
}

namespace {

// The context thread and the run of the shell, with the dispatcher's handler; answers the exit
// status.
int run_shell(Shell& shell, const Dispatcher& dispatcher, StateRegistry& states,
              const StartupServices& services, const StartupOptions& options) {
    ShellApp app;
    app.handle_command = dispatcher.handler();
    app.setup = [&](Shell& s) { return setup_app(s, states, services, options); };

    Result<void> context = err("not built");
    auto thread = run_on_thread_with_stack(kContextThreadStack, [&] { context = shell.build_context(); });
    if (!thread) {
        log_err(format_text("unable to create thread with 8MiB stack: {}", thread.error()));
        return kFatalExitStatus;
    }
    if (!context) {
        log_err(
            format_text("the generated application context failed during its creation: {}", context.error()));
        return kFatalExitStatus;
    }

    auto run = shell.run(std::move(app));
    if (!run) {
        log_err(format_text("error while running Kivo: {}", run.error()));
        return kFatalExitStatus;
    }
    return *run;
}

// Keeps a dispatcher and its states to the end of the process, for calls that outlived the run.
// Reachable from here, so a leak checker does not count them.
void keep_until_exit(std::unique_ptr<Dispatcher> dispatcher, std::unique_ptr<StateRegistry> states) {
    struct Kept {
        std::unique_ptr<StateRegistry> states;
        std::unique_ptr<Dispatcher> dispatcher;
    };
    static std::mutex mutex;
    static auto* kept = new std::vector<Kept>();
    std::lock_guard lock(mutex);
    kept->push_back({std::move(states), std::move(dispatcher)});
}

}  // namespace

int app_main(Shell& shell, const StartupServices& services, const CommandBindings& bindings,
             const StartupOptions& options) {
    migrate_data_folder(resolve_home(options));
    init_stores(services);
    // The probe only logs what it finds: the window does not wait for its child process.
    std::thread probe = start_model_server_probe(options.model_server_port, options.probe_limit);

    // A refused binding is a fault of this build; its command answers "not found".
    for (const auto& refused : bindings.errors())
        log_err(format_text("[Kivo] Command binding refused: {}", refused));
    // The states outlive the dispatcher, and the dispatcher every call it started: a call still
    // running on the pool when the shell's loop ends is waited for here, and one that outlasts
    // the wait keeps both to the end of the process.
    auto states = std::make_unique<StateRegistry>();
    auto dispatcher = std::make_unique<Dispatcher>(bindings, *states, shell.ui(), &shell);
    int status = run_shell(shell, *dispatcher, *states, services, options);
    // What the program started and still runs (a shell command, a background action, an MCP
    // server, what they left behind) would outlive it: their process groups are stopped, nothing
    // starts from here on, and the calls waiting for them end with them.
    (void)stop_process_groups();
    if (std::size_t running = dispatcher->running_calls(); running > 0) {
        log_out(format_text("[Kivo] Waiting for running commands to end ({})", running));
        if (!dispatcher->wait_for_calls(options.calls_end_limit)) {
            log_err(format_text("[Kivo] Commands still running at exit: {}", dispatcher->running_calls()));
            keep_until_exit(std::move(dispatcher), std::move(states));
        }
    }
    if (probe.joinable()) probe.join();
    return status;
}

}  // namespace kivo
