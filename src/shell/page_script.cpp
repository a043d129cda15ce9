/*
 * Passes a script to WebKit and reports its outcome through a callback, and turns the default main
 * context until a condition holds.
 */
#include "shell/page_script.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace kivo {

void run_async_page_script(WebKitWebView* view, const std::string& body,
                           std::function<void(Result<std::string>)> done) {
    using Done = std::function<void(Result<std::string>)>;
    // The heap copy of `done` outlives this call; the callback's unique_ptr takes it back and
    // frees it on either outcome.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, &error);
            if (!value) {
                std::string message = error->message;
                g_error_free(error);
                (*done)(err(message));
                return;
            }
            char* json = jsc_value_to_json(value, 0);
            // A value with no JSON form, such as undefined, gives a null pointer here rather than
            // text.
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*done)(text);
        },
        new Done(std::move(done)));
}

bool pump_main_context_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // A short repeating timer wakes the loop, so conditions that change on other threads and
    // the deadline are both seen without busy waiting.
    guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Asked before the first iteration, so a condition that already holds returns without
    // dispatching anything, and a limit of zero still gets one real answer.
    bool ok = done();
    while (!ok && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    return ok;
}

}  // namespace kivo
