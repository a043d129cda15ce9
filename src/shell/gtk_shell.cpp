/*
 * Hosts the page in a WebKitGTK view inside one GTK window and carries traffic between that page
 * and the program's command handler. build_context() makes the bridge token, start() creates the
 * window, loads the first address and runs the setup hook, and run_loop() blocks until exit().
 * Calls from the page arrive in on_message and are answered through settle; events go the other
 * way through emit(), a queue and the page's waiting poll. GTK and WebKit state belongs to the
 * thread that built the shell, and other threads reach it through the executor or on_ui.
 */
#include "shell/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/file.h"
#include "common/json.h"
#include "common/log.h"
#include "common/process.h"
#include "common/random.h"
#include "common/text.h"
#include "pages/policy.h"
#include "pages/serve.h"
#include "shell/bridge.h"
#include "shell/icon.h"
#include "shell/links.h"
#include "shell/page_script.h"
#include "shell/painting.h"
#include "shell/tray.h"

#ifndef KIVO_DEV_SERVER
// A build that leaves the option undefined counts as a release build, so is_dev_build() answers
// false there.
#define KIVO_DEV_SERVER 0
#endif

namespace kivo {

bool is_dev_build() {
    return KIVO_DEV_SERVER != 0;
}

namespace {

using Task = std::function<void()>;

// Tasks run from idle sources of the default main context, which the GTK loop runs; sources of
// one priority run in the order they were added. Tasks still queued when the executor (with its
// shell) is gone are dropped unrun.
class GtkUiExecutor final : public UiExecutor {
  public:
    // May be called from any thread, since GLib lets sources be added from anywhere. Default
    // priority puts the task ahead of GTK's own redraws, which run at a lower idle priority.
    void post(Task task) override {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<Task*>(data))();
                // Each source runs one task and is then removed; removal calls the destroy
                // function below, which frees the Task whether or not its body ran.
                return G_SOURCE_REMOVE;
            },
            new Task([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
                if (alive.lock()) task();
            }),
            [](gpointer data) { delete static_cast<Task*>(data); });
    }

  private:
    // Queued tasks hold only weak references to this flag, so destroying the executor expires them
    // all at once without having to find their sources.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The page gets only this fixed text; the reason for the refusal goes to the log.
constexpr const char* kRefusedText = "bridge call refused";

// Waits until the page shows an element matching `wanted` (any page when it is "1"), then for
// two animation frames.
std::string bench_first_paint_script(std::string_view wanted) {
    // The selector is written as JSON so that quotes and backslashes in it stay inside one
    // JavaScript string: #main becomes const wanted = "#main". Attributes are watched as well as
    // children, because a selector can start to match through a class change alone.
    return "const wanted = " + write_json(Json(std::string(wanted))) + R"JS(;
if (wanted !== '1') await new Promise((shown) => {
  if (document.querySelector(wanted)) return shown();
  const watch = new MutationObserver(() => {
    if (!document.querySelector(wanted)) return;
    watch.disconnect();
    shown();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true });
});
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));)JS";
}

}  // namespace

// Holds all the state behind the public class. GTK and WebKit callbacks get a raw pointer to it,
// so it must stay at one address and outlive the window, the view and the signal sources.
struct GtkShell::Impl {
    // A page's call waiting for its answer. The reply belongs to the page that made the call:
    // once another page has loaded, answering it would reach nobody.
    struct PendingReply {
        // reply and context each carry a reference that settle releases. Copies of the struct
        // share those references, so one call must be settled exactly once, whichever copy is
        // used.
        WebKitScriptMessageReply* reply = nullptr;
        JSCContext* context = nullptr;
        // The value of Impl::generation when the call came in. A call made at 1 and answered after
        // the next page has committed finds 2 there, and settle drops its answer.
        unsigned generation = 0;
    };

