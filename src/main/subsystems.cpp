/*
 * Passes the caller's one object to each subsystem's own bind or fill function in turn; nothing is
 * created or kept here.
 */
#include "main/subsystems.h"

#include "automation/automation_table.h"
#include "background/background_table.h"
#include "main/app_commands.h"
#include "main/secret_store.h"
#include "mcp/mcp_table.h"
#include "orchestrator/orchestrator_table.h"
#include "stores/store_table.h"
#include "updater/updater_table.h"

namespace kivo {

void bind_all_commands(CommandBindings& bindings) {
    bind_app_commands(bindings);
    bind_secret_commands(bindings);
    bind_store_commands(bindings);
    bind_orchestrator_commands(bindings);
    bind_mcp_commands(bindings);
    bind_background_commands(bindings);
    bind_automation_commands(bindings);
    bind_updater_commands(bindings);
}

// Four of the eight subsystems bound above take part here; app, secret, orchestrator and
// automation commands fill no entries through this function.
void fill_startup_services(StartupServices& services) {
    fill_store_services(services);
    fill_mcp_services(services);
    fill_background_services(services);
    fill_updater_services(services);
}

}  // namespace kivo
