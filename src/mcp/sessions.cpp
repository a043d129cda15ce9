/*
 * Holds one JSON-RPC conversation over a child's pipes: each request line is written, then the
 * session blocks until the reply with that id is read, so requests never overlap. Both sessions
 * take the same path through the handshake with the same params, and a step that fails ends the
 * session at once. A guard made first closes the child's stdin on return; only the list session
 * disarms it, after its second reply has arrived.
 */
#include "mcp/sessions.h"

#include "common/log.h"
#include "common/text.h"

namespace kivo::mcp {
namespace {

// Replies are matched by id, so the two must differ: a reply to initialize cannot then pass for
// the reply to the request.
constexpr std::uint64_t kInitializeId = 1;
constexpr std::uint64_t kRequestId = 2;

// Closes the server's stdin when the session leaves, unless released.
class StdinCloser {
  public:
    explicit StdinCloser(Child& server) : server_(&server) {}
    ~StdinCloser() {
        if (server_) server_->close_stdin();
    }
    void release() { server_ = nullptr; }

  private:
    Child* server_;
};

// The pointer leads into `value`, which must outlive it. A key holding JSON null still gives a
// pointer, so `"result": null` counts as a result in the handshake.
const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// Takes a name of whatever JSON type: "files" gives Some(String("files")), 7 gives
// Some(Number(7)), and a missing one gives None.
std::string server_name_debug(const Json& initialize_result) {
    const Json* info = member(initialize_result, "serverInfo");
    const Json* name = info ? member(*info, "name") : nullptr;
    return name ? "Some(" + json_debug_form(*name) + ")" : "None";
}

}  // namespace

Json initialize_params() {
    return json_object({{"protocolVersion", kProtocolVersion},
                        {"capabilities", Json::object()},
                        {"clientInfo", json_object({{"name", "Kivo"}, {"version", "1.0.0"}})}});
}

Result<std::vector<McpTool>> mcp_list_tools_session(const std::string& server_name, Child& server,
                                                    McpLineReader& reader) {
    StdinCloser closer(server);
    if (auto sent =
            server.write_stdin(make_jsonrpc_request(kInitializeId, "initialize", initialize_params()));
        !sent) {
        return err(format_text("Write error: {}", sent.error()));
    }
    auto initialized = read_reply_to(reader, kInitializeId);
    if (!initialized) return err(std::move(initialized).error());
    const Json* result = member(*initialized, "result");
    if (!result) return err("No result in initialize response");
    log_out(format_text("[Kivo MCP] {} initialized: {}", server_name, server_name_debug(*result)));

    if (auto sent =
            server.write_stdin(make_jsonrpc_notification("notifications/initialized", Json::object()));
        !sent) {
        return err(std::move(sent).error());
    }
    if (auto sent = server.write_stdin(make_jsonrpc_request(kRequestId, "tools/list", Json::object()));
        !sent) {
        return err(std::move(sent).error());
    }
    auto listed = read_reply_to(reader, kRequestId);
    if (!listed) return err(std::move(listed).error());
    // On success stdin stays open for the caller to close. No error return may follow this line,
    // or a failure would leave it open.
    closer.release();

    const Json* listed_result = member(*listed, "result");
    const Json* tools = listed_result ? member(*listed_result, "tools") : nullptr;
    if (!tools) return std::vector<McpTool>();
    // The list is taken whole or not at all: one entry that does not read, such as a tool without
    // a name, empties it.
    return read_tools(*tools).value_or(std::vector<McpTool>());
}

Result<Json> mcp_call_tool_session(const std::string& tool_name, const Json& arguments, Child& server,
                                   McpLineReader& reader) {
    StdinCloser closer(server);
    if (auto sent =
            server.write_stdin(make_jsonrpc_request(kInitializeId, "initialize", initialize_params()));
        !sent) {
        return err(std::move(sent).error());
    }
    // Whatever the server answers to initialize, the call goes on.
    if (auto initialized = read_reply_to(reader, kInitializeId); !initialized) {
        return err(std::move(initialized).error());
    }
    if (auto sent =
            server.write_stdin(make_jsonrpc_notification("notifications/initialized", Json::object()));
        !sent) {
        return err(std::move(sent).error());
    }
    Json params = json_object({{"arguments", arguments}, {"name", tool_name}});
    if (auto sent = server.write_stdin(make_jsonrpc_request(kRequestId, "tools/call", std::move(params)));
        !sent) {
        return err(std::move(sent).error());
    }
    // A JSON-RPC error in the reply is handed on as a value; a failed Result means the exchange
    // itself broke off.
    return read_reply_to(reader, kRequestId);
}

}  // namespace kivo::mcp
