#pragma once
// The round-trip benchmark's floor, in process: a plain GTK window with a WebKitGTK view and
// nothing of ours (no scheme, no bridge, no tray), plus a script-message echo handler.

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace kivo::bench {

class BareWindow {
  public:
    // A window 1200 by 800 showing `html`; a handler "echo" answers every message with its value.
    explicit BareWindow(const std::string& html);
    ~BareWindow();
    BareWindow(const BareWindow&) = delete;
    BareWindow& operator=(const BareWindow&) = delete;

    int pages_loaded() const { return pages_loaded_; }
    // Raises the window above the others.
    void present();
    // Runs `body` as an async function in the page; answers its value as JSON text ("" on error).
    void run_script(const std::string& body, std::function<void(std::string)> done);

  private:
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    int pages_loaded_ = 0;
};

}  // namespace kivo::bench
