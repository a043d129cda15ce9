#pragma once
// Where the program meets every subsystem: each one's part of the command table and its
// start-up entries. kivo_desk and kivo_cmdhost both start from here, so a subsystem is added
// in one place.

#include "commands/binding.h"
#include "commands/startup_services.h"

namespace kivo {

// Binds every subsystem's command bodies to their table entries.
void bind_all_commands(CommandBindings& bindings);

// Lets every subsystem fill its entries of the start-up services.
void fill_startup_services(StartupServices& services);

}  // namespace kivo
