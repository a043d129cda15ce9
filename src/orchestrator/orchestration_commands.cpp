#include "orchestrator/orchestration_commands.h"

#include <utility>

#include "common/log.h"
#include "common/text.h"

namespace kivo {

Result<Json> orchestrate(std::string request) {
    return orchestrate_with(std::move(request), OrchestratorConfig{}, orchestration_registry());
}

Result<Json> orchestrate_with(std::string request, const OrchestratorConfig& config,
                              OrchestrationRegistry& registry) {
    log_out(format_text("[Orchestrator] Starting orchestration for: {}", cut_at_char_boundary(request, 80)));
    auto result = run_orchestration(request, config, registry);
    if (!result) return err(std::move(result).error());
    return to_json(*result);
}

Result<Json> orchestrate_status(std::string task_id) {
    return orchestrate_status_in(std::move(task_id), orchestration_registry());
}

Result<Json> orchestrate_status_in(std::string task_id, const OrchestrationRegistry& registry) {
    if (auto found = registry.find(task_id)) return to_json(*found);
    return json_object({{"task_id", std::move(task_id)}, {"status", "not_found"}});
}

}  // namespace kivo
