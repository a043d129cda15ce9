#pragma once
// The two orchestration commands: run an orchestration on the local model server, and ask for a
// finished run's record. Each body answers a JSON value or an error text.

#include <string>

#include "common/json.h"
#include "common/result.h"
#include "orchestrator/engine.h"

namespace kivo {

Result<Json> orchestrate(std::string request);
Result<Json> orchestrate_status(std::string task_id);

// The same bodies with the model server and the registry given.
Result<Json> orchestrate_with(std::string request, const OrchestratorConfig& config,
                              OrchestrationRegistry& registry);
Result<Json> orchestrate_status_in(std::string task_id, const OrchestrationRegistry& registry);

}  // namespace kivo
