#include "updater/update_service.h"

#include <system_error>
#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "updater/install.h"

namespace kivo {

UpdaterEnv process_updater_env() {
    UpdaterEnv env;
    env.config = built_updater_config();
    if (auto exe = running_executable()) {
        env.executable = std::move(*exe);
    } else {
        env.executable_error = exe.error();
    }
    env.arguments = running_arguments();
    env.restart = restart_program;
    env.sleep = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    return env;
}

void UpdaterService::check_update_on_startup(Shell& app) const {
    // A download that an earlier run did not live to finish is of no use to anyone.
    if (!env_.executable.empty()) (void)remove_stale_packages(env_.executable);
    if (env_.sleep) env_.sleep(env_.startup_delay);
    auto updater = get_updater(env_.config);
    if (!updater) {
        log_err(format_text("[Kivo] Failed to get updater: {}", updater.error()));
        return;
    }
    auto update = updater->check();
    if (!update) {
        log_err(format_text("[Kivo] Update check failed: {}", update.error()));
    } else if (!*update) {
        log_out("[Kivo] App is up to date");
    } else {
        const std::string& version = (*update)->version;
        log_out(format_text("[Kivo] Update available: v{}", version));
        (void)app.emit("update-available", Json(version));
    }
}

std::future<void> UpdaterService::spawn_update_check(Shell& app) const {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    try {
        std::thread([this, &app, done] {
            check_update_on_startup(app);
            done->set_value();
        }).detach();
    } catch (const std::system_error& e) {
        log_err(std::string("[Kivo] Update check not started: ") + e.what());
        done->set_value();
    }
    return future;
}

Result<Json> UpdaterService::install_update(Shell&) {
    // One download and one installation at a time: a second call waits, then checks anew.
    std::lock_guard lock(install_mutex_);
    return install_locked();
}

Result<Json> UpdaterService::install_locked() {
    auto updater = get_updater(env_.config);
    if (!updater) return err(updater.error());
    auto update = updater->check();
    if (!update) return err(update.error());
    if (!*update) return err("No update available");
    if (env_.executable.empty()) {
        return err(format_text("Cannot install the update: the program's own path is unknown ({})",
                               env_.executable_error));
    }
    // Before the download, so that a packaged install is told at once and nothing is fetched.
    if (auto installable = check_installable(env_.executable); !installable) return err(installable.error());
    // The package goes to a file beside the executable, not into memory, and is checked there.
    auto package = PackageFile::create(env_.executable);
    if (!package) return err(package.error());
    if (auto downloaded = updater->download(**update, package->fd()); !downloaded)
        return err(downloaded.error());
    if (auto verified = updater->verify_file(package->fd(), **update); !verified)
        return err(verified.error());
    if (auto installed = package->install_over(env_.executable); !installed) return err(installed.error());
    if (env_.restart) {
        if (auto restarted = env_.restart(env_.executable, env_.arguments); !restarted)
            return err(restarted.error());
    }
    return Json(nullptr);
}

}  // namespace kivo
