#include "background/runner.h"

#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

#include "common/log.h"
#include "common/text.h"

namespace kivo {
namespace {

// The local hour and minute of a wall-clock instant.
std::pair<int, int> local_hour_minute(SysNanos t) {
    std::time_t secs = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::floor<std::chrono::seconds>(t)));
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    return {tm.tm_hour, tm.tm_min};
}

std::uint64_t whole_seconds(Clock::duration d) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

TaskResult run_background_task(const BackgroundTask& task, const ActionExecutor& execute,
                               const std::function<SysNanos()>& wall_clock) {
    TaskResult result;
    result.task_id = task.id;
    result.task_name = task.name;
    std::size_t failures = 0;
    for (const auto& action : task.actions) {
        result.details.push_back(execute(action));
        if (!result.details.back().success) ++failures;
    }
    result.success = failures == 0;
    result.summary =
        failures == 0
            ? format_text("{}: all {} actions completed successfully", task.name, task.actions.size())
            : format_text("{}: {} of {} actions failed", task.name, failures, task.actions.size());
    result.timestamp = rfc3339_utc(wall_clock());
    return result;
}

TaskResult run_background_task(const BackgroundTask& task, const BackgroundEnv& env) {
    return run_background_task(
        task, [&env](const TaskAction& a) { return execute_task_action(a, env); }, env.wall_clock);
}

BackgroundRunner::BackgroundRunner(std::shared_ptr<BackgroundStore> store, RunnerOptions options)
    : store_(std::move(store)), options_(std::move(options)) {
    if (!options_.sleep) {
        options_.sleep = [](std::chrono::seconds d) {
            std::this_thread::sleep_for(d);
            return true;
        };
    }
    if (!options_.monotonic) options_.monotonic = [] { return Clock::now(); };
    if (!options_.execute) {
        options_.execute = [store = store_.get()](const TaskAction& a) {
            return execute_task_action(a, store->env());
        };
    }
}

bool BackgroundRunner::is_due(const BackgroundTask& task, SysNanos wall_now,
                              Clock::time_point mono_now) const {
    auto entry = started_.find(task.id);
    const bool started = entry != started_.end();
    auto since_start = [&] { return whole_seconds(mono_now - entry->second); };
    return std::visit(Overloaded{
                          [&](const IntervalSchedule& s) {
                              // Wraps for lengths beyond 64 bits of seconds.
                              return !started || since_start() >= s.minutes * 60;
                          },
                          [&](const DailySchedule& s) {
                              auto [hour, minute] = local_hour_minute(wall_now);
                              if (hour != s.hour || minute != s.minute) return false;
                              return !started || since_start() >= 120;
                          },
                          [&](const OnceSchedule& s) {
                              if (started) return false;
                              auto at = parse_rfc3339(s.at);
                              if (!at || wall_now < *at) return false;
                              // A run recorded at or after the moment is the one run: done for good,
                              // also after a restart. An earlier run on demand does not count.
                              if (task.last_run) {
                                  auto last = parse_rfc3339(*task.last_run);
                                  if (last && *last >= *at) return false;
                              }
                              return true;
                          },
                      },
                      task.schedule);
}

void BackgroundRunner::pass() {
    std::vector<BackgroundTask> tasks = list_background_tasks(*store_);
    for (const auto& task : tasks) {
        if (!task.enabled) continue;
        if (!is_due(task, store_->env().wall_clock(), options_.monotonic())) continue;
        started_[task.id] = options_.monotonic();
        log_out("[Kivo] Running background task: " + task.name);
        TaskResult result = run_background_task(task, options_.execute, store_->env().wall_clock);
        record_task_result(*store_, result);
    }
}

void BackgroundRunner::run() {
    log_out("[Kivo] Background task runner started");
    while (options_.sleep(options_.pass_interval)) {
        // Nothing ends the runner: a pass that fails on the way (memory running out) is given
        // up and the next one starts as usual.
        try {
            pass();
        } catch (const std::exception&) {
        }
    }
}

void run_background_loop(std::shared_ptr<BackgroundStore> store, RunnerOptions options) {
    BackgroundRunner(std::move(store), std::move(options)).run();
}

void spawn_background_loop(std::shared_ptr<BackgroundStore> store) {
    try {
        std::thread([store = std::move(store)]() mutable { run_background_loop(std::move(store)); }).detach();
    } catch (const std::system_error& e) {
        log_err(std::string("[Kivo] Background task runner not started: ") + e.what());
    }
}

}  // namespace kivo
