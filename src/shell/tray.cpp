/*
 * Puts a tray item and its menu on the session bus and keeps the item registered with the watcher
 * that is present. Tray::create builds the menu and exports the item, then two paths run side by
 * side: check_menu asks until the menu answers, and a name watch reports the watcher. Whichever
 * comes second makes register_item send the registration. Its reply leads to a question about
 * hosts, and the answer to that sets the state to registered. The callbacks share one Impl, whose
 * round number and cancellable let late replies be dropped.
 */
#include "shell/tray.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "common/endpoints.h"
#include "common/log.h"
#include "common/text.h"
#include "shell/icon.h"

namespace kivo {
namespace {

// Parsed in export_item, which registers the single interface in it. GDBus checks incoming calls
// against this description, so a method or property has to be declared here before on_method or
// on_property can see it.
constexpr const char* kItemInterfaceXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// The icon as the item protocol wants it: ARGB32 in network byte order, one image.
GVariant* icon_pixmaps() {
    const auto& rgba = default_window_icon();
    // Bytes are moved one at a time, so the result does not depend on the machine's byte order: an
    // opaque violet pixel 7C 3A ED FF becomes FF 7C 3A ED.
    std::string argb(rgba.size(), '\0');
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        argb[i] = static_cast<char>(rgba[i + 3]);
        argb[i + 1] = static_cast<char>(rgba[i]);
        argb[i + 2] = static_cast<char>(rgba[i + 1]);
        argb[i + 3] = static_cast<char>(rgba[i + 2]);
    }
    GVariantBuilder images;
    g_variant_builder_init(&images, G_VARIANT_TYPE("a(iiay)"));
    // Copies the pixels, so argb may go at the end of the function. The new array is floating and
    // the builder takes it over through the @ in the format, which leaves nothing to unref.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&images, "(ii@ay)", kIconSize, kIconSize, bytes);
    return g_variant_builder_end(&images);
}

// An empty array has no child to take its type from, so the element type must be given.
GVariant* no_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Filled on first use and shared from then on, so the port in the gateway label is fixed at that
// moment. build_menu makes one menu item of each row, in this order.
const std::vector<TrayMenuEntry>& tray_menu() {
    static const std::vector<TrayMenuEntry> menu = {
        {"show", "Open Kivo", true},
        {"", "", false},
        {"gateway", format_text("Gateway: ws://localhost:{}", kGatewayPorts[0]), false},
        {"observer", "Observer: Active", false},
        {"heartbeat", "Heartbeat: Every 15min", false},
        {"imessage", "iMessage: Auto-reply on", false},
        {"", "", false},
        {"dating", "Dating", true},
        {"settings", "Settings...", true},
        {"", "", false},
        {"quit", "Quit Kivo", true},
    };
    return menu;
}

// The state the bus callbacks work on. They receive a raw pointer to it, so it must not move while
// they are connected; Tray therefore holds it by unique_ptr.
struct Tray::Impl {
    Handlers handlers;
    GDBusConnection* bus = nullptr;
    // The name given to the watcher: the requested well-known one, or the connection's unique name
    // if that request failed.
    std::string bus_name;
    GDBusNodeInfo* node = nullptr;
    guint object_id = 0;
    guint watch_id = 0;
    DbusmenuServer* menu_server = nullptr;
    GCancellable* cancellable = g_cancellable_new();

    // The menu answers GetLayout on the bus (dbusmenu exports it asynchronously).
    bool menu_ready = false;
    guint menu_retry = 0;
    unsigned menu_retry_ms = 10;
    // The watcher's unique name while one is on the bus, and its signal subscription.
    std::string watcher;
    guint watcher_signals = 0;
    TrayState state = TrayState::absent;
    bool host_registered = false;
    // The answer the handler was last told, kept so that changed() can recognise a real change.
    bool could_restore = false;
    // Counts watcher appearances and registrations; an answer of an older one is stale.
    unsigned round = 0;

    // Cancelling comes first, so that calls still under way end as cancelled and their callbacks
    // leave this object alone. The signal subscription and the exported object are removed through
    // `bus`, so its reference is given up after them. Each member is tested because a failed build
    // or export leaves the later ones unset.
    ~Impl() {
        g_cancellable_cancel(cancellable);
        if (menu_retry) g_source_remove(menu_retry);
        if (watcher_signals) g_dbus_connection_signal_unsubscribe(bus, watcher_signals);
        if (watch_id) g_bus_unwatch_name(watch_id);
        if (object_id) g_dbus_connection_unregister_object(bus, object_id);
        if (menu_server) g_object_unref(menu_server);
        if (node) g_dbus_node_info_unref(node);
        if (bus) g_object_unref(bus);
        g_object_unref(cancellable);
    }

