#include "updater/updater_table.h"

#include "common/process.h"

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
    services.spawn_update_check = [&updater](Shell& app) { (void)updater.spawn_update_check(app); };
    // The other subsystems have added their quit hooks by now (this is filled last); a restart
    // ends this program as a quit does, and stops the commands still running as the program's
    // end does: the new program could not reap them.
    updater.set_before_restart([quit = services.before_quit] {
        if (quit) quit();
        (void)stop_process_groups(AtExit::stop);
    });
}

}  // namespace kivo
