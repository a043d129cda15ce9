#pragma once
// A fake local model server: the endpoints /api/tags, /api/version, /api/chat, /api/generate,
// /api/pull and /api/delete answering in the real server's shapes (NDJSON when streaming), with
// scripted replies per endpoint taken in order, and every request logged.
//
// Scenario JSON (the program kivo_fake_model reads the same form from its file):
// {
//   "port": 0,                      optional: 0 or absent, a free port
//   "version": "0.20.3",            answer of /api/version
//   "created_at": "2026-...Z",      fixed time stamp of every reply (absent: the current time)
//   "models": [ {...} ],            entries of /api/tags (absent: one model "gemma4:e4b")
//   "replies": { "chat": [reply, ...], "generate": [...], "pull": [...], "tags": [...],
//                "version": [...], "delete": [...] }
// }
// Each request takes the next reply of its endpoint that fits it (see "match"); the last one
// that fits is kept for every request after it; an endpoint without replies answers as the real
// server would with defaults.
// Like the real server, it answers pages of other origins: a request with an Origin header gets
// it back in Access-Control-Allow-Origin, and a preflight (OPTIONS) is answered 204 with the
// methods and headers allowed. Preflights take no reply of a sequence.
// A reply (every key optional):
//   "match": {"stream": false}      fits only requests whose JSON body has these top-level
//                                   values (absent: fits every request); so a model test
//                                   (stream false) and a chat (stream true) take replies of
//                                   their own from one sequence, whichever comes first
//   "status": 200                   HTTP status
//   "body": "..."                   the body exactly as given (nothing generated)
//   "json": {...}                   the body as this JSON value
//   "error": "text"                 the body {"error": text}
//   "content": "text"               chat message content / generate response, one piece
//   "pieces": ["a", "b"]            the same in several pieces: one NDJSON line each when streaming
//   "tool_calls": [...]             tool calls in the reply message (chat)
//   "done_reason": "stop"
//   "lines": [{...}, ...]           pull: the status lines (absent: a complete download)
//   "stream": true                  overrides the request's "stream" flag (absent there: true)
//   "delay_ms": 0                   pause before the response head
//   "interval_ms": 0                pause between chunks (the response is then chunked)
//   "chunks": [5, 3]                cut the body into chunks of these sizes, the rest in one last
//                                   chunk; anywhere, inside a line or a UTF-8 character
//   "hang": true                    no answer; the connection stays open until the client leaves
//   "hang_after": 2                 send the head and this many chunks (NDJSON lines, or the
//                                   pieces of "chunks"), then nothing more until the client leaves
//   "drop": true                    close the connection without any answer
//   "close_after": 10               send the head and this many body bytes, then close

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "support/http_server.h"

namespace kivo::test {

using Json = nlohmann::ordered_json;

struct FakeReply {
    Json match;  // null: every request
    int status = 200;
    std::optional<std::string> body;
    std::optional<Json> json;
    std::optional<std::string> error;
    std::vector<std::string> pieces;
    Json tool_calls;  // null: none
    std::string done_reason = "stop";
    std::optional<std::vector<Json>> lines;
    std::optional<bool> stream;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds interval{0};
    std::vector<size_t> chunks;
    bool hang = false;
    std::optional<size_t> hang_after;
    bool drop = false;
    std::optional<size_t> close_after;

    // A chat or generate reply with this text.
    static FakeReply text(std::string content);
    // A chat reply whose message calls these tools, e.g. [{"function":{"name":..,"arguments":{..}}}].
    static FakeReply calls(Json tool_calls, std::string content = "");
    // A reply with this status and {"error": text}.
    static FakeReply failure(int status, std::string text);
};

struct FakeModelScenario {
    uint16_t port = 0;
    std::string version = "0.20.3";
    std::optional<std::string> created_at;
    std::vector<Json> models;
    std::map<std::string, std::vector<FakeReply>> replies;  // by endpoint: "chat", "tags", ...
};

// Reads a scenario (or one reply) in the JSON form above; unknown keys are errors.
Result<FakeModelScenario> parse_fake_scenario(const Json& json);
Result<FakeReply> parse_fake_reply(const Json& json);

class FakeModelServer {
  public:
    // Serves on 127.0.0.1: at `port` when given, else at the scenario's port (0: a free one).
    // `observer` sees each request as it arrives, before its answer. Without `keep_log`,
    // requests() has nothing to answer (a long-running server keeps no history).
    static Result<std::unique_ptr<FakeModelServer>> start(
        FakeModelScenario scenario = {}, std::optional<uint16_t> port = std::nullopt,
        std::function<void(const ReceivedRequest&)> observer = nullptr, bool keep_log = true);

    uint16_t port() const { return server_->port(); }
    std::string base_url() const { return server_->base_url(); }

    // Appends a reply to an endpoint's sequence ("chat", "generate", "pull", "tags", "version",
    // "delete"). A sequence reduced to its last reply is not consumed, so after add_reply on such
    // an endpoint the old last reply is used once more before the new one.
    void add_reply(const std::string& endpoint, FakeReply reply);
    // Replaces an endpoint's sequence.
    void set_replies(const std::string& endpoint, std::vector<FakeReply> replies);

    // Every request received, in order; or only those to one path ("/api/chat").
    std::vector<ReceivedRequest> requests() const { return server_->requests(); }
    std::vector<ReceivedRequest> requests(std::string_view path) const;
    bool wait_for_requests(size_t count, std::chrono::milliseconds limit) const {
        return server_->wait_for_requests(count, limit);
    }

  private:
    FakeModelServer() = default;
    void handle(const ReceivedRequest& request, ResponseWriter& writer);
    std::optional<FakeReply> next_reply(const std::string& endpoint, const Json& body);
    std::string created_at() const;

    FakeModelScenario scenario_;
    std::function<void(const ReceivedRequest&)> observer_;
    mutable std::mutex mutex_;
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace kivo::test
