#include "gateway/main/frames.h"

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

}  // namespace

std::optional<CommandFrame> parse_command_frame(std::string_view text) {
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

std::string encode_result_frame(std::string_view request_id, bool success, const Json& output) {
    Json frame = Json::object();
    frame["type"] = "result";
    frame["requestId"] = std::string(request_id);
    frame["success"] = success;
    frame["output"] = output;
    return write_json(frame);
}

std::string encode_stream_frame(std::string_view request_id, std::string_view data) {
    Json frame = Json::object();
    frame["type"] = "chunk";
    frame["requestId"] = std::string(request_id);
    frame["data"] = std::string(data);
    return write_json(frame);
}

std::string encode_end_frame(std::string_view request_id) {
    Json frame = Json::object();
    frame["requestId"] = std::string(request_id);
    frame["type"] = "stream_end";
    return write_json(frame);
}

FramePlan plan_frame(std::string_view text, std::string_view token, const FrameActions& actions) {
    auto frame = parse_command_frame(text);
    if (!frame) return {};
    if (frame->type != "heartbeat" && frame->type != "command" && frame->type != "stream_start") return {};
    if (!frame->token || !token_matches(*frame->token, token)) {
        return {{encode_result_frame(frame->request_id, false, Json(std::string(kTokenRefusal)))}, {}, {}};
    }
    if (frame->type == "heartbeat") return {{std::string(kHeartbeatReply)}, {}, {}};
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
            {std::move(busy)}};
}

void handle_frame(std::string_view text, std::string_view token, const FrameActions& actions,
                  const SendFrame& send) {
    FramePlan plan = plan_frame(text, token, actions);
    for (const auto& reply : plan.replies) send(reply);
    if (plan.work) plan.work(send);
}

}  // namespace kivo::gateway
