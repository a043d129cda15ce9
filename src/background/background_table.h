#pragma once
// The scheduler's part of the native command table and of start-up.

#include "commands/binding.h"
#include "commands/startup_services.h"

namespace kivo {

// Binds the seven commands and registers the BackgroundTask record kind their `task` is read with.
void bind_background_commands(CommandBindings& bindings);

// load_background_store, background_task_ids, add_background_task, spawn_background_runner.
void fill_background_services(StartupServices& services);

}  // namespace kivo
