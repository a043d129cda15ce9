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

// Kills the process groups of the actions still running (each command and git run leads its
// own group, so what it started goes too). Does not wait; for the program's quit.
void stop_background_actions();

// The label of an action's result, "run_command: ls" and so on.
std::string action_label(const TaskAction& action);

// The first block-list pattern the command contains, or empty.
std::string_view blocked_pattern(std::string_view command);

}  // namespace kivo
