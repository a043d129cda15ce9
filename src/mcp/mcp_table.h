#pragma once
// The MCP client's part of the native command table and of start-up.

#include "commands/binding.h"
#include "commands/startup_services.h"

namespace kivo {

void bind_mcp_commands(CommandBindings& bindings);

// new_mcp_state, and a before_quit that signals the registered servers' process groups after
// any hook filled before it.
void fill_mcp_services(StartupServices& services);

}  // namespace kivo
