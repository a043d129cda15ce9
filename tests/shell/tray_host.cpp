/*
 * Plays both sides of the tray protocol on a bus connection of its own: it answers registrations
 * and property reads as the watcher, and sends its own calls to the items. The constructor
 * connects, exports the object and then claims the name; from then on GDBus hands requests to the
 * two static callbacks through the main context, with the host as their user data. Callbacks and
 * setters share the options and the item list without a lock, so they belong on the thread that
 * runs that context. Registrations can also arrive while a call made here is still waiting.
 */
#include "tray_host.h"

#include "shell/page_script.h"

namespace kivo::test {
namespace {

constexpr const char* kWatcherXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)XML";

}  // namespace

// Nothing is thrown: a failed address lookup or connection leaves bus_ null, and a name that is
// not granted leaves owned_ false, so check owns_name() before using the host.
StandinTrayHost::StandinTrayHost(TrayHostOptions options) : options_(options) {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        g_clear_error(&error);
        return;
    }
    // g_bus_get_sync would return the connection shared by the whole process. A new one gives the
    // host a unique name of its own, and MESSAGE_BUS_CONNECTION makes GDBus send the Hello that
    // the bus expects first.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!bus_) {
        g_clear_error(&error);
        return;
    }
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
    // Exported before the name is requested, so a client that sees the name appear can call the
    // object straight away.
    object_id_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node_->interfaces[0],
                                                   &vtable, this, nullptr, nullptr);
    // 4: do not queue; the name is ours now or not at all.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        // 1 means primary owner. If another connection holds the name, the bus answers 3 under the
        // no-queue flag and owned_ stays false.
        owned_ = result == 1;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
}

// The object is withdrawn while its connection still exists, and closing the connection makes the
// bus release the name. The checks cover a host whose constructor returned early.
StandinTrayHost::~StandinTrayHost() {
    if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
    if (node_) g_dbus_node_info_unref(node_);
    if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
}

void StandinTrayHost::on_method(GDBusConnection*, const char* sender, const char*, const char*,
                                const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                                gpointer data) {
    auto* self = static_cast<StandinTrayHost*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const char* service = nullptr;
        // "&s" borrows the string from params, so it must be copied, as the push_back does, before
        // the invocation is answered.
        g_variant_get(params, "(&s)", &service);
        auto layout = std::make_shared<FirstLayout>();
        // Recorded before the refusal check, so tests can see refused attempts too. A refused
        // item's first_layout never becomes done, because no GetLayout is sent for it.
        self->items_.push_back({sender, service, layout});
        if (self->options_.refuse_items) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                       "the stand-in refuses items");
            return;
        }
        // The menu is asked for before the registration is even answered.
        g_dbus_connection_call(
            self->bus_, sender, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr, G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // The heap-allocated shared_ptr carries one share through the C callback's void
                // pointer, and the unique_ptr frees it on return. The callback uses only that
                // share, so the result has a place to go even if the host's item list is gone.
                std::unique_ptr<std::shared_ptr<FirstLayout>> layout(
                    static_cast<std::shared_ptr<FirstLayout>*>(data));
                GError* error = nullptr;
                (*layout)->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error) {
                    (*layout)->error = error->message;
                    g_error_free(error);
                }
                (*layout)->done = true;
            },
            new std::shared_ptr<FirstLayout>(layout));
    }
    // RegisterStatusNotifierHost lands here as well and is simply acknowledged. An invocation may
    // be answered only once, which is why the refusal above returns early.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StandinTrayHost::on_property(GDBusConnection*, const char*, const char*, const char*,
                                       const char* name, GError**, gpointer data) {
    auto* self = static_cast<StandinTrayHost*>(data);
    std::string_view p = name;
    if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->options_.host_registered);
    if (p == "ProtocolVersion") return g_variant_new_int32(0);
    // RegisteredStatusNotifierItems is the one declared property left, since GDBus rejects names
    // that are not in the XML. The explicit "as" type lets an empty list build a valid empty
    // array.
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const auto& item : self->items_) g_variant_builder_add(&names, "s", item.service.c_str());
    return g_variant_builder_end(&names);
}

void StandinTrayHost::set_host_registered(bool registered) {
    // Changed before the signal goes out, so an item that reads the property on hearing it gets
    // the new value.
    options_.host_registered = registered;
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr, nullptr);
}

GVariant* StandinTrayHost::call(const std::string& dest, const std::string& path, const std::string& iface,
                                const std::string& method, GVariant* params, std::string* error,
                                std::chrono::milliseconds limit) {
    struct Pending {
        bool done = false;
        GVariant* reply = nullptr;
        std::string error;
    } pending;
    // Asynchronous because the callee may answer on this thread's default context, which a
    // blocking call would keep from running.
    g_dbus_connection_call(
        bus_, dest.c_str(), path.c_str(), iface.c_str(), method.c_str(), params, nullptr,
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            GError* e = nullptr;
            p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
            if (e) {
                p->error = e->message;
                g_error_free(e);
            }
            p->done = true;
        },
        &pending);
    // The extra second lets the D-Bus timeout fire first. With a limit of 2000 ms the call fails
    // at about 2000 and the pump would give up at 3000, so the callback normally writes to the
    // stack-held pending while it still exists.
    pump_main_context_until([&] { return pending.done; }, limit + std::chrono::seconds(1));
    if (error) *error = pending.error;
    return pending.reply;
}

GVariant* StandinTrayHost::property(const std::string& dest, const std::string& path,
                                    const std::string& iface, const std::string& name) {
    GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", iface.c_str(), name.c_str()));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // Get wraps its answer in a variant. Unpacking gives the inner value a reference of its own,
    // so the reply can be released and the caller unrefs only the value.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

}  // namespace kivo::test
