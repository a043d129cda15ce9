// kivo_desk: the desktop program. Headless until the GTK shell takes the HeadlessShell's place.

#include "common/process.h"
#include "main/app_commands.h"
#include "main/headless_shell.h"
#include "main/secret_store.h"
#include "main/startup.h"
#include "stores/store_table.h"
#include "workspace/workspace_table.h"

int main() {
    kivo::ignore_sigpipe();
    kivo::HeadlessShell shell;
    kivo::CommandBindings bindings;
    kivo::bind_app_commands(bindings);
    kivo::bind_secret_commands(bindings);
    kivo::bind_store_commands(bindings);
    kivo::bind_workspace_commands(bindings);
    // Each subsystem fills its own entries.
    kivo::StartupServices services;
    kivo::fill_store_services(services);
    return kivo::app_main(shell, services, bindings);
}
