#pragma once
// The local stores' part of the native command table, and their start-up initialisations.

#include "commands/binding.h"
#include "commands/startup_services.h"

namespace kivo {

void bind_store_commands(CommandBindings& bindings);

// Fills the three store initialisations the start-up and the setup hook run.
void fill_store_services(StartupServices& services);

}  // namespace kivo
