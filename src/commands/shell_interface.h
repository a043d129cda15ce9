#pragma once
// What the program needs of the desktop shell (window, web view, tray, events, event loop). The
// GTK shell (src/shell) implements these; the command host and the tests use stand-ins.

#include <functional>
#include <string_view>

#include "commands/command_call.h"
#include "commands/ui_executor.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo {

// A window with its web view. Every operation may be called from any thread; the shell carries
// it to the UI thread.
class WebWindow {
  public:
    virtual ~WebWindow() = default;

    virtual Result<bool> is_devtools_open() = 0;
    virtual void open_devtools() = 0;
    virtual void close_devtools() = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> set_focus() = 0;
};

class Shell;

// What the program hands the shell to build the application around.
struct ShellApp {
    using CommandHandler =
        std::function<bool(std::string_view name, Payload payload, WebWindow* window, ReplyFn reply)>;
    // Every command call of the page, on the UI thread, with the calling window (null when the
    // caller has none). Answers whether the name was handled; `reply` is called exactly once.
    CommandHandler handle_command;
    // Runs once on the UI thread after the application exists and before the first event; an
    // error ends the start.
    std::function<Result<void>(Shell&)> setup;
};

class Shell {
  public:
    virtual ~Shell() = default;

    // The UI thread's executor; valid for the shell's whole life.
    virtual UiExecutor& ui() = 0;

    // Builds the application context (build configuration, embedded pages). Called once, on a
    // thread of its own with an 8 MiB stack, before run().
    virtual Result<void> build_context() = 0;

    // Builds the application, runs the setup hook and then the event loop on the calling thread.
    // Answers the exit code when the loop ends, or the error that kept the application from
    // being built or run.
    virtual Result<int> run(ShellApp app) = 0;

    // Builds the tray icon with its menu and registers it; called once by the setup hook. An
    // error ends the start. A shell without a tray has nothing to build.
    virtual Result<void> build_tray() { return {}; }

    // The window "main", or null.
    virtual WebWindow* main_window() = 0;

    // Sends a named event with a JSON payload to the page.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;

    // Ends the event loop; run() answers the code.
    virtual void exit(int code) = 0;
};

}  // namespace kivo
