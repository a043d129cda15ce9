#pragma once
// Driving a web view's page from native code (tests, benchmarks) and the main loop while doing
// so. Used by GtkShell and by the benchmarks' bare baseline window.

#include <chrono>
#include <functional>
#include <string>

#include "common/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace kivo {

// Runs `body` as the body of an async function in the page's own world; answers the value it
// resolves with as JSON text ("null" for undefined), or the exception's text.
void run_async_page_script(WebKitWebView* view, const std::string& body,
                           std::function<void(Result<std::string>)> done);

// Iterates the default main context until `done` answers true or the time passes; answers
// `done`'s last answer. Call on the thread that runs the default context.
bool pump_main_context_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace kivo
