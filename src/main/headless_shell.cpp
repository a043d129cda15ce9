/*
 * Runs the setup hook, then the interface work waiting in its queue; a failed setup returns first,
 * leaving that work unrun.
 */
#include "main/headless_shell.h"

namespace kivo {

Result<int> HeadlessShell::run(ShellApp app) {
    if (app.setup) {
        if (auto r = app.setup(*this); !r) return err(r.error());
    }
    ui_.run_pending();
    return 0;
}

Result<void> HeadlessShell::emit(std::string_view event, const Json&) {
    return err("no page to send \"" + std::string(event) + "\" to");
}

}  // namespace kivo
