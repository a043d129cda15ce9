#pragma once
// JSON-RPC 2.0 in lines over an MCP server's standard streams: the builders of the lines the
// client writes, and the reader of the lines the server writes.

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/process.h"
#include "common/result.h"

namespace kivo::mcp {

// One request line: {"id","jsonrpc","method","params"} in compact form, keys in byte order at
// every depth, ended by one '\n'.
std::string make_jsonrpc_request(std::uint64_t id, const std::string& method, Json params);
// The same without `id`.
std::string make_jsonrpc_notification(const std::string& method, Json params);

// Reads a server's stdout line by line. With a deadline, a read that would wait past it ends
// and marks the reader as timed out; the command around the exchange answers its own text then.
class McpLineReader {
  public:
    explicit McpLineReader(Child& server, std::optional<Clock::time_point> deadline = std::nullopt)
        : server_(&server), deadline_(deadline) {}

    // One line with its '\n' (a last line may lack it); empty at the end of the stream. Fails
    // with the system's text, "stream did not contain valid UTF-8", or a time-out text.
    Result<std::string> read_line();
    bool timed_out() const { return timed_out_; }

  private:
    Child* server_;
    std::optional<Clock::time_point> deadline_;
    bool timed_out_ = false;
};

// Reads one line and parses it as one JSON value, whatever it holds. Errors: "Read error: {}",
// "Server closed connection", "Parse error: {} (line: {})".
Result<Json> read_jsonrpc_response(McpLineReader& reader);

// Reads lines until the reply to the request `id`: notifications and requests from the server
// (objects with a `method`) and replies to other ids are skipped; anything else is the answer
// (an object with this id or with a null or missing one, or a value that is not an object).
Result<Json> read_reply_to(McpLineReader& reader, std::uint64_t id);

// The debug form of a JSON value in log lines: Null, Bool(true), Number(1), String("a"),
// Array [Number(1)], Object {"k": Null}.
std::string json_debug_form(const Json& value);

}  // namespace kivo::mcp
