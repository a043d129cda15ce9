/*
 * Forwards each command to the function of the same name in kivo::stores, adding a StoreEnv built
 * for that one call. Nothing is kept here between calls, so a changed home folder is met by the
 * next command. Text arguments arrive by value and are moved on, while numbers are copied. Answers
 * and errors go back exactly as the store gave them, so neither checks nor error wording belong
 * here.
 */
#include "stores/store_commands.h"

#include "stores/autonomous_store.h"
#include "stores/conversation_store.h"
#include "stores/crash_flags.h"
#include "stores/daily_notes.h"
#include "stores/memory_store.h"
#include "stores/training_commands.h"
#include "stores/training_log.h"

namespace kivo {

// The stores:: qualifier is needed: inside kivo the plain name finds this function, which accepts
// no environment.
Result<Json> memory_init() {
    return stores::memory_init(StoreEnv::current());
}
// A missing category stays nullopt and is not turned into an empty text. With "x" saved under "c",
// a read with nullopt answers {"c":["x"]}.
Result<Json> memory_read(std::optional<std::string> category) {
    return stores::memory_read(StoreEnv::current(), std::move(category));
}
Result<Json> memory_save(std::string category, std::string content) {
    return stores::memory_save(StoreEnv::current(), std::move(category), std::move(content));
}
Result<Json> memory_forget(std::string category, std::string content) {
    return stores::memory_forget(StoreEnv::current(), std::move(category), std::move(content));
}
Result<Json> memory_get_stats() {
    return stores::memory_get_stats(StoreEnv::current());
}
Result<Json> memory_get_accuracy() {
    return stores::memory_get_accuracy(StoreEnv::current());
}
// No default and no range check is applied to days here; nullopt, zero and negative numbers reach
// the store as they came.
Result<Json> memory_get_timeline(std::optional<std::int64_t> days) {
    return stores::memory_get_timeline(StoreEnv::current(), days);
}
Result<Json> memory_get_learnings(std::optional<std::int64_t> limit) {
    return stores::memory_get_learnings(StoreEnv::current(), limit);
}
// Both parameters are plain strings, so the compiler cannot notice a swap; keep the original first
// and the corrected text second.
Result<Json> memory_log_correction(std::string original, std::string corrected) {
    return stores::memory_log_correction(StoreEnv::current(), std::move(original), std::move(corrected));
}

Result<Json> conversations_init() {
    return stores::conversations_init(StoreEnv::current());
}
Result<Json> conversations_list() {
    return stores::conversations_list(StoreEnv::current());
}
Result<Json> conversations_get(std::string id) {
    return stores::conversations_get(StoreEnv::current(), std::move(id));
}
// The messages travel as one text, such as "[]", and are not parsed on this level. All four
// parameters share a type, so their order must match the store's.
Result<Json> conversations_save(std::string id, std::string title, std::string messages,
                                std::string created_at) {
    return stores::conversations_save(StoreEnv::current(), std::move(id), std::move(title),
                                      std::move(messages), std::move(created_at));
}
Result<Json> conversations_delete(std::string id) {
    return stores::conversations_delete(StoreEnv::current(), std::move(id));
}

// Success carries no value here, unlike the commands that answer JSON, so the start-up table needs
// its own adapter for it.
Result<void> init_autonomous_db() {
    return stores::init_autonomous_db(StoreEnv::current());
}
// Only the goal is required; each nullopt is handed on for the store to interpret. On success the
// answer is the new task's id, the same value the queue listing shows under "id".
Result<Json> autonomous_queue_task(std::string goal, std::optional<std::int64_t> max_steps,
                                   std::optional<std::int64_t> budget_ms,
                                   std::optional<std::string> session_id, std::optional<std::string> context,
                                   std::optional<std::int64_t> priority) {
    return stores::autonomous_queue_task(StoreEnv::current(), std::move(goal), max_steps, budget_ms,
                                         std::move(session_id), std::move(context), priority);
}
Result<Json> autonomous_get_queue() {
    return stores::autonomous_get_queue(StoreEnv::current());
}
// The step number is forwarded without comparing it with earlier checkpoints or with the task's
// step limit.
Result<Json> autonomous_checkpoint(std::string task_id, std::int64_t step, std::string messages,
                                   std::optional<std::string> tool_summary) {
    return stores::autonomous_checkpoint(StoreEnv::current(), std::move(task_id), step, std::move(messages),
                                         std::move(tool_summary));
}
Result<Json> autonomous_resume_task(std::string task_id) {
    return stores::autonomous_resume_task(StoreEnv::current(), std::move(task_id));
}
Result<Json> autonomous_mark_done(std::string task_id, std::string result) {
    return stores::autonomous_mark_done(StoreEnv::current(), std::move(task_id), std::move(result));
}
Result<Json> autonomous_mark_failed(std::string task_id, std::string reason) {
    return stores::autonomous_mark_failed(StoreEnv::current(), std::move(task_id), std::move(reason));
}
Result<Json> autonomous_cancel_task(std::string task_id) {
    return stores::autonomous_cancel_task(StoreEnv::current(), std::move(task_id));
}
Result<Json> autonomous_get_history(std::optional<std::int64_t> limit) {
    return stores::autonomous_get_history(StoreEnv::current(), limit);
}

// No time is passed because the environment brings its own clock, now_utc unless a caller building
// a StoreEnv replaces it.
Result<Json> append_daily_memory(std::string entry) {
    return stores::append_daily_memory(StoreEnv::current(), std::move(entry));
}
Result<Json> read_daily_memory(std::optional<std::string> date) {
    return stores::read_daily_memory(StoreEnv::current(), std::move(date));
}

Result<Json> flag_ollama_crash(std::string error_hint) {
    return stores::flag_ollama_crash(StoreEnv::current(), std::move(error_hint));
}
// A JSON null is a successful answer, not an error: a fresh home folder gives null. Callers must
// test the result first and the value second.
Result<Json> check_ollama_warning() {
    return stores::check_ollama_warning(StoreEnv::current());
}

// The training commands get the default settings from StoreEnv::current(): an empty working_dir,
// no child_env entries and the standard probe limits. Other settings require calling the stores::
// functions directly with a prepared environment.
Result<Json> training_log_interaction(std::string user_message, std::string assistant_response,
                                      std::string model_source) {
    return stores::training_log_interaction(StoreEnv::current(), std::move(user_message),
                                            std::move(assistant_response), std::move(model_source));
}
Result<Json> training_check() {
    return stores::training_check(StoreEnv::current());
}
Result<Json> training_start() {
    return stores::training_start(StoreEnv::current());
}
Result<Json> training_status() {
    return stores::training_status(StoreEnv::current());
}

}  // namespace kivo