    // The window as the command handler sees it. Every method goes through on_ui, so a call from
    // another thread blocks until the loop has run it.
    class Window final : public WebWindow {
      public:
        explicit Window(Impl& impl) : impl_(impl) {}
        Result<bool> is_devtools_open() override {
            // The inspector has a web view of its own only while it is open, so a null view means
            // closed.
            return impl_.on_ui([this]() -> Result<bool> {
                return webkit_web_inspector_get_web_view(impl_.inspector()) != nullptr;
            });
        }
        void open_devtools() override {
            impl_.on_ui([this] {
                // The inspector needs the developer extras, which release builds leave off.
                webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(impl_.view), TRUE);
                webkit_web_inspector_show(impl_.inspector());
            });
        }
        void close_devtools() override {
            // Closing leaves the developer extras enabled, so developer_extras() still answers
            // true after the first open_devtools().
            impl_.on_ui([this] { webkit_web_inspector_close(impl_.inspector()); });
        }
        Result<void> show() override {
            return impl_.on_ui([this]() -> Result<void> {
                gtk_widget_show(impl_.window);
                return {};
            });
        }
        Result<void> hide() override {
            return impl_.on_ui([this]() -> Result<void> {
                gtk_widget_hide(impl_.window);
                return {};
            });
        }
        Result<void> unminimize() override {
            return impl_.on_ui([this]() -> Result<void> {
                // Cleared at once rather than when the window manager reports back, so
                // window_state() does not answer minimized straight after this call.
                impl_.minimized = false;
                gtk_window_deiconify(GTK_WINDOW(impl_.window));
                return {};
            });
        }
        Result<void> set_focus() override {
            return impl_.on_ui([this]() -> Result<void> {
                impl_.present();
                return {};
            });
        }

