/*
 * Connects the scheduler to the command table and to start-up. The bindings lead from command
 * names to the functions of background_commands.h, and the services are small lambdas over the
 * store's own functions. No state is kept here: the store is made by one service and handed back
 * to the others by the caller.
 */
#include "background/background_table.h"

#include "background/background_commands.h"
#include "background/runner.h"
#include "background/store.h"

namespace kivo {

void bind_background_commands(CommandBindings& b) {
    b.set_record_kind(ParamKind::background_task, background_task_kind());
    b.bind_async("background_list_tasks", background_list_tasks);
    b.bind_async("background_add_task", background_add_task);
    b.bind_async("background_remove_task", background_remove_task);
    b.bind_async("background_toggle_task", background_toggle_task);
    b.bind_async("background_run_task", background_run_task);
    b.bind_async("background_get_briefing", background_get_briefing);
    b.bind_async("background_peek_briefing", background_peek_briefing);
}

void fill_background_services(StartupServices& services) {
    services.load_background_store = [] { return load_background_store(); };
    // Ids come in list order, and an id that two tasks share appears twice.
    services.background_task_ids = [](BackgroundStore& store) {
        std::vector<std::string> ids;
        for (const auto& t : list_background_tasks(store)) ids.push_back(t.id);
        return ids;
    };
    services.add_background_task = [](BackgroundStore& store, Json task) {
        // The seeded task is built by start-up itself; one that does not read is not added.
        if (auto read = read_background_task(task)) add_background_task(store, std::move(*read));
    };
    // Takes shared ownership, unlike the two services above that borrow the store by reference,
    // and passes it on to the loop.
    services.spawn_background_runner = [](std::shared_ptr<BackgroundStore> store) {
        spawn_background_loop(std::move(store));
    };
}

}  // namespace kivo
