#pragma once
// An agent: a conversation with the local model in which the model may call the six workspace
// tools, round after round, until it answers without a tool call or the rounds run out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "orchestrator/chat.h"
#include "orchestrator/records.h"

namespace kivo {

struct ToolLoopSettings {
    float temperature = 0;
    std::uint32_t num_ctx = 0;
    std::size_t max_rounds = 0;
};

// Answers the model's final content, or fails with the chat exchange's text or
// "Tool calling loop exceeded {} rounds".
Result<std::string> run_tool_loop(std::vector<OllamaChatMessage> conversation,
                                  const ToolLoopSettings& settings, const OrchestratorConfig& config = {});

// One worker on one subtask: completed with the answer, or failed with "Subtask failed: {}".
SubTask run_worker_agent(SubTask subtask, const OrchestratorConfig& config = {});

}  // namespace kivo
