#pragma once
// Daily notes: ~/.kivo/workspace/memory/YYYY-MM-DD.md, one "[HH:MM] entry" line per answered turn.

#include <optional>
#include <string>

#include "common/result.h"
#include "stores/store_env.h"

namespace kivo::stores {

Result<Json> append_daily_memory(const StoreEnv& env, std::string entry);
Result<Json> read_daily_memory(const StoreEnv& env, std::optional<std::string> date);

}  // namespace kivo::stores
