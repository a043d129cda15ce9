// kivo_bare_webview: the baseline of the shell's start-up and memory benchmarks. A GTK window
// with a WebKitGTK view showing a tiny page, and nothing of Kivo's. Prints "first paint" once
// the page has loaded and two animation frames have passed, the same moment kivo_desk reports
// under KIVO_BENCH_FIRST_PAINT. Runs until it is terminated.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr const char* kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><h1>Hello</h1><p>A bare web view.</p></body></html>";
constexpr const char* kAfterPaint =
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_call_async_javascript_function(
        view, kAfterPaint, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, nullptr);
            if (value) g_object_unref(value);
            std::puts("first paint");
            std::fflush(stdout);
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
    gtk_main();
    return 0;
}
