#include "gateway/main/frames.h"

#include <array>

#include "common/json_reader.h"
#include "gateway/main/startup.h"

namespace kivo::gateway {
namespace {

const Kind& frame_kind() {
    static const Kind kind =
        kinds::record("CommandFrame", {{"type", kinds::text()},
                                       {"requestId", kinds::text()},
                                       optional_field("command", kinds::text()),
                                       optional_field("args", kinds::any()),
                                       {"token", kinds::optional(kinds::text()), Presence::object_only}});
    return kind;
}

// A frame's members as views into its text.
struct FlatFrame {
    std::optional<std::string_view> type;
    std::optional<std::string_view> request_id;
    std::optional<std::string_view> command;
    std::optional<std::string_view> args;
    std::optional<std::string_view> token;
};

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes a plain string holds: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

// The rest of a string from just after its opening quote, when it holds plain bytes only (so no
// escape); `at` ends past the closing quote.
bool plain_string(std::string_view text, std::size_t& at, std::string_view& out) {
    const std::size_t start = at;
    while (at < text.size() && kPlainBytes[static_cast<unsigned char>(text[at])]) ++at;
    if (at == text.size() || text[at] != '"') return false;
    out = text.substr(start, at - start);
    ++at;
    return true;
}

// The usual frame, an object of a few plain strings (every heartbeat, a command without
// arguments), read without building a JSON value. Anything else (escapes, other characters,
// other values, a key twice, a required key missing) answers nothing and goes to the full reader,
// which alone decides what is invalid.
std::optional<FlatFrame> read_flat_frame(std::string_view text) {
    constexpr std::size_t kMaxMembers = 8;
    if (text.empty() || text.front() != '{') return std::nullopt;
    std::size_t at = 1;
    auto skip_space = [&] {
        while (at < text.size() && json_space(text[at])) ++at;
    };
    auto take = [&](char c) {
        skip_space();
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    };
    FlatFrame frame;
    std::string_view keys[kMaxMembers];
    std::size_t count = 0;
    for (;;) {
        std::string_view key;
        std::string_view value;
        if (!take('"') || !plain_string(text, at, key)) return std::nullopt;
        if (!take(':') || !take('"') || !plain_string(text, at, value)) return std::nullopt;
        if (count == kMaxMembers) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i)
            if (keys[i] == key) return std::nullopt;
        keys[count++] = key;
        if (key == "type")
            frame.type = value;
        else if (key == "requestId")
            frame.request_id = value;
        else if (key == "command")
            frame.command = value;
        else if (key == "args")
            frame.args = value;
        else if (key == "token")
            frame.token = value;
        if (take(',')) continue;
        if (take('}')) break;
        return std::nullopt;
    }
    skip_space();
    if (at != text.size() || !frame.type || !frame.request_id) return std::nullopt;
    return frame;
}

CommandFrame owned(const FlatFrame& flat) {
    CommandFrame frame;
    frame.type = std::string(*flat.type);
    frame.request_id = std::string(*flat.request_id);
    if (flat.command) frame.command = std::string(*flat.command);
    if (flat.args) frame.args = Json(std::string(*flat.args));
    if (flat.token) frame.token = std::string(*flat.token);
    return frame;
}

}  // namespace

std::optional<CommandFrame> parse_command_frame_in_full(std::string_view text) {
    auto read = read_json_as(text, frame_kind());
    if (!read) return std::nullopt;
    const Json& v = *read;
    CommandFrame frame;
    frame.type = v["type"].get<std::string>();
    frame.request_id = v["requestId"].get<std::string>();
    if (v["command"].is_string()) frame.command = v["command"].get<std::string>();
    frame.args = v["args"];
    if (v["token"].is_string()) frame.token = v["token"].get<std::string>();
    return frame;
}

std::optional<CommandFrame> parse_command_frame(std::string_view text) {
    if (auto flat = read_flat_frame(text)) return owned(*flat);
    return parse_command_frame_in_full(text);
}

// Written straight from their parts: a requestId of megabytes is copied once, into the reply.
std::string encode_result_frame(std::string_view request_id, bool success, const Json& output) {
    std::string out = R"({"type":"result","requestId":)";
    append_json_string(out, request_id);
    out += success ? R"(,"success":true,"output":)" : R"(,"success":false,"output":)";
    append_json(out, output);
    out += '}';
    return out;
}

std::string encode_stream_frame(std::string_view request_id, std::string_view data) {
    std::string out = R"({"type":"chunk","requestId":)";
    append_json_string(out, request_id);
    out += R"(,"data":)";
    append_json_string(out, data);
    out += '}';
    return out;
}

std::string encode_end_frame(std::string_view request_id) {
    std::string out = R"({"requestId":)";
    append_json_string(out, request_id);
    out += R"(,"type":"stream_end"})";
    return out;
}

FramePlan plan_frame(std::string_view text, std::string_view token, const FrameActions& actions) {
    // Before the token is checked a frame costs one pass over its text that builds nothing large:
    // the members of a flat frame are views into it; any other frame is checked whole by the
    // strict reader, its args read as null.
    std::string_view type;
    std::string_view request_id;
    std::optional<std::string_view> presented;
    const auto flat = read_flat_frame(text);
    Json head;
    if (flat) {
        type = *flat->type;
        request_id = *flat->request_id;
        presented = flat->token;
    } else {
        auto checked = check_json_as(text, frame_kind());
        if (!checked) return {};
        head = std::move(*checked);
        type = head["type"].get_ref<const std::string&>();
        request_id = head["requestId"].get_ref<const std::string&>();
        if (head["token"].is_string()) presented = head["token"].get_ref<const std::string&>();
    }
    if (type != "heartbeat" && type != "command" && type != "stream_start") return {};
    if (!presented || !token_matches(*presented, token))
        return {{encode_result_frame(request_id, false, Json(std::string(kTokenRefusal)))}, {}, {}};
    if (type == "heartbeat") return {{std::string(kHeartbeatReply)}, {}, {}, true};
    // The token matches: now the frame is read in full, its args built.
    auto frame = flat ? std::optional<CommandFrame>(owned(*flat)) : parse_command_frame_in_full(text);
    if (!frame) return {};
    // Commands and the relay may block for as long as they like: they run as the plan's work.
    std::string busy = encode_result_frame(frame->request_id, false, Json(std::string(kGatewayBusy)));
    return {{},
            [actions, frame = std::move(*frame)](const SendFrame& send) {
                if (frame.command == "stream_chat") {
                    auto pieces = actions.relay_chat(frame.args);
                    if (!pieces) {
                        send(encode_result_frame(frame.request_id, false, Json(pieces.error())));
                        return;
                    }
                    for (const auto& piece : *pieces) send(encode_stream_frame(frame.request_id, piece));
                    send(encode_end_frame(frame.request_id));
                    return;
                }
                auto answer = actions.execute_command(frame.command, frame.args);
                if (answer) {
                    send(encode_result_frame(frame.request_id, true, *answer));
                } else {
                    send(encode_result_frame(frame.request_id, false, Json(answer.error())));
                }
            },
            {std::move(busy)},
            true};
}

}  // namespace kivo::gateway
