#pragma once
// The gateway's frame protocol: reading a command frame, the token check, and the replies
// (result, chunk and end frames) a frame gets.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "gateway/main/server.h"

namespace kivo::gateway {

struct CommandFrame {
    std::string type;
    std::string request_id;
    std::string command;  // empty when absent or null
    Json args;            // null when absent
    std::optional<std::string> token;
};

// One JSON object or an array of four (type, requestId, command, args); nothing but white space
// after it; at most 127 levels; required keys present, each key once, of its type. A token of
// null counts as absent; a token of any other type than a string makes the frame unreadable.
std::optional<CommandFrame> parse_command_frame(std::string_view text);
// The same through the full JSON reader alone, without the short way taken for flat frames of
// plain strings; the two must agree on every text.
std::optional<CommandFrame> parse_command_frame_in_full(std::string_view text);

std::string encode_result_frame(std::string_view request_id, bool success, const Json& output);
std::string encode_stream_frame(std::string_view request_id, std::string_view data);
std::string encode_end_frame(std::string_view request_id);

inline constexpr std::string_view kHeartbeatReply = R"({"type":"heartbeat"})";
inline constexpr std::string_view kTokenRefusal = "Unauthorized: missing or invalid access token";
// The failure a command or chat frame gets when no worker thread can be started for it.
inline constexpr std::string_view kGatewayBusy = "Gateway busy: no worker thread could be started";

// What carries a frame out: a gateway command, and the chat relay for "stream_chat".
struct FrameActions {
    std::function<Result<Json>(std::string_view name, const Json& args)> execute_command;
    std::function<Result<std::vector<std::string>>(const Json& args)> relay_chat;
};

// What one incoming text frame needs: invalid or unknown frames nothing, refused frames and
// heartbeats their reply at once, commands and chats work that may block (run on the pool), with
// their failure result for when it cannot run. A frame's args are built only once its token has
// matched; before that it is checked without building them.
FramePlan plan_frame(std::string_view text, std::string_view token, const FrameActions& actions);

}  // namespace kivo::gateway
