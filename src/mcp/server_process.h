#pragma once
// Starting an MCP server and keeping an exchange with it inside its time limit.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/process.h"
#include "common/result.h"

namespace kivo::mcp {

// The limit on starting a server and completing an exchange with it.
inline constexpr std::chrono::milliseconds kExchangeLimit = std::chrono::seconds(15);

// Starts `command` with `args`, found on PATH, as the leader of its own process group (so
// stopping it reaches every process it started), with stdin and stdout piped and stderr on
// /dev/null; the program's end kills the group. Each `env` pair is set on top of the inherited
// environment, except pairs whose value is empty, which leave the variable as inherited. Fails
// with the system's text (kProgramEnding once the program's end has begun).
Result<Child> start_server(const std::string& command, const std::vector<std::string>& args,
                           const std::optional<std::map<std::string, std::string>>& env);

// Kills the server's whole group, then reaps the server; failures are ignored.
void stop_server(Child& server);

// Kills the server's group at the deadline unless stopped first, so a write blocked on a server
// that no longer reads ends too. The thread it runs on ends with the object.
class DeadlineWatch {
  public:
    DeadlineWatch(Child& server, Clock::time_point deadline);
    ~DeadlineWatch();
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    // Ends the watch; answers whether the deadline was reached first.
    bool stop();

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Whole seconds of a limit, as the time-out texts give it.
long long limit_seconds(std::chrono::milliseconds limit);

}  // namespace kivo::mcp