    bool can_restore() const { return state == TrayState::registered && host_registered; }

    // To be called after state or host_registered changes. Steps that leave the combined answer
    // alike stay silent: going from registering to refused is false both times, so no handler
    // runs.
    void changed() {
        bool now = can_restore();
        if (now == could_restore) return;
        could_restore = now;
        if (handlers.on_restorable_changed) handlers.on_restorable_changed(now);
    }

    // An asynchronous D-Bus answer that belongs to one round; dropped when the tray is gone
    // (cancelled) or the round is over.
    struct Call {
        Impl* impl;
        unsigned round;
    };
    // Returns the reply, which the caller must unref, or null with *error set. *impl says
    // separately whether the answer still counts: it is null after cancellation or when the round
    // has moved on, as for a call sent in round 2 and answered in round 3. Callers must therefore
    // free the reply or error even when they get no Impl.
    static GVariant* finish(GObject* source, GAsyncResult* result, gpointer data, Impl** impl,
                            GError** error) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error);
        // Tested before call->impl is followed, because a cancelled call may finish after the Impl
        // is destroyed.
        if (!reply && g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            *impl = nullptr;
        } else {
            *impl = call->impl->round == call->round ? call->impl : nullptr;
        }
        return reply;
    }
    // Sends to the watcher's unique name, so a successor under the well-known name is not
    // addressed by mistake. The call is stamped with the current round, and `done` must hand its
    // data to finish(), which frees the Call. Floating `params` are consumed.
    void call_watcher(const char* interface, const char* method, GVariant* params, GAsyncReadyCallback done) {
        g_dbus_connection_call(bus, watcher.c_str(), "/StatusNotifierWatcher", interface, method, params,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable, done, new Call{this, round});
    }

    static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                          GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // Only the primary click restores; the secondary click, scrolling and the host's own
        // menu request do nothing here.
        if (g_strcmp0(method, "Activate") == 0 && self->handlers.on_activate) self->handlers.on_activate();
        // None of the declared methods has an output, so an empty reply fits them all. The ignored
        // ones are answered too, or the host would wait for its timeout.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Serves single reads and GetAll alike. The type of each value must match the one declared in
    // the XML, and GDBus takes over the returned reference.
    static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                 GError** error, gpointer) {
        std::string_view p = name;
        if (p == "Category") return g_variant_new_string("ApplicationStatus");
        if (p == "Id") return g_variant_new_string("kivo");
        if (p == "Title") return g_variant_new_string("Kivo");
        if (p == "Status") return g_variant_new_string("Active");
        if (p == "WindowId") return g_variant_new_int32(0);
        if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" ||
            p == "AttentionMovieName")
            return g_variant_new_string("");
        if (p == "IconPixmap") return icon_pixmaps();
        if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return no_pixmaps();
        if (p == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), std::string(kTrayTooltip).c_str(), "");
        // Tells the host that a primary click should call Activate rather than open the menu.
        if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (p == "Menu") return g_variant_new_object_path(std::string(kTrayMenuPath).c_str());
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }

    // Asks the menu for its layout the way a host does, through the bus; registers with the
    // watcher once it answers, and asks again a little later while it does not.
    void check_menu() {
        // Item 0 is the root, depth -1 means the whole tree, and an empty name list asks for all
        // properties.
        GVariant* params = g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0));
        // Goes to this program's own unique name and must be asynchronous: the menu is served from
        // the main loop, which a blocking call would hold up.
        g_dbus_connection_call(
            bus, g_dbus_connection_get_unique_name(bus), std::string(kTrayMenuPath).c_str(),
            "com.canonical.dbusmenu", "GetLayout", params, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (!reply) {
                    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                    g_error_free(error);
                    // Cancellation comes from the destructor, so `data` may point to a destroyed
                    // Impl and is not touched.
                    if (cancelled) return;
                    auto* self = static_cast<Impl*>(data);
                    self->menu_retry = g_timeout_add(
                        self->menu_retry_ms,
                        [](gpointer data) -> gboolean {
                            auto* self = static_cast<Impl*>(data);
                            // This source ends when the function returns, so its id is forgotten;
                            // otherwise the destructor would remove a source that no longer
                            // exists.
                            self->menu_retry = 0;
                            self->check_menu();
                            return G_SOURCE_REMOVE;
                        },
                        self);
                    // Sets the wait for the retry after this one: 10, 20, 40 and so on to 640,
                    // then 1000 ms each time.
                    self->menu_retry_ms = std::min(self->menu_retry_ms * 2, 1000u);
                    return;
                }
                g_variant_unref(reply);
                auto* self = static_cast<Impl*>(data);
                // Stays true from here on, so a watcher that appears later is registered with at
                // once.
                self->menu_ready = true;
                self->register_item();
            },
            this);
    }

    // Called both when the menu answers and when a watcher appears; the first of the two returns
    // at the check and the second sends. The new round makes finish() discard replies that belong
    // to an earlier registration.
    void register_item() {
        if (!menu_ready || watcher.empty()) return;
        ++round;
        call_watcher("org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                     g_variant_new("(s)", bus_name.c_str()), on_registered);
    }

    static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
        Impl* self = nullptr;
        GError* error = nullptr;
        GVariant* reply = finish(source, result, data, &self, &error);
        if (!reply) {
            // Without self the failure is cancelled or outdated, and must not mark the current
            // watcher as having refused.
            if (self) {
                log_err(format_text("[Kivo] Tray registration failed: {}", error->message));
                self->state = TrayState::refused;
                self->changed();
            }
            g_error_free(error);
            return;
        }
        g_variant_unref(reply);
        // The state remains registering until the host question is answered, and on_watcher_signal
        // ignores signals up to then.
        if (self) self->ask_host_registered();
    }

    // Whether a host is behind the watcher; the item counts as registered once that is known.
    void ask_host_registered() {
        // Asks within the current round instead of opening a new one. Questions caused by signals
        // can therefore overlap, and the answer that arrives last decides.
        call_watcher("org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
                     [](GObject* source, GAsyncResult* result, gpointer data) {
                         Impl* self = nullptr;
                         GError* error = nullptr;
                         GVariant* reply = finish(source, result, data, &self, &error);
                         bool host = false;
                         if (reply) {
                             GVariant* value = nullptr;
                             // Get wraps the property in a variant. Its type is checked before
                             // reading, because g_variant_get_boolean accepts nothing but a
                             // boolean.
                             g_variant_get(reply, "(v)", &value);
                             host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                                    g_variant_get_boolean(value);
                             g_variant_unref(value);
                             g_variant_unref(reply);
                         }
                         g_clear_error(&error);
                         if (!self) return;
                         // A watcher that cannot tell counts as one without a host.
                         self->host_registered = host;
                         // Also reached when the question failed: the watcher had accepted the
                         // item by then, and only the host is in doubt.
                         self->state = TrayState::registered;
                         self->changed();
                     });
    }

    // The watcher's signals: a host registered or went away, or its properties changed.
    static void on_watcher_signal(GDBusConnection*, const char*, const char*, const char* interface,
                                  const char* signal, GVariant* params, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->state != TrayState::registered) return;  // asked once the registration is accepted
        std::string_view name = signal;
        if (name == "StatusNotifierHostRegistered") {
            self->host_registered = true;
            self->changed();
        } else if (name == "StatusNotifierHostUnregistered") {
            // Another host may still be there; the property tells.
            self->ask_host_registered();
        } else if (name == "PropertiesChanged" &&
                   g_strcmp0(interface, "org.freedesktop.DBus.Properties") == 0) {
            const char* changed_interface = nullptr;
            GVariant* changed = nullptr;
            const char** invalidated = nullptr;
            // The formats decide the cleanup: &s borrows from params, @a{sv} returns a new
            // reference to unref, and ^a&s allocates just the array around borrowed strings, hence
            // g_free and not g_strfreev.
            g_variant_get(params, "(&s@a{sv}^a&s)", &changed_interface, &changed, &invalidated);
            gboolean host = FALSE;
            // A changed property normally arrives with its value, which is used directly. One
            // listed as invalidated comes without a value, so it has to be asked for.
            if (g_variant_lookup(changed, "IsStatusNotifierHostRegistered", "b", &host)) {
                self->host_registered = host;
                self->changed();
            } else if (invalidated && g_strv_contains(invalidated, "IsStatusNotifierHostRegistered")) {
                self->ask_host_registered();
            }
            g_variant_unref(changed);
            g_free(invalidated);
        }
    }

    // Starts over with the watcher that now owns the name, including one that was already running
    // when the watch began. If the menu is not ready yet, register_item does nothing here and
    // check_menu calls it later.
    static void on_host_appeared(GDBusConnection* bus, const char*, const char* owner, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->watcher = owner;
        self->state = TrayState::registering;
        self->host_registered = false;
        // An earlier subscription is tied to the previous owner's unique name and would not match
        // signals from this one.
        if (self->watcher_signals) g_dbus_connection_signal_unsubscribe(bus, self->watcher_signals);
        self->watcher_signals = g_dbus_connection_signal_subscribe(
            bus, owner, nullptr, nullptr, "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            on_watcher_signal, self, nullptr);
        self->register_item();
    }

    // Also called at the start when no watcher is there. Moving the round on discards replies
    // still due from the departed watcher, and the emptied name keeps register_item from sending
    // if the menu becomes ready in the meantime.
    static void on_host_vanished(GDBusConnection* bus, const char*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        ++self->round;
        self->watcher.clear();
        if (self->watcher_signals) g_dbus_connection_signal_unsubscribe(bus, self->watcher_signals);
        self->watcher_signals = 0;
        self->state = TrayState::absent;
        self->host_registered = false;
        self->changed();
    }

    static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The string is the item's own copy, freed along with the item, so a handler that needs
        // the id for longer must copy it.
        auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kivo-id"));
        if (id && self->handlers.on_menu) self->handlers.on_menu(id);
    }

    Result<void> build_menu() {
        DbusmenuMenuitem* root = dbusmenu_menuitem_new();
        if (!root) return err("the tray menu could not be built");
        for (const auto& entry : tray_menu()) {
            DbusmenuMenuitem* item = dbusmenu_menuitem_new();
            if (!item) {
                // Dropping the root also releases the items appended so far.
                g_object_unref(root);
                return err(format_text("the tray menu item \"{}\" could not be built", entry.label));
            }
            // A separator gets neither an id nor an activation handler, so it cannot reach
            // on_menu.
            if (entry.id.empty()) {
                dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                               DBUSMENU_CLIENT_TYPES_SEPARATOR);
            } else {
                dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
                dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
                g_object_set_data_full(G_OBJECT(item), "kivo-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                                 this);
            }
            dbusmenu_menuitem_child_append(root, item);
            // The root holds its own reference after the append, so the local one is given up; the
            // server does the same for the root below.
            g_object_unref(item);
        }
        menu_server = dbusmenu_server_new(std::string(kTrayMenuPath).c_str());
        dbusmenu_server_set_root(menu_server, root);
        g_object_unref(root);
        return {};
    }

    // Puts the item on the session bus under its own well-known name. Without a bus the tray
    // stays absent and the program runs on.
    void export_item() {
        GError* error = nullptr;
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            log_err(format_text("[Kivo] No session bus for the tray: {}", error->message));
            g_error_free(error);
            return;
        }
        // Process 4321 asks for org.kde.StatusNotifierItem-4321-1, which keeps several running
        // programs apart.
        bus_name = format_text("org.kde.StatusNotifierItem-{}-1", ::getpid());
        GVariant* owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", bus_name.c_str(), 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, &error);
        if (owned) {
            g_variant_unref(owned);
        } else {
            // The unique name still identifies the item to a host.
            bus_name = g_dbus_connection_get_unique_name(bus);
            // The same variable is passed to the object registration below, and GLib expects it to
            // be null on entry.
            g_clear_error(&error);
        }
        node = g_dbus_node_info_new_for_xml(kItemInterfaceXml, nullptr);
        // The empty slot is the property setter, not needed because the XML declares all
        // properties as read-only.
        static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
        object_id = g_dbus_connection_register_object(bus, std::string(kTrayItemPath).c_str(),
                                                      node->interfaces[0], &vtable, this, nullptr, &error);
        if (!object_id) {
            log_err(format_text("[Kivo] Tray item not exported: {}", error->message));
            g_error_free(error);
            return;
        }
        // Reached only with the object exported, so a watcher told of the item can find it at its
        // path.
        check_menu();
        // Watching does not start a watcher that is not running. Its callbacks come from the main
        // loop, as does the menu's answer, so either may be first; register_item copes with both
        // orders.
        watch_id = g_bus_watch_name_on_connection(bus, std::string(kTrayWatcherName).c_str(),
                                                  G_BUS_NAME_WATCHER_FLAGS_NONE, on_host_appeared,
                                                  on_host_vanished, this, nullptr);
    }
};

// The handlers are stored before anything that could call them, and the menu is built before
// export_item, whose check_menu asks for it. Trouble in export_item is logged there and leaves the
// state absent. On an early return the Impl destructor releases what was made.
Result<std::unique_ptr<Tray>> Tray::create(Handlers handlers) {
    auto impl = std::make_unique<Impl>();
    impl->handlers = std::move(handlers);
    if (auto built = impl->build_menu(); !built) return err(built.error());
    impl->export_item();
    return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Tray::~Tray() = default;

TrayState Tray::state() const {
    return impl_->state;
}
bool Tray::can_restore() const {
    return impl_->can_restore();
}

}  // namespace kivo
