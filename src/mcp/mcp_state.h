#pragma once
// The table of registered MCP servers, shared by the MCP commands, and its lock.

#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/process.h"
#include "common/result.h"
#include "mcp/records.h"

namespace kivo {

namespace mcp {

// The answer of every table command once a holder of the lock has failed inside it.
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// One registered server. Its stdin is closed; its stdout stays open and is not read again.
struct McpConnection {
    std::string id;
    std::string name;
    Child process;  // leads its own process group
    std::vector<McpTool> tools;

    McpConnection(std::string id, std::string name, Child process, std::vector<McpTool> tools);
    McpConnection(McpConnection&&) noexcept = default;
    McpConnection& operator=(McpConnection&&) = delete;
    // Stops the server's group and reaps the server.
    ~McpConnection();

    // Kills the whole group, then waits for the server; failures are ignored.
    void stop();
};

using McpTable = std::unordered_map<std::string, McpConnection>;

}  // namespace mcp

class McpState {
  public:
    // The map under the lock. A holder that leaves by an exception marks the lock as failed for
    // the rest of the run.
    class Lock {
      public:
        mcp::McpTable& table() { return state_->table_; }
        mcp::McpTable* operator->() { return &state_->table_; }
        ~Lock();
        Lock(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;

      private:
        friend class McpState;
        explicit Lock(McpState& state);
        McpState* state_;
        std::unique_lock<std::mutex> guard_;
        int exceptions_at_entry_;
    };

    McpState() = default;
    McpState(const McpState&) = delete;
    McpState& operator=(const McpState&) = delete;
    // Stops every registered server.
    ~McpState();

    // Takes the lock; fails with kPoisonedLock once it is marked as failed.
    Result<Lock> lock();

  private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    mcp::McpTable table_;
};

}  // namespace kivo
