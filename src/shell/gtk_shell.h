#pragma once
// The desktop shell on GTK 3 and WebKitGTK: the window "main" with its web view showing the
// embedded pages at app://localhost, the bridge between the page and the command handler, the
// tray item and the window's lifecycle (a close request hides it while a tray host holds the
// item and can bring it back, else minimises it). No GTK type appears here; main.cpp and the tests use only
// this.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "commands/shell_interface.h"
#include "pages/page_table.h"
#include "shell/tray.h"

namespace kivo {

inline constexpr std::string_view kApplicationId = "com.bramblecourt.kivo";
inline constexpr std::string_view kAppStartUrl = "app://localhost/";
inline constexpr std::string_view kDevServerUrl = "http://localhost:3000/";

// True in development builds (the KIVO_DEV_SERVER build option): the window loads the
// development server and the bridge also admits its origin.
bool is_dev_build();

struct GtkShellOptions {
    const PageTable* pages = nullptr;  // served at app://localhost; required
    // The page the window opens; empty: the development server in development builds, else
    // kAppStartUrl.
    std::string start_url;
    bool dev_build = is_dev_build();
    // Where the web view keeps local storage, cookies and caches; empty: the user's data
    // folder joined with the application identifier.
    std::filesystem::path web_data_dir;
    // Runs on the UI thread when "Quit Kivo" is chosen, before the program ends.
    std::function<void()> before_quit;
};

enum class WindowState { shown, minimized, hidden };

class GtkShell final : public Shell {
  public:
    // Initialises GTK; fails the run (not the constructor) when there is no display.
    explicit GtkShell(GtkShellOptions options);
    ~GtkShell() override;

    UiExecutor& ui() override;
    Result<void> build_context() override;
    Result<int> run(ShellApp app) override;
    Result<void> build_tray() override;
    WebWindow* main_window() override;
    Result<void> emit(std::string_view event, const Json& payload) override;
    void exit(int code) override;
    // What "Quit Kivo" does: the quit hook, then the loop ends with status 0.
    void quit();
    // SIGTERM and SIGINT quit as "Quit Kivo" does, from the loop, instead of ending the process
    // where it stands.
    void quit_on_stop_signals();

    // run() in two halves, for tests and benchmarks that drive the loop themselves: start()
    // creates the window, loads the page and runs the setup hook; run_loop() runs the loop
    // until exit() and answers the code.
    Result<void> start(ShellApp app);
    int run_loop();

    // Runs the loop until `done` answers true or the time passes; answers `done`'s last answer.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // Test and benchmark hooks, UI thread only. Runs `body` as the body of an async function in
    // the page's own world and answers its value as JSON text, or the exception's text.
    void run_page_script(const std::string& body, std::function<void(Result<std::string>)> done);
    // Load events of the main frame: how many pages finished loading, the current address.
    int pages_loaded() const;
    std::string page_uri() const;
    // What the window's close button does.
    void request_close();
    WindowState window_state() const;
    bool window_focused() const;
    bool tray_registered() const;
    TrayState tray_state() const;
    bool tray_can_restore() const;
    // Whether the web view has the inspector enabled.
    bool developer_extras() const;
    // Writes what the web view shows as a PNG file.
    void snapshot_png(const std::filesystem::path& file, std::function<void(Result<void>)> done);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivo
