#pragma once
// The chat relay: posts a stream_chat frame's args to the local model server's /api/chat, waits
// for the whole answer and cuts it into the pieces the client receives as chunk frames.

#include <string>
#include <string_view>
#include <vector>

#include "common/endpoints.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo::gateway {

inline const std::string kChatEndpoint = "http://127.0.0.1:" + std::to_string(kModelServerPort) + "/api/chat";

// The body as text: in the charset the Content-Type names (UTF-8 when none or an unknown one),
// a byte-order mark overriding it and removed; invalid sequences become U+FFFD.
std::string decode_body(std::string_view body, std::string_view content_type);

// The non-empty message.content texts of the answer's lines, in order.
std::vector<std::string> chat_pieces(std::string_view text);

Result<std::vector<std::string>> relay_chat(const Json& args, std::string_view endpoint = kChatEndpoint);

}  // namespace kivo::gateway
