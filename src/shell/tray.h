#pragma once
// The tray item: a StatusNotifierItem on the session bus with its menu exported through
// dbusmenu. Without a session bus or a tray host it is silently absent; it registers with a
// host whenever one appears. Lives on the UI thread.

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

class Tray {
  public:
    struct Handlers {
        std::function<void(std::string_view id)> on_menu;  // a chosen menu item
        std::function<void()> on_activate;                 // a primary click on the item
    };

    // Exports the item and its menu and starts watching for a tray host. Fails only when the
    // menu cannot be built.
    static Result<std::unique_ptr<Tray>> create(Handlers handlers);
    ~Tray();

    // Whether a tray host (StatusNotifierWatcher) is on the bus now.
    bool host_present() const;
    // Whether the host has accepted the item.
    bool registered() const;

    struct Impl;

  private:
    explicit Tray(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivo
