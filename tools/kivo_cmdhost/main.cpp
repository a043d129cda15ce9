// kivo_cmdhost [--port N] [--update-endpoint URL --update-pubkey KEY]: the desktop program's
// command table and start-up services, served on 127.0.0.1 instead of to a web view. The update
// options replace the built update source, so that tests can offer an update they signed. POST /invoke with
// {"cmd": name, "args": value} and the header "Authorization: Bearer TOKEN" answers {"ok":true,"value":…} or
// {"ok":false,"error":…}. Prints "ready http://127.0.0.1:PORT token=HEX" once it accepts requests; serves
// until SIGTERM or SIGINT, answering calls still in flight then with 503. Bodies over 16 MiB are refused
// (413). GET /table, with the same header, answers the command table the page may call:
// [{"name": …, "args": [{"key": …, "kind": …, "optional": bool}, …]}, …] (injected values left out).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "commands/command_table.h"
#include "common/json_reader.h"
#include "common/process.h"
#include "common/random.h"
#include "main/startup.h"
#include "main/subsystems.h"
#include "support/http_server.h"
#include "support/tool_main.h"
#include "updater/updater_table.h"

namespace {

using namespace kivo;

// A shell without a window whose event loop is the command host's UI thread.
class HostShell final : public Shell {
  public:
    // A stop signal ends the host's loop, as "Quit Kivo" ends the desktop program's.
    HostShell(std::optional<std::uint16_t> port, sigset_t stop_signals)
        : port_(port), stop_signals_(stop_signals) {}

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
        test::ServerOptions options{.port = port_.value_or(0)};
        // Path and token are checked before a byte of the body is read.
        options.check_head =
            [&token](const test::ReceivedRequest& request) -> std::optional<test::HeadRefusal> {
            if (request.path != "/invoke" && request.path != "/table") {
                return test::HeadRefusal{.status = 404};
            }
            auto auth = request.header("Authorization").value_or("");
            const std::string_view bearer = "Bearer ";
            if (auth.rfind(bearer, 0) != 0 ||
                !secret_equals(std::string_view(auth).substr(bearer.size()), token)) {
                return test::HeadRefusal{401, R"({"ok":false,"error":"Unauthorized"})", kJsonType};
            }
            if (request.path == "/table") {
                if (request.method != "GET") return test::HeadRefusal{405, "", {{"Allow", "GET"}}};
                return std::nullopt;
            }
            if (request.method != "POST") return test::HeadRefusal{405, "", {{"Allow", "POST"}}};
            return std::nullopt;
        };
        auto server =
            test::LoopbackServer::start([&](const test::ReceivedRequest& request,
                                            test::ResponseWriter& writer) { serve(request, writer, app); },
                                        std::move(options));
        if (!server) return err(server.error());
        test::print_ready_line((*server)->base_url(), token);

        std::thread stopper([this] {
            test::wait_for_stop_signal(stop_signals_);
            ui_.post([this] { exit(0); });
        });
        ui_.run();
        // Calls still waiting are answered with an error from here on, so no connection waits
        // for a loop that no longer runs.
        stopping_.store(true);
        for (int i = 0; i < 200 && in_flight_.load() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        (*server)->stop();
        stopper.detach();
        return code_;
    }

  private:
    static inline const HttpHeaders kJsonType = {{"Content-Type", "application/json"}};

    static std::string table_json() {
        Json table = Json::array();
        for (const CommandSpec& command : command_table()) {
            Json args = Json::array();
            for (const ParamSpec& param : command.params()) {
                if (is_injected(param.kind)) continue;
                args.push_back({{"key", std::string(param.key)},
                                {"kind", std::string(param_kind_name(param.kind))},
                                {"optional", param.optional}});
            }
            table.push_back({{"name", std::string(command.name)}, {"args", std::move(args)}});
        }
        return table.dump();
    }

    void serve(const test::ReceivedRequest& request, test::ResponseWriter& writer, const ShellApp& app) {
        const HttpHeaders& json_type = kJsonType;
        if (request.path == "/table") {
            writer.send(200, table_json(), json_type);
            return;
        }
        in_flight_.fetch_add(1);
        struct Leave {
            std::atomic<int>& count;
            ~Leave() { count.fetch_sub(1); }
        } leave{in_flight_};
        auto body = parse_json(request.body);
        if (!body || !body->is_object() || !body->contains("cmd") || !(*body)["cmd"].is_string()) {
            writer.send(400, R"({"ok":false,"error":"Expected {\"cmd\": text, \"args\": value}"})",
                        json_type);
            return;
        }
        std::string name = (*body)["cmd"].get<std::string>();
        Json args = body->contains("args") ? (*body)["args"] : Json::object();

        auto answer = std::make_shared<std::promise<Answer>>();
        auto settled = answer->get_future();
        ui_.post([&app, name, args, answer] {
            app.handle_command(name, Payload(args), nullptr,
                               [answer](Answer a) { answer->set_value(std::move(a)); });
        });
        while (settled.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (stopping_.load()) {
                writer.send(503, R"({"ok":false,"error":"The command host is stopping"})", json_type);
                return;
            }
        }
        Answer a;
        try {
            a = settled.get();
        } catch (const std::future_error&) {  // the loop ended with the call still queued
            writer.send(503, R"({"ok":false,"error":"The command host is stopping"})", json_type);
            return;
        }
        writer.send(200, (a.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + a.json + "}",
                    json_type);
    }

    LoopUiExecutor ui_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> in_flight_{0};
    std::optional<std::uint16_t> port_;
    sigset_t stop_signals_;
    int code_ = 0;
};

struct HostOptions {
    std::optional<std::uint16_t> port;
    std::optional<std::string> update_endpoint;
    std::optional<std::string> update_pubkey;
};

std::optional<HostOptions> parse_options(int argc, char** argv) {
    HostOptions options;
    bool ok = true;
    for (int i = 1; ok && i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 == argc) {
            ok = false;
        } else if (arg == "--port") {
            options.port = test::parse_port(argv[++i]);
            ok = options.port.has_value();
        } else if (arg == "--update-endpoint") {
            options.update_endpoint = argv[++i];
        } else if (arg == "--update-pubkey") {
            options.update_pubkey = argv[++i];
        } else {
            ok = false;
        }
    }
    if (ok && options.update_endpoint.has_value() == options.update_pubkey.has_value()) return options;
    std::fprintf(stderr, "usage: kivo_cmdhost [--port N] [--update-endpoint URL --update-pubkey KEY]\n");
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) return 2;
    // Taken by the host's stopper thread, never by a server or pool thread.
    const sigset_t stop_signals = test::block_stop_signals();
    ignore_sigpipe();

    CommandBindings bindings;
    bind_all_commands(bindings);
    StartupServices services;
    fill_startup_services(services);
    if (options->update_endpoint)
        process_updater().set_source(*options->update_endpoint, *options->update_pubkey);
    HostShell shell(options->port, stop_signals);
    return app_main(shell, services, bindings);
}
