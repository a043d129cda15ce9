/*
 * Parses the port option, prints the ready line and handles stop signals for small server
 * programs. Signals must be blocked before other threads start, because threads inherit the mask,
 * and the returned set is what the waiting call later takes.
 */
#include "support/tool_main.h"

#include <pthread.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>

namespace kivo::test {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    std::uint16_t port = 0;
    const char* end = text.data() + text.size();
    // The cast matters: isdigit is undefined for negative char values.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
    auto [stop, error] = std::from_chars(text.data(), end, port);
    // "70000" fails as out of range; "12abc" parses as 12 but stops before the end.
    if (error != std::errc() || stop != end) return std::nullopt;
    return port;
}

std::optional<std::optional<std::uint16_t>> parse_port_option(int argc, char** argv,
                                                              std::string_view program) {
    std::optional<std::uint16_t> port;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            // A bad number falls through to the usage line, as does "--port" without a value; when
            // repeated, the last port wins.
            port = parse_port(argv[++i]);
            if (port) continue;
        }
        std::fprintf(stderr, "usage: %.*s [--port N]\n", static_cast<int>(program.size()), program.data());
        return std::nullopt;
    }
    return port;
}

sigset_t block_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // A blocked signal stays pending, so one that arrives before sigwait is not lost.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void wait_for_stop_signal(const sigset_t& signals) {
    int signal_number = 0;
    sigwait(&signals, &signal_number);
}

void print_ready_line(const std::string& url, std::string_view token) {
    if (token.empty()) {
        std::printf("ready %s\n", url.c_str());
    } else {
        std::printf("ready %s token=%.*s\n", url.c_str(), static_cast<int>(token.size()), token.data());
    }
    // Output to a pipe or file is normally block-buffered, so a reader would otherwise wait for a
    // line still held here.
    std::fflush(stdout);
}

}  // namespace kivo::test
