#pragma once
// What the stores take from their surroundings: the home folder, the clock and, for the training
// commands, where child programs are looked up and the model server's address. Commands answer
// with JSON values; `Json` keeps the keys in the order they were inserted.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/endpoints.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "common/time.h"

namespace kivo {

struct StoreEnv {
    // nullopt: the home folder cannot be determined.
    std::optional<std::filesystem::path> home;
    std::function<SysNanos()> clock = now_utc;
    // How long a store's database connection waits for another connection's lock.
    std::chrono::milliseconds db_busy_timeout = Database::kBusyTimeout;

    // Training commands.
    // Where the fourth auto_train.sh candidate is looked for; empty: the program's working folder.
    std::filesystem::path working_dir;
    // Set on top of the program's environment for the probes and the training run (PATH in tests).
    std::map<std::string, std::optional<std::string>> child_env;
    std::string model_list_url = "http://localhost:" + std::to_string(kModelServerPort) + "/api/tags";
    std::chrono::milliseconds python_probe_limit{60000};
    std::chrono::milliseconds tool_probe_limit{10000};

    // The home folder looked up now, the system clock, the process's environment.
    static StoreEnv current();
};

}  // namespace kivo