      private:
        Impl& impl_;
    };

    GtkShellOptions options;
    // Taken when Impl is constructed, so the shell has to be built on the thread that later runs
    // the loop; on_ui compares against it.
    std::thread::id ui_thread = std::this_thread::get_id();
    bool have_display = false;
    GtkUiExecutor ui;
    Window web_window{*this};
    ShellApp app;
    // Put into the script injected in the page and checked on each bridge message. Empty means
    // build_context() has not run yet, which start() uses as its test.
    std::string token;

    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Null until build_tray() succeeds; closing the window then minimises it instead of hiding it.
    std::unique_ptr<Tray> tray;
    GMainLoop* loop = nullptr;
    int exit_code = 0;
    // Remembers an exit that came before the loop existed, and keeps quit() from running its hook
    // again.
    bool exit_requested = false;
    std::vector<guint> signal_sources;
    // Our own record of the minimised state, written both when we ask for a change and when
    // on_window_state hears of one.
    bool minimized = false;
    bool started = false;

    // Counts committed documents. It starts at 0 and becomes 1 with the first page, and it is how
    // settle tells an answer for the current page from a stale one.
    unsigned generation = 0;
    int pages_loaded = 0;
    std::optional<PendingReply> held_poll;
    // Events that no poll has collected yet, oldest first. A page load does not clear them, so the
    // next page's first poll receives what is left.
    std::vector<BridgeEvent> queued_events;

    // The order matters. The signal sources go first because they point at the shell, the waiting
    // poll is settled while its page still exists, and the tray goes before the window its
    // handlers act on. The view is not released here because it belongs to the window, which
    // destroys it.
    ~Impl() {
        for (guint source : signal_sources) g_source_remove(source);
        if (held_poll) settle(*held_poll, std::nullopt);
        tray.reset();
        if (window) gtk_widget_destroy(window);
        if (content) g_object_unref(content);
        if (context) g_object_unref(context);
        if (loop) g_main_loop_unref(loop);
    }

    template <class F>
    auto on_ui(F f) -> decltype(f()) {
        // On the UI thread the function runs directly: posting it and waiting would block the very
        // loop that has to run it.
        if (std::this_thread::get_id() == ui_thread) return f();
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto done = task.get_future();
        // Capturing the local task by reference works because this thread waits for the result
        // below before the task goes out of scope. An exception thrown by the function comes back
        // out of done.get().
        ui.post([&task] { task(); });
        return done.get();
    }

    WebKitWebInspector* inspector() { return webkit_web_view_get_inspector(view); }

    // Raises and focuses the window. A restore from the tray or another instance comes with no
    // input event of ours, so the request carries the X server's time: with no time at all, a
    // window manager's focus-stealing prevention may leave the window behind the others.
    void present() {
        guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
        // Null until the window is realised. In that case, and on Wayland, the time stays
        // GDK_CURRENT_TIME.
        GdkWindow* gdk_window = gtk_widget_get_window(window);
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
        gtk_window_present_with_time(GTK_WINDOW(window), time);
    }

    // Answers a waiting call with the reply text, or drops it (std::nullopt, or when its page
    // is gone) with an error that reaches no live page.
    void settle(const PendingReply& pending, const std::optional<std::string>& text) {
        // Both tests are needed: no text means the caller is dropping the call, and an older
        // generation means the page changed while the command was running.
        if (text && pending.generation == generation) {
            JSCValue* value = jsc_value_new_string(pending.context, text->c_str());
            webkit_script_message_reply_return_value(pending.reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(pending.reply, "the page was replaced");
        }
        // Gives back the references on_message took, on either path, so the pending call must not
        // be used again after this.
        webkit_script_message_reply_unref(pending.reply);
        g_object_unref(pending.context);
    }

    // Called whenever an event or a poll arrives, and does nothing until there is one of each.
    // Everything queued goes out in one reply: three events emitted between two polls reach the
    // page together.
    void flush_events() {
        if (!held_poll || queued_events.empty()) return;
        PendingReply poll = *held_poll;
        // Cleared before answering so that held_poll never names a reply whose references have
        // been released.
        held_poll.reset();
        std::string text = bridge_events_reply(queued_events);
        queued_events.clear();
        settle(poll, text);
    }

    // Entry point for every message from the page. A refusal is answered at once, a poll may be
    // held until there are events, and a command is answered when its handler calls back. TRUE
    // tells WebKit that the reply is taken care of, now or later.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* page = webkit_web_view_get_uri(self->view);
        std::string refusal;
        std::optional<BridgeRequest> request;
        // Checked for each message, because the view can follow a plain link to another site while
        // the handler stays registered.
        if (!page || !bridge_origin_allowed(page, self->options.dev_build)) {
            refusal = format_text("from the page at {}", page ? origin_of(page) : "(none)");
        } else if (!jsc_value_is_string(value)) {
            refusal = "not a text message";
        } else {
            char* text = jsc_value_to_string(value);
            auto read = read_bridge_message(text, self->token);
            g_free(text);
            if (read) {
                request = std::move(*read);
            } else {
                refusal = read.error();
            }
        }
        // Only commands need the handler; a poll is served from the queue without it.
        if (request && std::holds_alternative<BridgeInvoke>(*request) && !self->app.handle_command)
            refusal = "no command handler";
        if (!refusal.empty()) {
            log_err(format_text("[Kivo] Refused a bridge call: {}", refusal));
            webkit_script_message_reply_return_error_message(reply, kRefusedText);
            return TRUE;
        }
        // WebKit lends the reply and the context only for the length of this signal. The answer
        // may come after it returns, so both are referenced here and released in settle.
        PendingReply pending{webkit_script_message_reply_ref(reply),
                             JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), self->generation};
        if (std::holds_alternative<BridgePoll>(*request)) {
            // One waiting poll per page; a newer one takes the place of the older.
            if (self->held_poll) self->settle(*self->held_poll, bridge_events_reply({}));
            // The older poll was just settled with an empty event list, so its slot can be
            // overwritten. Events already waiting are then flushed to the new poll without delay.
            self->held_poll = pending;
            self->flush_events();
            return TRUE;
        }
        auto& call = std::get<BridgeInvoke>(*request);
        // The callback keeps its own copy of pending, so the handler may answer after this
        // function has returned. It must answer once, and on the UI thread, because settle calls
        // WebKit directly.
        self->app.handle_command(
            call.cmd, Payload{std::move(call.args)}, &self->web_window,
            [self, pending](Answer answer) { self->settle(pending, bridge_reply(answer)); });
        return TRUE;
    }

    // Answers requests for the app scheme from the page table. What it creates is released at the
    // end; WebKit keeps its own references for as long as it still reads the body.
    static void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (origin_of(uri) != kAppOrigin) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        PageResponse page = serve_page(*self->options.pages, webkit_uri_scheme_request_get_path(request));
        // The stream takes the decompressed body as it is, without a second copy of it.
        auto* body = new std::string(std::move(page.body));
        const gsize size = body->size();
        // The bytes point into the string without copying, so the string must stay unchanged until
        // the free function deletes it. That happens with the last reference, which can be after
        // this function returns.
        GBytes* bytes = g_bytes_new_with_free_func(
            body->data(), size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
        webkit_uri_scheme_response_set_status(response, page.status, nullptr);
        webkit_uri_scheme_response_set_content_type(response,
                                                    std::string(page.header("Content-Type")).c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : page.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        // The response takes over the header list, which is why it is not released below with the
        // other objects.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        // A plain link navigates the window (WebKit's default); only new windows are decided here.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Ignored whatever the address, so a page can never open a second window here. An address
        // that shell_open_allowed rejects is dropped without a log line.
        webkit_policy_decision_ignore(decision);
        if (uri && shell_open_allowed(uri)) {
            ProcessSpec spec;
            spec.program = "xdg-open";
            spec.args = {uri};
            if (auto opened = spawn_detached(spec); !opened)
                log_err(format_text("[Kivo] Could not hand a link to xdg-open: {}", opened.error()));
        }
        return TRUE;
    }

    // Commit marks the switch to a new document and finish the end of its load. Calls from the old
    // page that are still held must be dropped at commit, not at finish.
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
            // A new document: the old page's waiting poll can no longer be answered.
            ++self->generation;
            // Only the poll is held here. Commands still running keep their old generation number,
            // and settle drops their answers when they come.
            if (self->held_poll) {
                self->settle(*self->held_poll, std::nullopt);
                self->held_poll.reset();
            }
        } else if (event == WEBKIT_LOAD_FINISHED) {
            // WebKit reports a load as finished after a failure too, so this also counts pages
            // that failed to load.
            ++self->pages_loaded;
            // The start's work is done once the first page is in: the heap it freed (the
            // decompressed pages among it) goes back to the system instead of idling with us.
            if (self->pages_loaded == 1) {
                // Low priority lets pending input, layout and drawing go first, so trimming the
                // heap does not delay the first page.
                g_idle_add_full(
                    G_PRIORITY_LOW,
                    [](gpointer) -> gboolean {
                        ::malloc_trim(0);
                        return G_SOURCE_REMOVE;
                    },
                    nullptr, nullptr);
            }
            // For the start-up benchmarks only: a line on stdout once the first page has loaded,
            // shows what KIVO_BENCH_FIRST_PAINT names ("1": the loaded page itself, otherwise a
            // CSS selector such as the sign-in screen's) and two animation frames have passed
            // (it has been painted by then).
            const char* wanted = std::getenv("KIVO_BENCH_FIRST_PAINT");
            // Limited to the first load, so a reload or a later navigation does not print the line
            // again.
            if (self->pages_loaded == 1 && wanted) {
                run_async_page_script(self->view, bench_first_paint_script(wanted), [](Result<std::string>) {
                    std::puts("first paint");
                    std::fflush(stdout);
                });
            }
        }
    }

    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // While a tray host holds the item the tray brings the window back; otherwise a hidden
        // window could never return, so it is only minimised.
        if (self->tray && self->tray->can_restore()) {
            // Hiding keeps the web view and its page alive, so the tray brings the window back as
            // it was left.
            gtk_widget_hide(widget);
        } else {
            self->minimized = true;
            gtk_window_iconify(GTK_WINDOW(widget));
        }
        // TRUE stops GTK's default handling, which would destroy the window while Impl still
        // points at it and at the view.
        return TRUE;
    }

    // The tray can no longer bring the window back: a hidden window comes back minimised.
    void on_tray_lost() {
        if (gtk_widget_get_visible(window)) return;
        minimized = true;
        // Iconified before it is shown, so that it appears minimised instead of first popping up
        // in front of the user.
        gtk_window_iconify(GTK_WINDOW(window));
        gtk_widget_show(window);
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        // This event also reports focus, maximise and other changes; without the mask test each of
        // those would overwrite the flag set when a minimise was requested.
        if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
            static_cast<Impl*>(data)->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }

    // Shown first because a hidden window may also be minimised, and focused last because focus
    // needs a window that is on screen.
    void restore_main_window() {
        (void)web_window.show();
        (void)web_window.unminimize();
        (void)web_window.set_focus();
    }

    // Runs once, from start(), after the token has been made. The order is context, content
    // manager, view, window, load: each needs the one before it.
    void create_window() {
        // A given folder holds everything, with the cache beneath it: /tmp/t gives /tmp/t/cache.
        // With no folder given, data and cache go to the user's separate data and cache locations.
        std::filesystem::path data_dir = options.web_data_dir;
        std::filesystem::path cache_dir = data_dir / "cache";
        if (data_dir.empty()) {
            data_dir = std::filesystem::path(g_get_user_data_dir()) / kApplicationId;
            cache_dir = std::filesystem::path(g_get_user_cache_dir()) / kApplicationId;
        }
        // WebKit would make them under the umask, readable by others; they hold the user's data.
        // Folders an earlier build made that way are closed again.
        for (const auto& dir : {data_dir, cache_dir}) {
            if (auto made = ensure_private_dir(dir); !made)
                log_err(format_text("[Kivo] Could not create the web view's folder {}: {}", dir.string(),
                                    made.error()));
        }
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
        context = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        // Registered before the view exists, so that the first load of an app address already
        // finds its handler.
        webkit_web_context_register_uri_scheme(context, "app", serve_scheme, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        // Without these two WebKit would treat the custom scheme as an insecure origin and refuse
        // cross-origin requests to it.
        webkit_security_manager_register_uri_scheme_as_secure(security, "app");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

        content = webkit_user_content_manager_new();
        std::string app_pattern = std::string(kAppOrigin) + "/*";
        std::string dev_pattern = std::string(kDevServerOrigin) + "/*";
        // The list ends at the first null. Outside development builds the second entry is already
        // null, so only the application's own origin gets the script.
        const char* allow[] = {app_pattern.c_str(), options.dev_build ? dev_pattern.c_str() : nullptr,
                               nullptr};
        // The script carries the token, so it goes only to the top frame of allowed addresses, and
        // at document start so that the bridge is there before the page's own scripts run.
        WebKitUserScript* script =
            webkit_user_script_new(bridge_script(token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        std::string handler(kBridgeHandlerName);
        // Connected before the handler is registered, so no message can arrive with nobody
        // listening.
        g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                         G_CALLBACK(on_message), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                               nullptr);

        WebKitSettings* settings = webkit_settings_new();
#ifndef NDEBUG
        // Debug builds have the inspector at hand; release builds keep WebKit's default (off)
        // until toggle_devtools asks for it.
        webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
        // The context and the content manager can only be set while the view is being constructed,
        // hence g_object_new instead of setters afterwards.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, "settings", settings, nullptr));
        g_object_unref(settings);
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);

        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_set_name(window, "main");
        gtk_window_set_title(GTK_WINDOW(window), "Kivo");
        gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
        GdkGeometry hints{};
        hints.min_width = 800;
        hints.min_height = 600;
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        const auto& icon = default_window_icon();
        // The pixbuf uses the icon's bytes in place, so they must outlive it. The row length is
        // four bytes per pixel: an icon 32 pixels wide would have rows of 128 bytes.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize,
                                                     kIconSize, kIconSize * 4, nullptr, nullptr);
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
        g_object_unref(pixbuf);
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
        // The window takes ownership of the view here; impl keeps only a plain pointer that is
        // valid until the window is destroyed.
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);

        std::string start = options.start_url;
        if (start.empty()) start = std::string(options.dev_build ? kDevServerUrl : kAppStartUrl);
        // Comes after the load-changed connection, so the first commit and the first finish are
        // both counted.
        webkit_web_view_load_uri(view, start.c_str());
    }
};

