#pragma once
// What start-up and the setup hook reach of the subsystems, through one structure below them all.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/shell_interface.h"
#include "commands/states.h"
#include "common/json.h"
#include "common/result.h"

namespace kivo {

// Each subsystem fills its own entries. An entry left empty is skipped without a word.
struct StartupServices {
    // The store initialisations; each answers its success text or an error text.
    std::function<Result<std::string>()> memory_init;
    std::function<Result<std::string>()> conversations_init;
    std::function<Result<std::string>()> init_autonomous_db;

    // The scheduler: load its store from the data folder; the ids of its tasks; add a task
    // (a BackgroundTask record); start its runner detached on the shared lists.
    std::function<std::shared_ptr<BackgroundStore>()> load_background_store;
    std::function<std::vector<std::string>(BackgroundStore&)> background_task_ids;
    std::function<void(BackgroundStore&, Json task)> add_background_task;
    std::function<void(std::shared_ptr<BackgroundStore>)> spawn_background_runner;

    // The MCP client's server table.
    std::function<std::shared_ptr<McpState>()> new_mcp_state;

    // The updater: start the detached start-up check.
    std::function<void(Shell&)> spawn_update_check;
};

}  // namespace kivo
