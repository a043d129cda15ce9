// kivo_gateway: a WebSocket gateway on loopback that runs a fixed set of commands for clients
// presenting its token, and relays chats to the local model server.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/process.h"
#include "common/text.h"
#include "gateway/main/commands.h"
#include "gateway/main/frames.h"
#include "gateway/main/relay.h"
#include "gateway/main/server.h"
#include "gateway/main/startup.h"

namespace {

constexpr std::string_view kRule = "═══════════════════════════════════════";
// Log lines waiting for a console that does not take them; beyond this they are dropped.
constexpr std::size_t kQueuedLogLines = 4096;

}  // namespace

int main() {
    using namespace kivo;
    using namespace kivo::gateway;
    ignore_sigpipe();
    // Buffers of large frames always come straight from the system and go back to it when freed;
    // left to itself the allocator would keep them in its heap after the first.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    log_out(kRule);
    log_out("  Kivo Gateway");
    log_out(kRule);

    const char* home = std::getenv("HOME");
    DataFolder folder = gateway_data_folder(home ? std::optional<std::string_view>(home) : std::nullopt);
    const Token kept = folder.path ? load_or_create_token(*folder.path) : Token{new_token(), false};
    const std::string token = kept.text;
    log_out(token_banner_line(token, kept.kept));
    if (kept.kept && folder.announced)
        log_out(format_text("  Token file: {}", (*folder.path / "gateway.token").string()));

    auto bound = bind_first_free(std::vector<std::uint16_t>(std::begin(kPorts), std::end(kPorts)));
    if (!bound) return 0;
    // From here on lines are written by a thread of their own: a console that is not read (the
    // output piped into a program that never reads it) must not stall the serving thread.
    auto* queued_log = new QueuedStdioSink(kQueuedLogLines, "[Gateway] ");
    set_log_sink(queued_log);
    log_out(format_text("  Bound to port {}", bound->port));
    log_out("  Listening for connections...");
    log_out("");

    FrameActions actions{
        [](std::string_view name, const Json& args) { return execute_command(name, args, run_program); },
        [](const Json& args) { return relay_chat(args); },
    };
    Server server(
        bound->fd, [token, actions](std::string_view text) { return plan_frame(text, token, actions); },
        ServerOptions{.token = token, .threads = default_serving_threads()});
    server.run();
    // Accepting failed. Commands may still be running on the pool: the process ends without
    // waiting for them, and without waiting long for a console that is not read.
    queued_log->flush(std::chrono::seconds(1));
    std::fflush(nullptr);
    std::_Exit(0);
}
