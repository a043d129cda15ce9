#include "background/runner.h"

#include <ctime>
#include <exception>
#include <system_error>
#include <thread>

#include "common/log.h"
#include "common/overloaded.h"
#include "common/text.h"

namespace kivo {
namespace {

using std::chrono::seconds;

// A wall-clock instant as the local clock reads it, in the zone read when the pass began.
struct LocalClock {
    int date = 0;                 // YYYYMMDD
    int hour = 0;                 // 0 to 23
    int minute = 0;               // 0 to 59
    long offset = 0;              // seconds east of UTC
    long long local_seconds = 0;  // the reading as seconds since 1970-01-01 00:00 local
};

LocalClock local_clock(std::chrono::sys_seconds t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    return {(tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday, tm.tm_hour, tm.tm_min,
            tm.tm_gmtoff, static_cast<long long>(secs) + tm.tm_gmtoff};
}

LocalClock local_clock(SysNanos t) {
    return local_clock(std::chrono::floor<seconds>(t));
}

// Whether the local time hour:minute of the day `now` reads was never shown by the clock because
// it jumped forward (a spring night) between `before` and `now`.
bool skipped_by_jump(SysNanos before, SysNanos now, int hour, int minute) {
    auto lo = std::chrono::floor<seconds>(before);
    auto hi = std::chrono::floor<seconds>(now);
    const LocalClock then = local_clock(lo);
    const LocalClock at_now = local_clock(hi);
    if (at_now.offset <= then.offset) return false;
    // The first second under the new offset.
    while (hi - lo > seconds(1)) {
        auto mid = lo + (hi - lo) / 2;
        if (local_clock(mid).offset == then.offset) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const long long jump_at = hi.time_since_epoch().count();
    const long long skipped_from = jump_at + then.offset;
    const long long skipped_to = jump_at + local_clock(hi).offset;
    constexpr long long kDay = 86400;
    long long midnight = at_now.local_seconds - at_now.local_seconds % kDay;
    if (at_now.local_seconds % kDay < 0) midnight -= kDay;
    const long long wanted = midnight + hour * 3600LL + minute * 60LL;
    return skipped_from <= wanted && wanted < skipped_to;
}

std::uint64_t whole_seconds(Clock::duration d) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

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
                              if (s.hour > 23 || s.minute > 59) return false;
                              if (started && since_start() < 120) return false;
                              // Once per local date: an autumn night shows 2:00 twice.
                              const LocalClock now = local_clock(wall_now);
                              if (auto ran = daily_dates_.find(task.id);
                                  ran != daily_dates_.end() && ran->second == now.date)
                                  return false;
                              if (now.hour == s.hour && now.minute == s.minute) return true;
                              // A minute a spring night skips is made up at the first pass after
                              // the jump; one passed unseen otherwise is not.
                              auto checked = last_checked_.find(task.id);
                              return checked != last_checked_.end() &&
                                     skipped_by_jump(checked->second, wall_now, static_cast<int>(s.hour),
                                                     static_cast<int>(s.minute));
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
    // The zone is read afresh: the user may have changed it since the last pass.
    ::tzset();
    std::vector<BackgroundTask> tasks = list_background_tasks(*store_);
    for (const auto& task : tasks) {
        if (!task.enabled) continue;
        const SysNanos wall_now = store_->env().wall_clock();
        const bool due = is_due(task, wall_now, options_.monotonic());
        last_checked_[task.id] = wall_now;
        if (!due) continue;
        started_[task.id] = options_.monotonic();
        if (std::holds_alternative<DailySchedule>(task.schedule))
            daily_dates_[task.id] = local_clock(wall_now).date;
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
