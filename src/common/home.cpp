/*
 * Finds the user's home folder from the environment or the password database, and builds the data
 * folder and expanded paths on top of it. A missing home travels up as nullopt, so callers must
 * check before using the path.
 */
#include "common/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kivo {

std::optional<std::filesystem::path> home_dir_from(std::optional<std::string_view> home_env) {
    if (home_env && !home_env->empty()) return std::filesystem::path(*home_env);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 for no fixed limit, hence the fallback size.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles, for example 1024 to 2048, until
    // it does.
    while (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE)
        buf.resize(buf.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> home_dir() {
    const char* env = std::getenv("HOME");
    return home_dir_from(env ? std::optional<std::string_view>(env) : std::nullopt);
}

std::filesystem::path data_dir_in(const std::filesystem::path& home) {
    return home / ".kivo";
}

std::optional<std::filesystem::path> data_dir() {
    auto home = home_dir();
    if (!home) return std::nullopt;
    return data_dir_in(*home);
}

std::optional<std::filesystem::path> expand_home(std::string_view text,
                                                 const std::optional<std::filesystem::path>& home) {
    // Only the exact start "~/" counts: "~" alone and "~name/x" stay as they are.
    if (text.substr(0, 2) != "~/") return std::filesystem::path(text);
    if (!home) return std::nullopt;
    return *home / std::filesystem::path(text.substr(2));
}

}  // namespace kivo
