#pragma once
// The page's workspace commands. Each body answers a text or an error text; the command table
// binds them.

#include <chrono>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace kivo {

Result<Json> tool_read_file(std::string path);
Result<Json> tool_list_files(std::optional<std::string> directory);
Result<Json> tool_write_file(std::string path, std::string content);
Result<Json> tool_search_code(std::string query, std::optional<std::string> file_pattern);
Result<Json> tool_git_status(std::optional<std::string> path);
Result<Json> tool_run_command(std::string command);

// tool_run_command with its time limit given.
inline constexpr std::chrono::seconds kWorkspaceCommandLimit{60};
Result<Json> tool_run_command_within(std::string command, std::chrono::milliseconds limit);

}  // namespace kivo
