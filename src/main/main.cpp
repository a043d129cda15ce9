// kivo_desk: the desktop program. Also built as kivo_desk_fixture, which embeds the fixture site
// instead of the front end, for the end-to-end tests.

#include <cstdio>
#include <cstdlib>

#include "common/process.h"
#include "main/startup.h"
#include "main/subsystems.h"
#include "pages/page_table.h"
#include "shell/gtk_shell.h"

int main() {
    kivo::ignore_sigpipe();
    kivo::CommandBindings bindings;
    kivo::bind_all_commands(bindings);
    kivo::StartupServices services;
    kivo::fill_startup_services(services);

    kivo::GtkShellOptions options;
    options.pages = &kivo::embedded_page_table();
    kivo::GtkShell shell(std::move(options));
    shell.quit_on_stop_signals();
    int status = kivo::app_main(shell, services, bindings);
    // app_main has waited for the command calls it started; other detached tasks and the pool's
    // threads end with the process.
    std::fflush(nullptr);
    std::_Exit(status);
}
