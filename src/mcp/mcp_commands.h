#pragma once
// The MCP commands: register servers in the table, list them and their tools, stop them, and
// call a tool on a server started for that one call.
//
// Each command has an inner form that takes the time limit, which the tests call with a short
// one; the bound command supplies kExchangeLimit.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "mcp/mcp_state.h"

namespace kivo {

using McpEnv = std::optional<std::map<std::string, std::string>>;

Result<Json> mcp_connect(McpState& state, std::string id, std::string name, std::string command,
                         std::vector<std::string> args, McpEnv env);
Result<Json> mcp_list_tools(McpState& state, std::string server_id);
Result<Json> mcp_disconnect(McpState& state, std::string server_id);
Result<Json> mcp_list_servers(McpState& state);
Result<Json> mcp_call_tool(McpState& state, std::string server_id, std::string tool_name, Json arguments);
Result<Json> mcp_call_tool_direct(std::string command, std::vector<std::string> args, McpEnv env,
                                  std::string tool_name, Json arguments);

namespace mcp {

Result<Json> connect_within(McpState& state, const std::string& id, const std::string& name,
                            const std::string& command, const std::vector<std::string>& args,
                            const McpEnv& env, std::chrono::milliseconds limit);
Result<Json> call_tool_direct_within(const std::string& command, const std::vector<std::string>& args,
                                     const McpEnv& env, const std::string& tool_name, const Json& arguments,
                                     std::chrono::milliseconds limit);

// The texts of `text` parts (objects with "type" exactly "text" and a text "text") in order.
std::vector<std::string> collect_text_parts(const Json& content);

}  // namespace mcp
}  // namespace kivo
