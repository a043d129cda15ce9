#pragma once
// The multi-agent orchestration on the local model server: a liveness check, a decomposition of
// the request into subtasks, one worker agent per subtask in parallel, and a synthesis of their
// answers; one agent on the whole request when the decomposition fails. Decomposed runs are
// recorded in the registry while they run and when they end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "orchestrator/chat.h"
#include "orchestrator/records.h"

namespace kivo {

// Task id to result. The lock guards single inserts and lookups only, never a network call.
class OrchestrationRegistry {
  public:
    // Inserts or replaces the entry under the result's task id.
    void insert(const OrchestrationResult& result);
    std::optional<OrchestrationResult> find(std::string_view task_id) const;
    // Every entry, in task id order.
    std::vector<OrchestrationResult> entries() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, OrchestrationResult, std::less<>> results_;
};

// The process's registry, created on first use.
OrchestrationRegistry& orchestration_registry();

inline constexpr std::string_view kOfflineText =
    "Ollama is offline \xe2\x80\x94 cannot orchestrate. Falling back to single-agent mode.";

Result<OrchestrationResult> run_orchestration(const std::string& request,
                                              const OrchestratorConfig& config = {},
                                              OrchestrationRegistry& registry = orchestration_registry());

// One chat request without tools; answers the reply's content.
Result<std::string> ollama_chat(const OrchestratorConfig& config, std::vector<OllamaChatMessage> messages,
                                float temperature, std::uint32_t num_ctx);

// A version-4-shaped id made from the clock (not random).
std::string generate_task_id();
// The same from the time since the epoch (nullopt: a clock before it) and an address whose bits
// 4-11 fill the third group.
std::string format_task_id(std::optional<std::chrono::nanoseconds> since_epoch, std::uintptr_t address);

// Starts one worker of a decomposed run; by default on the blocking pool. A start that throws (no
// thread to be had) turns that worker into a failed subtask. Tests replace it to make starts fail.
using WorkerStart = std::future<SubTask> (*)(std::function<SubTask()> work);
extern WorkerStart start_orchestration_worker;

std::vector<SubTask> build_subtasks(std::vector<DecomposedSubtask> decomposed, const std::string& task_id);
std::vector<SubTask> snapshot_running_subtasks(const std::vector<SubTask>& subtasks);
std::vector<std::string> format_agent_results(const std::vector<SubTask>& subtasks);
SubTask run_subtask_task(SubTask subtask, const OrchestratorConfig& config = {});

}  // namespace kivo
