#pragma once
// The two conversations the client holds with a freshly started server: the handshake
// (initialize, notifications/initialized) and then one request, tools/list or tools/call.
// Sessions only write the server's stdin and read its stdout; whoever started the server
// stops it.

#include <string>
#include <vector>

#include "common/json.h"
#include "common/process.h"
#include "common/result.h"
#include "mcp/jsonrpc.h"
#include "mcp/records.h"

namespace kivo::mcp {

inline constexpr const char* kProtocolVersion = "2025-06-18";

// The params of `initialize`: the protocol revision, no capabilities, the client's name and version.
Json initialize_params();

// Handshake and tools/list. Logs "[Kivo MCP] {name} initialized: {debug form of serverInfo.name}".
// A tool list that does not read is an empty list. On failure the server's stdin is closed.
Result<std::vector<McpTool>> mcp_list_tools_session(const std::string& server_name, Child& server,
                                                    McpLineReader& reader);

// Handshake and one tools/call with {"arguments", "name"}; answers the reply unchanged. The
// server's stdin is closed on every path.
Result<Json> mcp_call_tool_session(const std::string& tool_name, const Json& arguments, Child& server,
                                   McpLineReader& reader);

}  // namespace kivo::mcp
