#pragma once
// The tray item: a StatusNotifierItem on the session bus with its menu exported through
// dbusmenu. Without a session bus or a tray host it is silently absent; it registers with a
// watcher whenever one appears, once its menu answers on the bus (a host asks for the menu as
// soon as the item registers). Lives on the UI thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kivo {

inline constexpr std::string_view kTrayTooltip = "Kivo — Your AI (running)";
inline constexpr std::string_view kTrayItemPath = "/StatusNotifierItem";
inline constexpr std::string_view kTrayMenuPath = "/MenuBar";
inline constexpr std::string_view kTrayWatcherName = "org.kde.StatusNotifierWatcher";

struct TrayMenuEntry {
    std::string id;  // empty for a separator
    std::string label;
    bool enabled = true;
};

// The menu, top to bottom.
const std::vector<TrayMenuEntry>& tray_menu();

// How far the item is with the watcher.
enum class TrayState {
    absent,       // no watcher on the bus
    registering,  // a watcher is there; the menu, the registration or the host's presence is awaited
    refused,      // the watcher refused the item
    registered,   // accepted, and whether a host is behind the watcher is known
};

class Tray {
  public:
    struct Handlers {
        std::function<void(std::string_view id)> on_menu;  // a chosen menu item
        std::function<void()> on_activate;                 // a primary click on the item
        // can_restore() changed.
        std::function<void(bool can_restore)> on_restorable_changed;
    };

    // Exports the item and its menu and starts watching for a tray host. Fails only when the
    // menu cannot be built.
    static Result<std::unique_ptr<Tray>> create(Handlers handlers);
    ~Tray();

    TrayState state() const;
    // Whether the watcher has accepted the item.
    bool registered() const { return state() == TrayState::registered; }
    // Whether the item is registered with a watcher that has a host behind it: only then can the
    // tray bring a hidden window back.
    bool can_restore() const;

    struct Impl;

  private:
    explicit Tray(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivo
