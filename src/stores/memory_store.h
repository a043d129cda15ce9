#pragma once
// memory.db: memories by category, the learnings log, corrections and the (never written)
// interactions table; the legacy memory.json import; the dashboard's statistics.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/sqlite.h"
#include "stores/store_env.h"

namespace kivo::stores {

// Errors: "Cannot determine home directory", "DB error: {}".
Result<Database> open_memory_db(const StoreEnv& env);

Result<Json> memory_init(const StoreEnv& env);
Result<Json> memory_read(const StoreEnv& env, std::optional<std::string> category);
Result<Json> memory_save(const StoreEnv& env, std::string category, std::string content);
Result<Json> memory_forget(const StoreEnv& env, std::string category, std::string content);

Result<Json> memory_get_stats(const StoreEnv& env);
Result<Json> memory_get_accuracy(const StoreEnv& env);
Result<Json> memory_get_timeline(const StoreEnv& env, std::optional<std::int64_t> days);
Result<Json> memory_get_learnings(const StoreEnv& env, std::optional<std::int64_t> limit);

}  // namespace kivo::stores
