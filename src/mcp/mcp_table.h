#pragma once
// The MCP client's part of the native command table and of start-up.

#include "commands/binding.h"
#include "commands/startup_services.h"

namespace kivo {

void bind_mcp_commands(CommandBindings& bindings);

// new_mcp_state. The servers' process groups are stopped with the program's other children when
// it ends (stop_process_groups), registered or still connecting.
void fill_mcp_services(StartupServices& services);

}  // namespace kivo
