#pragma once
// The page side of the bridge (the script injected into the application's own pages) and the
// native side's reading of its messages. Everything here is plain text and JSON; the GTK shell
// carries it between the web view and the command handler.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "commands/command_call.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo {

inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kDevServerOrigin = "http://localhost:3000";
// The name of the one script-message handler (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeHandlerName = "kivo";

// The script that defines the frozen window.__KIVO_IPC__ {invoke, listen}. `token` is the run's
// secret; only this script knows it.
std::string bridge_script(std::string_view token);

// Whether a page at this address may reach native commands: the application's own origin, and
// the development server's in development builds only.
bool bridge_origin_allowed(std::string_view page_uri, bool dev_build);

// A command call of the page.
struct BridgeInvoke {
    std::string cmd;
    Json args;  // the argument object as the page gave it ({} when it gave none)
};
// The page's request for the next native events (answered when there are any).
struct BridgePoll {};
using BridgeRequest = std::variant<BridgeInvoke, BridgePoll>;

// Reads one message of the injected script. Refuses (with a reason for the log) a message that
// is not the script's JSON or does not carry the run's token.
Result<BridgeRequest> read_bridge_message(std::string_view text, std::string_view token);

// The reply text for an answer: {"ok":true,"value":V} or {"ok":false,"error":E}.
std::string bridge_reply(const Answer& answer);

struct BridgeEvent {
    std::string event;
    Json payload;
};
// The reply to a poll: {"ok":true,"value":[{"event":..,"payload":..},..]}.
std::string bridge_events_reply(const std::vector<BridgeEvent>& events);

}  // namespace kivo
