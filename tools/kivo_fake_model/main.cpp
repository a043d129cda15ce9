// kivo_fake_model [--port N] [--log FILE] SCENARIO.json
// Serves the fake local model server described by the scenario on 127.0.0.1, prints
// "ready http://127.0.0.1:PORT" once it accepts connections, and serves until SIGTERM or SIGINT.
// With --log, each request is appended to FILE as one JSON line {"method", "path", "body"}.

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "common/file.h"
#include "support/fake_model.h"
#include "support/tool_main.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kivo_fake_model [--port N] [--log FILE] SCENARIO.json\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kivo::test;
    std::optional<uint16_t> port;
    std::string log_path;
    std::string scenario_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = parse_port(argv[++i]);
            if (!port) return usage();
        } else if (arg == "--log" && i + 1 < argc) {
            log_path = argv[++i];
        } else if (scenario_path.empty() && !arg.starts_with("--")) {
            scenario_path = arg;
        } else {
            return usage();
        }
    }
    if (scenario_path.empty()) return usage();

    const auto text = kivo::read_file_utf8(scenario_path);
    if (!text) {
        std::fprintf(stderr, "kivo_fake_model: %s: %s\n", scenario_path.c_str(), text.error().c_str());
        return 1;
    }
    const Json json = Json::parse(*text, nullptr, false);
    auto scenario = parse_fake_scenario(json);
    if (!scenario) {
        std::fprintf(stderr, "kivo_fake_model: %s: %s\n", scenario_path.c_str(),
                     json.is_discarded() ? "not JSON" : scenario.error().c_str());
        return 1;
    }

    // Taken by wait_for_stop_signal below, never by a server thread.
    const sigset_t stop_signals = block_stop_signals();

    std::mutex log_mutex;
    std::ofstream log;
    if (!log_path.empty()) log.open(log_path, std::ios::app | std::ios::binary);
    auto observer = [&](const ReceivedRequest& request) {
        if (!log.is_open()) return;
        std::lock_guard lock(log_mutex);
        log << Json{{"method", request.method}, {"path", request.path}, {"body", request.body}}.dump(
                   -1, ' ', false, Json::error_handler_t::replace)
            << '\n'
            << std::flush;
    };
    auto server = FakeModelServer::start(std::move(*scenario), port, observer, /*keep_log=*/false);
    if (!server) {
        std::fprintf(stderr, "kivo_fake_model: %s\n", server.error().c_str());
        return 1;
    }
    print_ready_line((*server)->base_url());
    wait_for_stop_signal(stop_signals);
    (*server).reset();
    return 0;
}
