#pragma once
// Carries out one action of a background task. Never fails: every error becomes the output of a
// result whose success is false.

#include <string>
#include <string_view>

#include "background/records.h"
#include "background/store.h"

namespace kivo {

// The longest output kept in a result, in bytes; a longer one is cut at a character boundary
// and "... (truncated)" appended.
inline constexpr std::size_t kActionOutputLimit = 4096;

ActionResult execute_task_action(const TaskAction& action, const BackgroundEnv& env);

// The label of an action's result, "run_command: ls" and so on.
std::string action_label(const TaskAction& action);

// The first block-list pattern the command contains, or empty.
std::string_view blocked_pattern(std::string_view command);

}  // namespace kivo