GtkShell::GtkShell(GtkShellOptions options) : impl_(std::make_unique<Impl>()) {
    // Before GTK starts and before any web process is spawned: they take the environment as it is.
    choose_painter();
    impl_->options = std::move(options);
    // gtk_init_check reports a missing display instead of ending the process as gtk_init would;
    // start() turns the result into an error.
    impl_->have_display = gtk_init_check(nullptr, nullptr);
}

// Defined here because Impl is an incomplete type in the header, where unique_ptr could not delete
// it.
GtkShell::~GtkShell() = default;

UiExecutor& GtkShell::ui() {
    return impl_->ui;
}

// Needs no display. Must not run again once the window exists: the injected script would still
// carry the old token while messages were checked against the new one.
Result<void> GtkShell::build_context() {
    if (!impl_->options.pages) return err("no page table");
    if (!find_page(*impl_->options.pages, "/index.html")) return err("the page table has no index.html");
    impl_->token = random_hex(32);
    return {};
}

Result<void> GtkShell::start(ShellApp app) {
    if (!impl_->have_display) return err("cannot open the display");
    // A caller that skipped build_context() gets it now; one that already called it keeps its
    // token.
    if (impl_->token.empty()) {
        if (auto built = build_context(); !built) return built;
    }
    impl_->app = std::move(app);
    impl_->create_window();
    // Set before the setup hook so that main_window() already answers the window inside it. If the
    // hook fails, the window stays until the shell is destroyed.
    impl_->started = true;
    if (impl_->app.setup) {
        if (auto r = impl_->app.setup(*this); !r) return r;
    }
    return {};
}

