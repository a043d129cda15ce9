#include "background/background_commands.h"

#include "background/runner.h"

namespace kivo {

Result<Json> background_list_tasks(BackgroundStore& state) {
    return to_json(list_background_tasks(state));
}

Result<Json> background_add_task(BackgroundTaskRecord task, BackgroundStore& state) {
    // The command table has read the value with the task kind already; this only converts it.
    auto read = read_background_task(task.value);
    if (!read) return err("invalid args `task` for command `background_add_task`: " + read.error());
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
