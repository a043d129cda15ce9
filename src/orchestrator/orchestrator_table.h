#pragma once
// The workspace and orchestration part of the native command table.

#include "commands/binding.h"

namespace kivo {

void bind_orchestrator_commands(CommandBindings& bindings);

}  // namespace kivo
