#pragma once
// Running tasks: one run of a task (its actions in order, and the result), and the runner that
// wakes every 30 seconds and runs the enabled tasks that are due, strictly one after another.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "background/executor.h"
#include "background/records.h"
#include "background/store.h"
#include "common/process.h"
#include "common/time.h"

namespace kivo {

using ActionExecutor = std::function<ActionResult(const TaskAction&)>;

// Runs every action in order (a failed one does not stop the rest) and builds the result, its
// time stamp taken when the last action has ended. Changes no list and no file.
TaskResult run_background_task(const BackgroundTask& task, const ActionExecutor& execute,
                               const std::function<SysNanos()>& wall_clock);
// The same with the store's executor and clock.
TaskResult run_background_task(const BackgroundTask& task, const BackgroundEnv& env);

struct RunnerOptions {
    std::chrono::seconds pass_interval{30};
    // Waits before a pass; answers false to end the runner (the program's never does).
    std::function<bool(std::chrono::seconds)> sleep;
    // The monotonic clock the interval rules measure with; the wall clock is the store's.
    std::function<Clock::time_point()> monotonic;
    // Carries out one action; by default execute_task_action with the store's settings.
    ActionExecutor execute;
};

// The runner's state between passes: when it last started each task id (in this program run).
class BackgroundRunner {
  public:
    BackgroundRunner(std::shared_ptr<BackgroundStore> store, RunnerOptions options = {});

    // One pass: the enabled tasks of a copy of the list that are due now, each run and recorded
    // before the next is looked at.
    void pass();

    // Whether the task is due at these instants, by this runner's start table (and, for a daily
    // task, the local date of its last start and when it was last looked at).
    bool is_due(const BackgroundTask& task, SysNanos wall_now, Clock::time_point mono_now) const;

    // Prints the start line, then sleeps and passes until the sleep answers false.
    void run();

  private:
    std::shared_ptr<BackgroundStore> store_;
    RunnerOptions options_;
    std::map<std::string, Clock::time_point> started_;
    // The local date (YYYYMMDD) of each daily task's last start by this runner.
    std::map<std::string, int> daily_dates_;
    // When each enabled task was last looked at, to tell a minute a spring night skipped.
    std::map<std::string, SysNanos> last_checked_;
};

// The runner as the program starts it: on a detached thread of its own, for the program's life.
void run_background_loop(std::shared_ptr<BackgroundStore> store, RunnerOptions options = {});
void spawn_background_loop(std::shared_ptr<BackgroundStore> store);

}  // namespace kivo
