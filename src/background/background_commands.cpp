#include "background/background_commands.h"

#include "background/runner.h"
#include "common/text.h"

namespace kivo {
namespace {

// The tasks file keeps any hour and minute a byte holds, and such a task simply never runs; a new
// daily task must name a time of day.
std::optional<std::string> daily_time_refused(const TaskSchedule& schedule) {
    const auto* daily = std::get_if<DailySchedule>(&schedule);
    if (daily == nullptr) return std::nullopt;
    if (daily->hour > 23) {
        return format_text("invalid value: integer `{}`, expected an hour from 0 to 23", int(daily->hour));
    }
    if (daily->minute > 59) {
        return format_text("invalid value: integer `{}`, expected a minute from 0 to 59", int(daily->minute));
    }
    return std::nullopt;
}

}  // namespace

Result<Json> background_list_tasks(BackgroundStore& state) {
    return to_json(list_background_tasks(state));
}

Result<Json> background_add_task(BackgroundTaskRecord task, BackgroundStore& state) {
    // The command table has read the value with the task kind already; this only converts it.
    auto read = read_background_task(task.value);
    if (!read) return err("invalid args `task` for command `background_add_task`: " + read.error());
    if (auto refused = daily_time_refused(read->schedule)) {
        return err("invalid args `task` for command `background_add_task`: " + *refused);
    }
    return Json(add_background_task(state, std::move(*read)));
}

Result<Json> background_remove_task(std::string id, BackgroundStore& state) {
    remove_background_task(state, id);
    return Json(nullptr);
}

Result<Json> background_toggle_task(std::string id, bool enabled, BackgroundStore& state) {
    set_background_task_enabled(state, id, enabled);
    return Json(nullptr);
}

Result<Json> background_run_task(std::string id, BackgroundStore& state) {
    std::optional<BackgroundTask> task;
    {
        auto& list = *state.tasks();
        std::lock_guard lock(list.mutex);
        for (const auto& t : list.items) {
            if (t.id == id) {
                task = t;
                break;
            }
        }
    }
    if (!task) return err("Task not found: " + id);
    TaskResult result = run_background_task(*task, state.env());
    record_task_result(state, result);
    return to_json(result);
}

Result<Json> background_get_briefing(BackgroundStore& state) {
    return to_json(take_background_results(state));
}

Result<Json> background_peek_briefing(BackgroundStore& state) {
    return to_json(peek_background_results(state));
}

}  // namespace kivo
