#pragma once
// A stand-in tray host for tests: a StatusNotifierWatcher on its own connection to the session
// bus that records the items registering with it, and async D-Bus calls that pump the default
// main context while they wait (the shell under test answers on that same context).

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <vector>

namespace kivo::test {

struct RegisteredItem {
    std::string sender;   // unique name of the registering connection
    std::string service;  // what it registered (its bus name)
};

class StandinTrayHost {
  public:
    StandinTrayHost();
    ~StandinTrayHost();
    StandinTrayHost(const StandinTrayHost&) = delete;
    StandinTrayHost& operator=(const StandinTrayHost&) = delete;

    bool owns_name() const { return owned_; }
    const std::vector<RegisteredItem>& items() const { return items_; }

    // Calls a method and pumps the default context until the answer; null and `error` set on
    // failure. The caller unrefs the answer.
    GVariant* call(const std::string& dest, const std::string& path, const std::string& iface,
                   const std::string& method, GVariant* params, std::string* error = nullptr,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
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
    std::vector<RegisteredItem> items_;
};

}  // namespace kivo::test
