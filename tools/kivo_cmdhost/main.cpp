// kivo_cmdhost [--port N]: the desktop program's command table and start-up services, served on
// 127.0.0.1 instead of to a web view. POST /invoke with {"cmd": name, "args": value} and the
// header "Authorization: Bearer TOKEN" answers {"ok":true,"value":…} or {"ok":false,"error":…}.
// Prints "ready http://127.0.0.1:PORT token=HEX" once it accepts requests; serves until SIGTERM
// or SIGINT.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/json_reader.h"
#include "common/process.h"
#include "common/random.h"
#include "main/app_commands.h"
#include "main/secret_store.h"
#include "main/startup.h"
#include "stores/store_table.h"
#include "workspace/workspace_table.h"
#include "support/http_server.h"

namespace {

using namespace kivo;

// A shell without a window whose event loop is the command host's UI thread.
class HostShell final : public Shell {
public:
    HostShell(std::optional<std::uint16_t> port, sigset_t stop_signals) : port_(port), stop_signals_(stop_signals) {}

    UiExecutor& ui() override { return ui_; }
    Result<void> build_context() override { return {}; }
    WebWindow* main_window() override { return nullptr; }
    Result<void> emit(std::string_view, const Json&) override { return {}; }
    void exit(int code) override {
        code_ = code;
        ui_.stop();
    }

    Result<int> run(ShellApp app) override {
        if (app.setup) {
            auto setup = app.setup(*this);
            if (!setup) return err(setup.error());
        }
        const std::string token = random_hex(16);
        auto server = test::LoopbackServer::start(
            [&](const test::ReceivedRequest& request, test::ResponseWriter& writer) {
                serve(request, writer, token, app);
            },
            port_.value_or(0));
        if (!server) return err(server.error());
        std::printf("ready %s token=%s\n", (*server)->base_url().c_str(), token.c_str());
        std::fflush(stdout);

        std::thread stopper([this] {
            int signal_number = 0;
            sigwait(&stop_signals_, &signal_number);
            ui_.post([this] { exit(0); });
        });
        ui_.run();
        (*server)->stop();
        stopper.detach();
        return code_;
    }

private:
    void serve(const test::ReceivedRequest& request, test::ResponseWriter& writer, const std::string& token,
               const ShellApp& app) {
        const HttpHeaders json_type = {{"Content-Type", "application/json"}};
        if (request.path != "/invoke") {
            writer.send(404, "");
            return;
        }
        auto auth = request.header("Authorization").value_or("");
        const std::string_view bearer = "Bearer ";
        if (auth.rfind(bearer, 0) != 0 || !secret_equals(std::string_view(auth).substr(bearer.size()), token)) {
            writer.send(401, R"({"ok":false,"error":"Unauthorized"})", json_type);
            return;
        }
        if (request.method != "POST") {
            writer.send(405, "", {{"Allow", "POST"}});
            return;
        }
        auto body = parse_json(request.body);
        if (!body || !body->is_object() || !body->contains("cmd") || !(*body)["cmd"].is_string()) {
            writer.send(400, R"({"ok":false,"error":"Expected {\"cmd\": text, \"args\": value}"})", json_type);
            return;
        }
        std::string name = (*body)["cmd"].get<std::string>();
        Json args = body->contains("args") ? (*body)["args"] : Json::object();

        auto answer = std::make_shared<std::promise<Answer>>();
        auto settled = answer->get_future();
        ui_.post([&app, name, args, answer] {
            app.handle_command(name, Payload(args), nullptr, [answer](Answer a) { answer->set_value(std::move(a)); });
        });
        Answer a = settled.get();
        writer.send(200, (a.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + a.json + "}", json_type);
    }

    LoopUiExecutor ui_;
    std::optional<std::uint16_t> port_;
    sigset_t stop_signals_;
    int code_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::uint16_t> port;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = static_cast<std::uint16_t>(std::stoul(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: kivo_cmdhost [--port N]\n");
            return 2;
        }
    }
    // Signals are taken by sigwait, never by a server or pool thread.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    ignore_sigpipe();

    HostShell shell(port, stop_signals);
    CommandBindings bindings;
    bind_app_commands(bindings);
    bind_secret_commands(bindings);
    bind_store_commands(bindings);
    bind_workspace_commands(bindings);
    StartupServices services;
    fill_store_services(services);
    return app_main(shell, services, bindings);
}
