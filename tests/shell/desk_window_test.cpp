// The desktop window end to end under a virtual display: the fixture site served at
// app://localhost, the bridge with the real command table, links, the page's policy, the tray
// and the window's lifecycle.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "main/app_commands.h"
#include "main/dispatch.h"
#include "pages/page_table.h"
#include "shell/gtk_shell.h"
#include "stores/store_table.h"
#include "support/standin.h"
#include "support/temp_home.h"
#include "tray_host.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

class DeskWindow : public test::TempHomeTest {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a display and a session bus (xvfb-run -a dbus-run-session)";
        TempHomeTest::SetUp();
        bind_app_commands(bindings_);
        bind_store_commands(bindings_);
    }

    // Opens the window on the fixture site and waits for the page.
    void open(bool with_tray = true) {
        GtkShellOptions options;
        options.pages = &embedded_page_table();
        options.web_data_dir = home() / "web";
        shell_ = std::make_unique<GtkShell>(options);
        dispatcher_ = std::make_unique<Dispatcher>(bindings_, states_, shell_->ui(), shell_.get());
        ShellApp app;
        app.handle_command = [this](std::string_view name, Payload payload, WebWindow* window, ReplyFn reply) {
            commands_.emplace_back(name);
            return dispatcher_->dispatch(name, std::move(payload), window, std::move(reply));
        };
        if (with_tray) app.setup = [](Shell& shell) { return shell.build_tray(); };
        auto started = shell_->start(std::move(app));
        ASSERT_TRUE(started.ok()) << started.error();
        ASSERT_TRUE(wait([&] { return shell_->pages_loaded() >= 1; })) << "the page never loaded";
    }

    bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return shell_->pump_until(done, limit);
    }

    // Runs `body` as an async function in the page: {"value": ...} or {"error": "text"}.
    Json page(const std::string& body) {
        std::string wrapped = "try { return {value: await (async () => {" + body +
                              "})()}; } catch (e) { return {error: typeof e === 'string' ? e : String(e)}; }";
        std::optional<Result<std::string>> answer;
        shell_->run_page_script(wrapped, [&](Result<std::string> r) { answer = std::move(r); });
        if (!wait([&] { return answer.has_value(); })) return Json{{"error", "no answer"}};
        if (!*answer) return Json{{"error", "script failed: " + answer->error()}};
        auto parsed = parse_json(**answer);
        return parsed ? *parsed : Json{{"error", parsed.error()}};
    }

    CommandBindings bindings_;
    StateRegistry states_;
    std::unique_ptr<GtkShell> shell_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::vector<std::string> commands_;
};

TEST_F(DeskWindow, ShowsTheFixturePageAndTakesAScreenshot) {
    open();
    EXPECT_EQ(shell_->page_uri(), "app://localhost/");
    EXPECT_EQ(page("return document.title;")["value"], "Kivo");
    std::filesystem::path png = std::filesystem::path(KIVO_TEST_OUTPUT_DIR) / "desk_window.png";
    std::optional<Result<void>> shot;
    shell_->snapshot_png(png, [&](Result<void> r) { shot = std::move(r); });
    ASSERT_TRUE(wait([&] { return shot.has_value(); }));
    ASSERT_TRUE(shot->ok()) << shot->error();
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
}  // namespace kivo
