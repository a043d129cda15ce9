/*
 * Guards the server table with a lock that remembers failure, and ends server processes when their
 * entries go. Erasing an entry or destroying the McpState runs ~McpConnection, which kills and
 * reaps.
 */
#include "mcp/mcp_state.h"

#include <csignal>

namespace kivo {
namespace mcp {

McpConnection::McpConnection(std::string id, std::string name, Child process, std::vector<McpTool> tools)
    : id(std::move(id)), name(std::move(name)), process(std::move(process)), tools(std::move(tools)) {}

McpConnection::~McpConnection() {
    stop();
}

void McpConnection::stop() {
    if (process.pid() < 0) return;
    (void)process.kill(SIGKILL);
    (void)process.wait();
}

}  // namespace mcp

McpState::Lock::Lock(McpState& state)
    : state_(&state), guard_(state.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

McpState::Lock::Lock(Lock&& other) noexcept
    : state_(other.state_),
      guard_(std::move(other.guard_)),
      exceptions_at_entry_(other.exceptions_at_entry_) {}

McpState::Lock::~Lock() {
    // Runs before guard_ is released, so poisoned_ is written under the mutex. A moved-from Lock
    // owns nothing and marks nothing. Comparing with the count at entry lets a lock taken during
    // an unwind (count 1) fail only on a further exception (count 2).
    if (guard_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) state_->poisoned_ = true;
}

Result<McpState::Lock> McpState::lock() {
    Lock held(*this);
    if (poisoned_) return err(mcp::kPoisonedLock);
    return held;
}

McpState::~McpState() {
    std::lock_guard guard(mutex_);
    table_.clear();
}

}  // namespace kivo
