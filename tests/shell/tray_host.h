#pragma once
// A stand-in tray host for tests: a StatusNotifierWatcher on its own connection to the session
// bus that records the items registering with it and asks each for its menu at once, as a real
// host does; it can refuse items or report no host behind it. Its D-Bus calls pump the default
// main context while they wait (the shell under test answers on that same context).

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/wait.h"

namespace kivo::test {

// The answer to the GetLayout the host sends the moment an item registers.
struct FirstLayout {
    bool done = false;
    GVariant* reply = nullptr;  // null when the call failed
    std::string error;
    ~FirstLayout() {
        if (reply) g_variant_unref(reply);
    }
};

struct RegisteredItem {
    std::string sender;   // unique name of the registering connection
    std::string service;  // what it registered (its bus name)
    std::shared_ptr<FirstLayout> first_layout;
};

struct TrayHostOptions {
    bool refuse_items = false;    // answer RegisterStatusNotifierItem with an error
    bool host_registered = true;  // IsStatusNotifierHostRegistered
};

class StandinTrayHost {
  public:
    explicit StandinTrayHost(TrayHostOptions options = {});
    ~StandinTrayHost();
    StandinTrayHost(const StandinTrayHost&) = delete;
    StandinTrayHost& operator=(const StandinTrayHost&) = delete;

    bool owns_name() const { return owned_; }
    // Items registered, and refused ones when refusing.
    const std::vector<RegisteredItem>& items() const { return items_; }
    // A host comes or goes behind the watcher: the property changes and the signal is sent.
    void set_host_registered(bool registered);
    void set_refuse_items(bool refuse) { options_.refuse_items = refuse; }

    // Calls a method and pumps the default context until the answer; null and `error` set on
    // failure. The caller unrefs the answer.
    GVariant* call(const std::string& dest, const std::string& path, const std::string& iface,
                   const std::string& method, GVariant* params, std::string* error = nullptr,
                   std::chrono::milliseconds limit = test::kEventWait);
    // A property of an item.
    GVariant* property(const std::string& dest, const std::string& path, const std::string& iface,
                       const std::string& name);

  private:
    static void on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                          GVariant* params, GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                 GError**, gpointer data);

    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_id_ = 0;
    bool owned_ = false;
    TrayHostOptions options_;
    std::vector<RegisteredItem> items_;
};

}  // namespace kivo::test