int GtkShell::run_loop() {
    impl_->loop = g_main_loop_new(nullptr, FALSE);
    // A quit that came before the loop ran (a signal during start-up) ends it at once.
    if (!impl_->exit_requested) g_main_loop_run(impl_->loop);
    // Whatever the last exit() passed, or 0 if there was none.
    return impl_->exit_code;
}

Result<int> GtkShell::run(ShellApp app) {
    if (auto started = start(std::move(app)); !started) return err(started.error());
    return run_loop();
}

// The handlers keep a pointer to this shell, which holds because Impl owns the tray and drops it
// before the window.
Result<void> GtkShell::build_tray() {
    Tray::Handlers handlers;
    handlers.on_activate = [this] { impl_->restore_main_window(); };
    handlers.on_restorable_changed = [this](bool can_restore) {
        if (!can_restore) impl_->on_tray_lost();
    };
    handlers.on_menu = [this](std::string_view id) {
        // These three entries do the same thing here: they bring the window back. An id not listed
        // is ignored.
        if (id == "show" || id == "dating" || id == "settings") {
            impl_->restore_main_window();
        } else if (id == "quit") {
            quit();
        }
    };
    auto tray = Tray::create(std::move(handlers));
    if (!tray) return err(tray.error());
    // Stored only on success, so after a failure the shell carries on without a tray.
    impl_->tray = std::move(*tray);
    return {};
}

