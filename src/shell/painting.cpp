/*
 * Decides from two environment variables and the entries of /dev/dri whether to ask for CPU
 * painting, and records a yes in the environment. want_cpu_painting works on its arguments alone;
 * choose_painter gathers them and acts.
 */
#include "shell/painting.h"

#include <cstdlib>
#include <system_error>

#include "common/process.h"

namespace kivo {

namespace {

std::optional<std::string_view> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

bool has_render_node(const std::filesystem::path& dri_dir) {
    std::error_code ec;
    // With the error_code forms a missing or unreadable folder ends the loop instead of throwing,
    // and counts as having no render node.
    for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

bool want_cpu_painting(std::optional<std::string_view> cpu_painting,
                       std::optional<std::string_view> libgl_always_software, bool render_node) {
    if (cpu_painting) return false;
    if (libgl_always_software && !libgl_always_software->empty() && *libgl_always_software != "0")
        return true;
    return !render_node;
}

void choose_painter() {
    if (want_cpu_painting(env(kCpuPaintingVariable), env("LIBGL_ALWAYS_SOFTWARE"),
                          has_render_node("/dev/dri")))
        set_env_for_this_process(kCpuPaintingVariable, "1");
}

}  // namespace kivo
