/*
 * Binds the six MCP commands to their names, each as an asynchronous command, and supplies the
 * factory that makes a new shared McpState on each call.
 */
#include "mcp/mcp_table.h"

#include "mcp/mcp_commands.h"

namespace kivo {

void bind_mcp_commands(CommandBindings& b) {
    b.bind_async("mcp_connect", mcp_connect);
    b.bind_async("mcp_list_tools", mcp_list_tools);
    b.bind_async("mcp_disconnect", mcp_disconnect);
    b.bind_async("mcp_list_servers", mcp_list_servers);
    b.bind_async("mcp_call_tool", mcp_call_tool);
    b.bind_async("mcp_call_tool_direct", mcp_call_tool_direct);
}

void fill_mcp_services(StartupServices& services) {
    services.new_mcp_state = [] { return std::make_shared<McpState>(); };
}

}  // namespace kivo
