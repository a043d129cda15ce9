#pragma once
// The updater's part of the native command table and of start-up.

#include "commands/binding.h"
#include "commands/startup_services.h"
#include "updater/update_service.h"

namespace kivo {

// The process's one updater, over process_updater_env(); made on first use, which start-up
// does (the executable's path must be read before it can be replaced), and never destroyed, as
// the detached start-up check uses it.
UpdaterService& process_updater();

// `install_update` of the process's updater.
Result<Json> install_update(Shell& app);

void bind_updater_commands(CommandBindings& bindings);

// spawn_update_check: the start-up check of the process's updater, detached.
void fill_updater_services(StartupServices& services);

}  // namespace kivo
