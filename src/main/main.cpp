// kivo_desk: the desktop program. Also built as kivo_desk_fixture, which embeds the fixture site
// instead of the front end, for the end-to-end tests.

#include <cstdio>
#include <cstdlib>

#include "common/process.h"
#include "main/app_commands.h"
#include "main/secret_store.h"
#include "main/startup.h"
#include "orchestrator/orchestrator_table.h"
#include "pages/page_table.h"
#include "shell/gtk_shell.h"
#include "stores/store_table.h"

int main() {
    kivo::ignore_sigpipe();
    kivo::CommandBindings bindings;
    kivo::bind_app_commands(bindings);
    kivo::bind_secret_commands(bindings);
    kivo::bind_store_commands(bindings);
    kivo::bind_orchestrator_commands(bindings);
    // Each subsystem fills its own entries.
    kivo::StartupServices services;
    kivo::fill_store_services(services);

    kivo::GtkShellOptions options;
    options.pages = &kivo::embedded_page_table();
    options.before_quit = [&services] {
        if (services.before_quit) services.before_quit();
    };
    kivo::GtkShell shell(std::move(options));
    int status = kivo::app_main(shell, services, bindings);
    // Nothing is shut down explicitly: detached tasks and pool threads end with the process.
    std::fflush(nullptr);
    std::_Exit(status);
}
