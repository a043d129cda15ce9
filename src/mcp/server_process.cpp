/*
 * Starts and stops server processes and bounds how long one may run. DeadlineWatch has a thread
 * that kills the server at the deadline unless stop() wakes it first; stop() joins that thread and
 * tells whether it fired.
 */
#include "mcp/server_process.h"

#include <csignal>

namespace kivo::mcp {

Result<Child> start_server(const std::string& command, const std::vector<std::string>& args,
                           const std::optional<std::map<std::string, std::string>>& env) {
    ProcessSpec spec;
    spec.program = command;
    spec.args = args;
    spec.at_exit = AtExit::kill;
    if (env) {
        for (const auto& [name, value] : *env) {
            // An empty value is skipped, so the server keeps whatever it inherits under that name.
            if (!value.empty()) spec.env[name] = value;
        }
    }
    return Child::spawn(spec, Stdio::pipe, Stdio::pipe, Stdio::null);
}

void stop_server(Child& server) {
    (void)server.kill(SIGKILL);
    (void)server.wait();
}

DeadlineWatch::DeadlineWatch(Child& server, Clock::time_point deadline) {
    thread_ = std::thread([this, &server, deadline] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) return;
        fired_ = true;
        (void)server.kill(SIGKILL);
    });
}

DeadlineWatch::~DeadlineWatch() {
    stop();
}

bool DeadlineWatch::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the thread cannot miss it between testing the flag and going to
        // sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return fired_;
}

long long limit_seconds(std::chrono::milliseconds limit) {
    // Rounds up: 1500 ms and 2000 ms both give 2.
    return std::chrono::ceil<std::chrono::seconds>(limit).count();
}

}  // namespace kivo::mcp
