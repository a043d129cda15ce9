#pragma once
// The records the MCP client hands to its callers: a server's tool and a registered server's
// status, with their JSON forms.

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace kivo::mcp {

// One tool as a server announces it in its answer to "tools/list".
struct McpTool {
    std::string name;
    std::optional<std::string> description;  // none when missing or null
    std::optional<Json> input_schema;        // none when missing or null; keys in byte order
};

// From an object {"name", "description"?, "inputSchema"?} (other keys ignored) or an array of
// exactly those three, in that order. Fails without a text of its own for the caller's use.
std::optional<McpTool> read_tool(const Json& value);
// Every element of an array as a tool; none when the value is no array or any element fails.
std::optional<std::vector<McpTool>> read_tools(const Json& value);

// {"name","description","inputSchema"}, always all three, null for what is absent.
Json tool_json(const McpTool& tool);
Json tools_json(const std::vector<McpTool>& tools);

// What a caller is told about one registered server.
struct McpServerStatus {
    std::string id;
    std::string name;
    std::string status = "connected";
    std::vector<McpTool> tools;
    std::optional<std::string> error;
};

// {"id","name","status","tools","error"}, in this order, all five always written.
Json status_json(const McpServerStatus& status);

}  // namespace kivo::mcp
