#pragma once
// The page's workspace commands and the two orchestration commands. Each body answers a JSON
// value (a text for the workspace commands) or an error text; the command table binds them.

#include <chrono>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "orchestrator/engine.h"

namespace kivo {

Result<Json> tool_read_file(std::string path);
Result<Json> tool_list_files(std::optional<std::string> directory);
Result<Json> tool_write_file(std::string path, std::string content);
Result<Json> tool_search_code(std::string query, std::optional<std::string> file_pattern);
Result<Json> tool_git_status(std::optional<std::string> path);
Result<Json> tool_run_command(std::string command);

Result<Json> orchestrate(std::string request);
Result<Json> orchestrate_status(std::string task_id);

// The same bodies with their fixed settings given: the command's time limit, the model server
// and the registry.
inline constexpr std::chrono::seconds kWorkspaceCommandLimit{60};
Result<Json> tool_run_command_within(std::string command, std::chrono::milliseconds limit);
Result<Json> orchestrate_with(std::string request, const OrchestratorConfig& config,
                              OrchestrationRegistry& registry);
Result<Json> orchestrate_status_in(std::string task_id, const OrchestrationRegistry& registry);

}  // namespace kivo
