#include "mcp/mcp_table.h"

#include <mutex>
#include <vector>

#include "mcp/mcp_commands.h"

namespace kivo {
namespace {

// The tables made by new_mcp_state, for the quit hook; held weakly, so a table lives as long as
// its registry keeps it.
struct MadeStates {
    std::mutex mutex;
    std::vector<std::weak_ptr<McpState>> states;
};

}  // namespace

void bind_mcp_commands(CommandBindings& b) {
    b.bind_async("mcp_connect", mcp_connect);
    b.bind_async("mcp_list_tools", mcp_list_tools);
    b.bind_async("mcp_disconnect", mcp_disconnect);
    b.bind_async("mcp_list_servers", mcp_list_servers);
    b.bind_async("mcp_call_tool", mcp_call_tool);
    b.bind_async("mcp_call_tool_direct", mcp_call_tool_direct);
}

void fill_mcp_services(StartupServices& services) {
    auto made = std::make_shared<MadeStates>();
    services.new_mcp_state = [made] {
        auto state = std::make_shared<McpState>();
        std::lock_guard lock(made->mutex);
        made->states.push_back(state);
        return state;
    };
    services.before_quit = [made, earlier = std::move(services.before_quit)] {
        if (earlier) earlier();
        std::lock_guard lock(made->mutex);
        for (auto& weak : made->states) {
            if (auto state = weak.lock()) state->signal_all_servers();
        }
    };
}

}  // namespace kivo
