#pragma once
// The workspace and orchestration part of the native command table.

#include "main/binding.h"

namespace kivo {

void bind_workspace_commands(CommandBindings& bindings);

}  // namespace kivo
