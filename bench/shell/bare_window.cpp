/*
 * Shows the given HTML in a GTK window whose web view has its own context. Load events, echoed
 * messages and script answers all arrive through the GLib main loop, so the caller must run it
 * before the page count rises or a script's callback is called.
 */
#include "bare_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/page_script.h"

namespace kivo::bench {

BareWindow::BareWindow(const std::string& html) {
    context_ = webkit_web_context_new();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so no message can arrive while nothing listens.
    g_signal_connect(content, "script-message-with-reply-received::echo",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                         webkit_script_message_reply_return_value(reply, value);
                         return TRUE;
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                         "user-content-manager", content, nullptr));
    // The view holds its own reference by now; this drops the creator's.
    g_object_unref(content);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // WebKit also reports a failed load as finished, so the count alone does
                         // not prove success.
                         if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                     }),
                     &pages_loaded_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    webkit_web_view_load_html(view_, html.c_str(), "http://localhost/");
}

BareWindow::~BareWindow() {
    // Destroying the window takes the view in it along, before the context's reference is dropped.
    gtk_widget_destroy(window_);
    g_object_unref(context_);
}

void BareWindow::present() {
    gtk_window_present(GTK_WINDOW(window_));
}

void BareWindow::run_script(const std::string& body, std::function<void(std::string)> done) {
    // An empty string is never valid JSON, so a failure cannot be mistaken for an answer.
    run_async_page_script(view_, body,
                          [done = std::move(done)](Result<std::string> r) { done(r ? *r : ""); });
}

}  // namespace kivo::bench
