#pragma once
// The desktop automation commands' part of the native command table.

#include "commands/binding.h"

namespace kivo {

void bind_automation_commands(CommandBindings& bindings);

}  // namespace kivo
