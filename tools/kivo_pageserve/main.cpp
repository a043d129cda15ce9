// kivo_pageserve [--port N]: serves the page table kivo_desk embeds on 127.0.0.1, with the same
// path resolution, media types and content-security policy, and prints
// "ready http://127.0.0.1:PORT" once it accepts connections. Serves until SIGTERM or SIGINT.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "pages/page_table.h"
#include "pages/serve.h"
#include "support/http_server.h"

int main(int argc, char** argv) {
    std::optional<std::uint16_t> port;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = static_cast<std::uint16_t>(std::stoul(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: kivo_pageserve [--port N]\n");
            return 2;
        }
    }

    // Signals are taken by sigwait below, never by a server thread.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const kivo::PageTable& table = kivo::embedded_page_table();
    auto server = kivo::test::LoopbackServer::start(
        [&table](const kivo::test::ReceivedRequest& request, kivo::test::ResponseWriter& writer) {
            if (request.method != "GET" && request.method != "HEAD") {
                writer.send(405, "", {{"Allow", "GET, HEAD"}});
                return;
            }
            kivo::PageResponse page = kivo::serve_page(table, request.target);
            kivo::HttpHeaders headers(page.headers.begin(), page.headers.end());
            writer.send(page.status, request.method == "HEAD" ? std::string_view() : std::string_view(page.body), headers);
        },
        port.value_or(0));
    if (!server) {
        std::fprintf(stderr, "kivo_pageserve: %s\n", server.error().c_str());
        return 1;
    }
    std::printf("ready %s\n", (*server)->base_url().c_str());
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    return 0;
}
