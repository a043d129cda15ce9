#pragma once
// Local fine-tuning: readiness probes and data counts, starting auto_train.sh detached, and the
// newest training log with the adapter count.

#include "common/result.h"
#include "stores/store_env.h"

namespace kivo::stores {

inline constexpr std::size_t kMinExamples = 30;
inline constexpr std::size_t kMinPreferencePairs = 10;

Result<Json> training_check(const StoreEnv& env);
Result<Json> training_start(const StoreEnv& env);
Result<Json> training_status(const StoreEnv& env);

}  // namespace kivo::stores
