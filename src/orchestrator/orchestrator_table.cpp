#include "orchestrator/orchestrator_table.h"

#include "orchestrator/orchestration_commands.h"
#include "orchestrator/workspace_commands.h"

namespace kivo {

void bind_orchestrator_commands(CommandBindings& b) {
    b.bind_async("tool_read_file", tool_read_file);
    b.bind_async("tool_list_files", tool_list_files);
    b.bind_async("tool_write_file", tool_write_file);
    b.bind_async("tool_search_code", tool_search_code);
    b.bind_async("tool_git_status", tool_git_status);
    b.bind_async("tool_run_command", tool_run_command);
    b.bind_async("orchestrate", orchestrate);
    b.bind_async("orchestrate_status", orchestrate_status);
}

}  // namespace kivo
