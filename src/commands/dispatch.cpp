#include "commands/dispatch.h"

#include <exception>

#include "common/text.h"

namespace kivo {

Answer answer_of(const Result<Json>& result) {
    if (result) return {true, write_json(*result)};
    return {false, write_json(Json(result.error()))};
}

namespace {

void deliver(UiExecutor& ui, ReplyFn reply, Answer answer) {
    ui.post([reply = std::move(reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
}

}  // namespace

Dispatcher::Dispatcher(const CommandBindings& bindings, const StateRegistry& states, UiExecutor& ui,
                       Shell* app, ElasticPool& pool)
    : bindings_(bindings), states_(states), ui_(ui), app_(app), pool_(pool) {}

Dispatcher::~Dispatcher() {
    wait_for_calls();
}

std::size_t Dispatcher::running_calls() const {
    std::lock_guard lock(calls_mutex_);
    return running_;
}

bool Dispatcher::wait_for_calls(std::optional<std::chrono::milliseconds> limit) const {
    std::unique_lock lock(calls_mutex_);
    auto none = [&] { return running_ == 0; };
    if (!limit) {
        calls_done_.wait(lock, none);
        return true;
    }
    return calls_done_.wait_for(lock, *limit, none);
}

Result<Json> Dispatcher::run(const CommandBindings::Invoker& body, std::string_view name,
                             std::span<const ParamSpec> params, const Payload& payload,
                             WebWindow* window) const {
    CallContext ctx;
    ctx.command = name;
    ctx.params = params;
    ctx.payload = std::get_if<Json>(&payload);
    ctx.states = &states_;
    ctx.window = window;
    ctx.app = app_;
    ctx.bindings = &bindings_;
    // A body that throws still answers its call, and nothing crosses into the UI loop or the pool.
    try {
        return body(ctx);
    } catch (const std::exception& e) {
        return err(format_text("command {} failed: {}", name, e.what()));
    }
}

bool Dispatcher::dispatch(std::string_view name, Payload payload, WebWindow* window, ReplyFn reply) const {
    auto index = find_command(name);
    const CommandBindings::Invoker* body = index ? bindings_.body(*index) : nullptr;
    // Answers known while the call is handled go out at once: this is the UI thread already, and
    // a round through the loop would only make the page wait.
    if (body == nullptr) {
        reply({false, write_json(Json(format_text("Command {} not found", name)))});
        return false;
    }
    const CommandSpec& spec = command_table()[*index];
    if (spec.mode == RunMode::sync) {
        reply(answer_of(run(*body, spec.name, spec.params(), payload, window)));
        return true;
    }
    // The count covers the call until its answer is handed over; the decrement is the call's
    // last use of the dispatcher, signalled under the lock so a waiting destructor ends after it.
    auto finished = [this] {
        std::lock_guard lock(calls_mutex_);
        if (--running_ == 0) calls_done_.notify_all();
    };
    {
        std::lock_guard lock(calls_mutex_);
        ++running_;
    }
    try {
        pool_.submit([this, body, &spec, payload = std::move(payload), window, reply = std::move(reply),
                      finished]() mutable {
            deliver(ui_, std::move(reply), answer_of(run(*body, spec.name, spec.params(), payload, window)));
            finished();
        });
    } catch (...) {
        finished();
        throw;
    }
    return true;
}

ShellApp::CommandHandler Dispatcher::handler() const {
    return [this](std::string_view name, Payload payload, WebWindow* window, ReplyFn reply) {
        return dispatch(name, std::move(payload), window, std::move(reply));
    };
}

}  // namespace kivo
