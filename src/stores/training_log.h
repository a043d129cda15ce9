#pragma once
// The fine-tuning data: interactions.jsonl (one training example per answered turn) and
// corrections, stored in memory.db and paired with the latest prompt in preferences.jsonl.

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "stores/store_env.h"

namespace kivo::stores {

std::filesystem::path training_data_dir(const std::filesystem::path& home);

Result<Json> training_log_interaction(const StoreEnv& env, std::string user_message,
                                      std::string assistant_response, std::string model_source);

Result<Json> memory_log_correction(const StoreEnv& env, std::string original, std::string corrected);

// The first user message of the last non-blank line of an interaction log, when that line is a
// training example with one.
std::optional<std::string> last_logged_prompt(const std::filesystem::path& interactions);

}  // namespace kivo::stores