WebWindow* GtkShell::main_window() {
    return impl_->started ? &impl_->web_window : nullptr;
}

Result<void> GtkShell::emit(std::string_view event, const Json& payload) {
    Impl* impl = impl_.get();
    // Event and payload are copied because the task runs after this call has returned. Posting
    // lets any thread emit and keeps one thread's events in order; success means queued, not
    // delivered.
    impl->ui.post([impl, event = std::string(event), payload] {
        impl->queued_events.push_back(BridgeEvent{event, payload});
        impl->flush_events();
    });
    return {};
}

void GtkShell::exit(int code) {
    impl_->exit_code = code;
    impl_->exit_requested = true;
    // With no loop yet the request is only recorded: exit(3) during setup makes run_loop() return
    // 3 without running.
    if (impl_->loop) g_main_loop_quit(impl_->loop);
}

void GtkShell::quit() {
    if (impl_->exit_requested) return;  // quit once: a later signal or tray click finds the loop ending
    if (impl_->options.before_quit) impl_->options.before_quit();
    // This is the shell's own exit(), not the C library's: it stops the loop and lets run_loop()
    // return normally.
    exit(0);
}

void GtkShell::quit_on_stop_signals() {
    for (int signal_number : {SIGTERM, SIGINT}) {
        // GLib delivers the signal as a loop source, so quit() runs as ordinary code on the UI
        // thread and may call GTK or take locks, which a real signal handler may not.
        impl_->signal_sources.push_back(g_unix_signal_add(
            signal_number,
            [](gpointer self) -> gboolean {
                static_cast<GtkShell*>(self)->quit();
                // Keeps the source installed, so a second signal is still caught while the loop
                // ends, and the id kept for the destructor stays valid.
                return G_SOURCE_CONTINUE;
            },
            this));
    }
}

