/*
 * Connects one process-wide UpdaterService to the command table and the start-up services, so both
 * work on the same instance.
 */
#include "updater/updater_table.h"

namespace kivo {

UpdaterService& process_updater() {
    static auto* service = new UpdaterService(process_updater_env());
    return *service;
}

Result<Json> install_update(Shell& app) {
    return process_updater().install_update(app);
}

void bind_updater_commands(CommandBindings& b) {
    b.bind_async("install_update", install_update);
}

void fill_updater_services(StartupServices& services) {
    UpdaterService& updater = process_updater();
    // The captured reference outlives this call because the service is never deleted.
    services.spawn_update_check = [&updater](Shell& app) { (void)updater.spawn_update_check(app); };
}

}  // namespace kivo
