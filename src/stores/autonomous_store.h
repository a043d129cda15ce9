#pragma once
// autonomous.db (write-ahead log): the queue of autonomous tasks and their checkpoints.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/sqlite.h"
#include "stores/store_env.h"

namespace kivo::stores {

// One row of kivo_autonomous_tasks; its JSON keeps this field order.
struct AutonomousTask {
    std::string id;
    std::string goal;
    std::string status;
    std::int64_t priority = 0;
    std::optional<std::string> context;
    std::optional<std::string> result;
    std::int64_t step_count = 0;
    std::int64_t max_steps = 0;
    std::optional<std::int64_t> budget_ms;
    std::int64_t created_at = 0;
    std::optional<std::int64_t> started_at;
    std::optional<std::int64_t> finished_at;
    std::optional<std::string> session_id;
};

Json to_json(const AutonomousTask& task);

// Errors: "Cannot determine home directory", "Autonomous DB error: {}", "WAL error: {}".
Result<Database> open_autonomous_db(const StoreEnv& env);
// Creates the tables and indexes; also "Schema error: {}".
Result<void> init_autonomous_db(const StoreEnv& env);

Result<Json> autonomous_queue_task(const StoreEnv& env, std::string goal,
                                   std::optional<std::int64_t> max_steps,
                                   std::optional<std::int64_t> budget_ms,
                                   std::optional<std::string> session_id, std::optional<std::string> context,
                                   std::optional<std::int64_t> priority);
Result<Json> autonomous_get_queue(const StoreEnv& env);
Result<Json> autonomous_checkpoint(const StoreEnv& env, std::string task_id, std::int64_t step,
                                   std::string messages, std::optional<std::string> tool_summary);
Result<Json> autonomous_resume_task(const StoreEnv& env, std::string task_id);
Result<Json> autonomous_mark_done(const StoreEnv& env, std::string task_id, std::string result);
Result<Json> autonomous_mark_failed(const StoreEnv& env, std::string task_id, std::string reason);
Result<Json> autonomous_cancel_task(const StoreEnv& env, std::string task_id);
Result<Json> autonomous_get_history(const StoreEnv& env, std::optional<std::int64_t> limit);

}  // namespace kivo::stores
