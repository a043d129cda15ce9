// The updater's build options; the only unit that sees them, so changing one rebuilds only this.

#include "updater/updater.h"

namespace kivo {

std::string_view updater_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
#error "no update target name for this architecture"
#endif
}

UpdaterConfig built_updater_config() {
    UpdaterConfig config;
    config.endpoint = KIVO_UPDATE_ENDPOINT;
    config.pubkey = KIVO_UPDATE_PUBKEY;
    config.running_version = KIVO_VERSION;
    config.target = std::string(updater_target());
    return config;
}

}  // namespace kivo
