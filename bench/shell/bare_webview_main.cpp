// kivo_bare_webview: a bare WebKitGTK window showing the fixture index page, nothing else; the
// baseline of memory.sh. Runs until it is terminated.

#include <gtk/gtk.h>

#include "bare_window.h"
#include "pages/page_table.h"
#include "pages/serve.h"

int main() {
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    kivo::bench::BareWindow bare(kivo::serve_page(kivo::embedded_page_table(), "/").body);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
