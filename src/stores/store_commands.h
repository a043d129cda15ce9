#pragma once
// The commands of the local stores and training data, each with the home folder looked up on
// every call, plus the start-up initialisation of the task store. A command answers a JSON
// value (text, number, array, object or null) or an error text.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "stores/store_env.h"

namespace kivo {

// Memory store (memory_init also runs at start-up).
Result<Json> memory_init();
Result<Json> memory_read(std::optional<std::string> category);
Result<Json> memory_save(std::string category, std::string content);
Result<Json> memory_forget(std::string category, std::string content);
Result<Json> memory_get_stats();
Result<Json> memory_get_accuracy();
Result<Json> memory_get_timeline(std::optional<std::int64_t> days);
Result<Json> memory_get_learnings(std::optional<std::int64_t> limit);
Result<Json> memory_log_correction(std::string original, std::string corrected);

// Conversation store (conversations_init also runs at start-up).
Result<Json> conversations_init();
Result<Json> conversations_list();
Result<Json> conversations_get(std::string id);
Result<Json> conversations_save(std::string id, std::string title, std::string messages,
                                std::string created_at);
Result<Json> conversations_delete(std::string id);

// Autonomous task store.
Result<void> init_autonomous_db();
Result<Json> autonomous_queue_task(std::string goal, std::optional<std::int64_t> max_steps,
                                   std::optional<std::int64_t> budget_ms,
                                   std::optional<std::string> session_id, std::optional<std::string> context,
                                   std::optional<std::int64_t> priority);
Result<Json> autonomous_get_queue();
Result<Json> autonomous_checkpoint(std::string task_id, std::int64_t step, std::string messages,
                                   std::optional<std::string> tool_summary);
Result<Json> autonomous_resume_task(std::string task_id);
Result<Json> autonomous_mark_done(std::string task_id, std::string result);
Result<Json> autonomous_mark_failed(std::string task_id, std::string reason);
Result<Json> autonomous_cancel_task(std::string task_id);
Result<Json> autonomous_get_history(std::optional<std::int64_t> limit);

// Daily notes.
Result<Json> append_daily_memory(std::string entry);
Result<Json> read_daily_memory(std::optional<std::string> date);

// Model-server crash flag.
Result<Json> flag_ollama_crash(std::string error_hint);
Result<Json> check_ollama_warning();

// Training data and fine-tuning.
Result<Json> training_log_interaction(std::string user_message, std::string assistant_response,
                                      std::string model_source);
Result<Json> training_check();
Result<Json> training_start();
Result<Json> training_status();

}  // namespace kivo
