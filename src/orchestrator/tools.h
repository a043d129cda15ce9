#pragma once
// The six workspace tools offered to the model: their schemas, and the executor that carries out
// one call. Every outcome is a text for the model, refusals and failures included; output that
// could flood the model's context is cut.

#include <chrono>
#include <vector>

#include "orchestrator/chat.h"

namespace kivo {

std::vector<OllamaTool> build_tool_definitions();

// Carries out one tool call; `command_limit` bounds a run_command call.
std::string execute_orchestrator_tool(
    const OllamaToolCallFunction& call,
    std::chrono::milliseconds command_limit = OrchestratorConfig{}.command_limit);

}  // namespace kivo
