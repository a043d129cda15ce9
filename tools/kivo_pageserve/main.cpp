// kivo_pageserve [--port N]: serves the page table kivo_desk embeds on 127.0.0.1, with the same
// path resolution, media types and content-security policy, and prints
// "ready http://127.0.0.1:PORT" once it accepts connections. Serves until SIGTERM or SIGINT.

#include <cstdio>
#include <string>
#include <string_view>

#include "pages/page_table.h"
#include "pages/serve.h"
#include "support/http_server.h"
#include "support/tool_main.h"

int main(int argc, char** argv) {
    auto port = kivo::test::parse_port_option(argc, argv, "kivo_pageserve");
    if (!port) return 2;
    const sigset_t stop_signals = kivo::test::block_stop_signals();

    const kivo::PageTable& table = kivo::embedded_page_table();
    auto server = kivo::test::LoopbackServer::start(
        [&table](const kivo::test::ReceivedRequest& request, kivo::test::ResponseWriter& writer) {
            if (request.method != "GET" && request.method != "HEAD") {
                writer.send(405, "", {{"Allow", "GET, HEAD"}});
                return;
            }
            kivo::PageResponse page = kivo::serve_page(table, request.target);
            kivo::HttpHeaders headers(page.headers.begin(), page.headers.end());
            if (request.method == "HEAD") {
                // The length the GET would have, and no body.
                headers.emplace_back("Content-Length", std::to_string(page.body.size()));
                writer.send(page.status, std::string_view(), headers);
                return;
            }
            writer.send(page.status, page.body, headers);
        },
        kivo::test::ServerOptions{.port = port->value_or(0)});
    if (!server) {
        std::fprintf(stderr, "kivo_pageserve: %s\n", server.error().c_str());
        return 1;
    }
    kivo::test::print_ready_line((*server)->base_url());
    kivo::test::wait_for_stop_signal(stop_signals);
    return 0;
}
