#pragma once
// The scheduler's seven commands, each answering a JSON value (records in the compact layout).

#include <string>

#include "background/store.h"
#include "commands/binding.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo {

Result<Json> background_list_tasks(BackgroundStore& state);
Result<Json> background_add_task(BackgroundTaskRecord task, BackgroundStore& state);
Result<Json> background_remove_task(std::string id, BackgroundStore& state);
Result<Json> background_toggle_task(std::string id, bool enabled, BackgroundStore& state);
// Runs the first task with the id now, whatever its `enabled` and schedule say, and records the
// run as the runner does (without moving the runner's next start); "Task not found: {}".
Result<Json> background_run_task(std::string id, BackgroundStore& state);
Result<Json> background_get_briefing(BackgroundStore& state);
Result<Json> background_peek_briefing(BackgroundStore& state);

}  // namespace kivo
