#pragma once
// The dispatch core: finds a call's command by its whole name, reads its arguments in the table's
// order, runs its body on the UI thread (sync, answered at once) or on the blocking pool (async, its
// answer handed to the UI executor), and settles each call exactly once on the UI thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

#include "commands/binding.h"
#include "commands/command_call.h"
#include "commands/shell_interface.h"
#include "commands/states.h"
#include "commands/ui_executor.h"
#include "common/thread_pool.h"

namespace kivo {

// The answer for a body's result: the value as compact JSON, or the error text as a JSON string.
Answer answer_of(const Result<Json>& result);

class Dispatcher {
  public:
    // Everything handed in must outlive the dispatcher; the dispatcher outlives its calls.
    Dispatcher(const CommandBindings& bindings, const StateRegistry& states, UiExecutor& ui,
               Shell* app = nullptr, ElasticPool& pool = blocking_pool());
    // Waits for every asynchronous call still running: their bodies use the bindings, the states
    // and the shell, and their answers go to the UI executor.
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Call on the UI thread. Answers whether the name is a command with a body; `reply` gets
    // exactly one answer, on the UI thread, also for a name that is not one ("Command {} not
    // found"). A synchronous call (and a name that is not one) is answered before this returns;
    // an asynchronous body runs later and its answer comes through the UI executor.
    bool dispatch(std::string_view name, Payload payload, WebWindow* window, ReplyFn reply) const;

    // dispatch() in the form the shell takes.
    ShellApp::CommandHandler handler() const;

    // How many asynchronous calls are queued or running on the pool, their answers not yet
    // handed to the UI executor.
    std::size_t running_calls() const;
    // Waits until no asynchronous call is running, or at most `limit`; answers whether none is.
    bool wait_for_calls(std::optional<std::chrono::milliseconds> limit = std::nullopt) const;

  private:
    Result<Json> run(const CommandBindings::Invoker& body, std::string_view name,
                     std::span<const ParamSpec> params, const Payload& payload, WebWindow* window) const;

    const CommandBindings& bindings_;
    const StateRegistry& states_;
    UiExecutor& ui_;
    Shell* app_;
    ElasticPool& pool_;

    mutable std::mutex calls_mutex_;
    mutable std::condition_variable calls_done_;
    mutable std::size_t running_ = 0;
};

}  // namespace kivo