bool GtkShell::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return pump_main_context_until(done, limit);
}

void GtkShell::run_page_script(const std::string& body, std::function<void(Result<std::string>)> done) {
    run_async_page_script(impl_->view, body, std::move(done));
}

int GtkShell::pages_loaded() const {
    return impl_->pages_loaded;
}

std::string GtkShell::page_uri() const {
    // Null both before the window exists and before anything has been loaded; either way the
    // caller gets an empty string.
    const char* uri = impl_->view ? webkit_web_view_get_uri(impl_->view) : nullptr;
    return uri ? uri : "";
}

void GtkShell::request_close() {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free releases the event's window, so the event needs a reference of its own or the
    // real window would lose one.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(impl_->window)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

WindowState GtkShell::window_state() const {
    // Visibility comes first because the minimized flag can still be set on a hidden window:
    // minimised and then hidden answers hidden.
    if (!gtk_widget_get_visible(impl_->window)) return WindowState::hidden;
    return impl_->minimized ? WindowState::minimized : WindowState::shown;
}

bool GtkShell::window_focused() const {
    return gtk_window_is_active(GTK_WINDOW(impl_->window));
}

bool GtkShell::tray_registered() const {
    return impl_->tray && impl_->tray->registered();
}

TrayState GtkShell::tray_state() const {
    return impl_->tray ? impl_->tray->state() : TrayState::absent;
}

bool GtkShell::tray_can_restore() const {
    return impl_->tray && impl_->tray->can_restore();
}

bool GtkShell::developer_extras() const {
    return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(impl_->view));
}

// Returns at once, and done is called later from the loop, exactly once, with success or the
// error. The window must exist by then and the loop must keep running.
void GtkShell::snapshot_png(const std::filesystem::path& file, std::function<void(Result<void>)> done) {
    struct Request {
        std::filesystem::path file;
        std::function<void(Result<void>)> done;
    };
    webkit_web_view_get_snapshot(
        impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership back from the raw pointer handed to WebKit, so the request is freed
            // on each of the return paths below.
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!surface) {
                std::string message = error->message;
                g_error_free(error);
                request->done(err(message));
                return;
            }
            // The surface is released before the status is examined, so a failed write does not
            // leak it.
            cairo_status_t status = cairo_surface_write_to_png(surface, request->file.c_str());
            cairo_surface_destroy(surface);
            if (status != CAIRO_STATUS_SUCCESS) {
                request->done(err(cairo_status_to_string(status)));
                return;
            }
            request->done({});
        },
        new Request{file, std::move(done)});
}

}  // namespace kivo
