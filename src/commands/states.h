#pragma once
// The shared states that commands receive by injection, and the registry that holds them (one
// value per type, registered by the setup hook).
//
// Both are declared here and defined by their subsystems: BackgroundStore by the scheduler
// (background/store.h), McpState by the MCP client (mcp/mcp_state.h). The binding only needs the
// type and its SharedStateKind.

#include <map>
#include <memory>
#include <mutex>

#include "commands/command_table.h"

namespace kivo {

class BackgroundStore;
class McpState;

// Which injected parameter kind a shared state type is.
template <class T>
struct SharedStateKind;
template <>
struct SharedStateKind<BackgroundStore> {
    static constexpr ParamKind kind = ParamKind::background_state;
};
template <>
struct SharedStateKind<McpState> {
    static constexpr ParamKind kind = ParamKind::mcp_state;
};

// Thread-safe: asynchronous commands look states up from pool threads.
class StateRegistry {
  public:
    // Registers the value for its type; a type registered before keeps its first value.
    // Answers whether this value was taken.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return states_.emplace(&type_key<T>, std::static_pointer_cast<void>(std::move(value))).second;
    }

    // The registered value of the type, or null.
    template <class T>
    T* get() const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(&type_key<T>);
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

  private:
    template <class T>
    static constexpr char type_key = 0;

    mutable std::mutex mutex_;
    std::map<const void*, std::shared_ptr<void>> states_;
};

}  // namespace kivo
