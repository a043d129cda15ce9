// The start-up update check in the desktop window under a virtual display: the setup hook spawns
// the check, the fake update endpoint offers a signed version, and the page of the fixture site
// hears of it once; the page's install_update then installs it.

#include <future>

#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "common/json_reader.h"
#include "common/log.h"
#include "main/startup.h"
#include "pages/page_table.h"
#include "shell/gtk_shell.h"
#include "support/wait.h"
#include "updater/update_service.h"
#include "updater/updater_test_support.h"

namespace kivo {
namespace {

using namespace updater_test;

class UpdaterWindow : public test::TempHomeTest {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a display and a session bus (xvfb-run -a dbus-run-session)";
        TempHomeTest::SetUp();
    }

    bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = test::kEventWait) {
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

    std::unique_ptr<GtkShell> shell_;
};

TEST_F(UpdaterWindow, StartupCheckAnnouncesTheUpdateToThePageOnce) {
    constexpr std::string_view kNewProgram = "#!/bin/sh\necho new program\n";
    Minisign minisign;
    KeyPair key;
    ASSERT_NO_FATAL_FAILURE(key = minisign.make_key("release"));
    std::string signature;
    ASSERT_NO_FATAL_FAILURE(signature = minisign.sign(
                                key, kNewProgram, {.trusted_comment = "version:0.6.0 target:linux-x86_64"}));
    FakeUpdateServer server;
    server.set_manifest(manifest("0.6.0", server.package_url(), signature));
    server.set_package(std::string(kNewProgram));
    InstalledProgram installed;
    RestartLog restarts;

    std::vector<std::chrono::milliseconds> slept;
    UpdaterEnv env;
    env.config.endpoint = server.endpoint();
    env.config.pubkey = key.pubkey;
    env.config.running_version = KIVO_VERSION;
    env.config.target = kTarget;
    env.executable = installed.executable();
    env.arguments = {"kivo_desk"};
    env.restart = restarts.fn();
    env.sleep = [&slept](std::chrono::milliseconds delay) { slept.push_back(delay); };
    UpdaterService service(env);

    // The setup hook spawns the check, as at every start.
    std::future<void> check_done;
    StartupServices services;
    services.spawn_update_check = [&](Shell& app) { check_done = service.spawn_update_check(app); };
    CommandBindings bindings;
    bindings.bind_async("install_update", [&service](Shell& app) { return service.install_update(app); });
    StateRegistry states;
    StartupOptions startup;
    startup.home = [this] { return std::optional<std::filesystem::path>(home()); };

    CapturedLog log;
    GtkShellOptions options;
    options.pages = &embedded_page_table();
    options.web_data_dir = home() / "web";
    shell_ = std::make_unique<GtkShell>(options);
    Dispatcher dispatcher(bindings, states, shell_->ui(), shell_.get());
    ShellApp app;
    app.handle_command = dispatcher.handler();
    app.setup = [&](Shell& shell) { return setup_app(shell, states, services, startup); };
    auto started = shell_->start(std::move(app));
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_TRUE(wait([&] { return shell_->pages_loaded() >= 1; })) << "the page never loaded";

    Json listening = page(R"JS(
        window.got = [];
        await window.__KIVO_IPC__.listen('update-available', (version) => got.push(version));
        return null;
    )JS");
    ASSERT_EQ(listening, (Json{{"value", nullptr}}));
    ASSERT_TRUE(wait([&] {
        return check_done.valid() && check_done.wait_for(0s) == std::future_status::ready;
    })) << "the check never ended";
    auto got = [&] { return page("return got;")["value"]; };
    ASSERT_TRUE(wait([&] { return got().size() == 1; }));
    // Whatever else was on its way has arrived by now.
    shell_->pump_until([] { return false; }, 500ms);
    EXPECT_EQ(got(), Json::array({"0.6.0"}));
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{10000ms}));
    const auto out = log.out_lines();
    EXPECT_EQ(std::count(out.begin(), out.end(), "[Kivo] Update available: v0.6.0"), 1)
        << testing::PrintToString(out);
    EXPECT_EQ(log.err_lines(), std::vector<std::string>{});

    // The banner's click: install_update installs and asks for the restart; with the restart
    // stood in for, the call answers null.
    EXPECT_EQ(page("return await window.__KIVO_IPC__.invoke('install_update');"), (Json{{"value", nullptr}}));
    EXPECT_EQ(installed.contents(), kNewProgram);
    ASSERT_EQ(restarts.count(), 1u);
    EXPECT_EQ(restarts.calls[0].first, installed.executable());
}

}  // namespace
}  // namespace kivo
