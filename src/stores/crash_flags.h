#pragma once
// The model-server crash flag: ollama_version_warning.txt in the data folder, written on a crash
// and reported until something outside the program removes it.

#include <string>

#include "common/result.h"
#include "stores/store_env.h"

namespace kivo::stores {

Result<Json> flag_ollama_crash(const StoreEnv& env, std::string error_hint);
// Never fails: null when there is no readable flag.
Result<Json> check_ollama_warning(const StoreEnv& env);

}  // namespace kivo::stores
