#include "gateway/main/startup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/file.h"
#include "common/log.h"
#include "common/random.h"
#include "common/text.h"

namespace kivo::gateway {
namespace fs = std::filesystem;

namespace {

// A folder of ours that nobody else can write into: safe to keep the token in.
bool is_private_folder(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> read_token_file(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // A token file of ours that others may read is tightened; the token itself stays.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0 || !is_valid_utf8(text)) return std::nullopt;
    return text;
}

// Written to a fresh sibling and renamed over the old name, so a symbolic link planted at
// gateway.token is replaced, never followed.
void write_token_file(const fs::path& file, const std::string& token) {
    fs::path tmp = file;
    tmp += ".tmp-XXXXXX";
    std::string name = tmp.string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(name.c_str(), file.c_str()) != 0) ::unlink(name.c_str());
}

}  // namespace

DataFolder gateway_data_folder(std::optional<std::string_view> home_env, const fs::path& tmp) {
    if (home_env && !home_env->empty() && is_valid_utf8(*home_env)) {
        fs::path folder = fs::path(*home_env) / ".kivo";
        (void)create_private_dirs(folder);
        return {folder, false};
    }
    fs::path shared = tmp / ".kivo";
    ::mkdir(shared.c_str(), 0700);
    if (is_private_folder(shared)) return {shared, false};
    std::string name = (tmp / "kivo-gateway-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return {shared, false};
    return {fs::path(name), true};
}

std::string new_token() {
    return random_hex(16);
}

std::string load_or_create_token(const fs::path& folder) {
    fs::path file = folder / "gateway.token";
    if (auto text = read_token_file(file)) {
        std::string_view trimmed = trim_unicode(*text);
        if (trimmed.size() > 15) return std::string(trimmed);
    }
    std::string token = new_token();
    write_token_file(file, token);
    return token;
}

std::string token_banner_line(std::string_view token) {
    std::string_view head = first_chars(token, 4);
    std::size_t count = char_count(token);
    std::string_view tail = token;
    if (count > 4) {
        std::string_view skipped = first_chars(token, count - 4);
        tail = token.substr(skipped.size());
    }
    return format_text("  Auth token: {}...{}", head, tail);
}

std::optional<BoundPort> bind_first_free(const std::vector<std::uint16_t>& ports) {
    for (std::uint16_t port : ports) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            log_err(format_text("  Failed to bind {}: {}", port, os_error_text(errno)));
            continue;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd, SOMAXCONN) == 0) {
            return BoundPort{fd, port};
        }
        int e = errno;
        ::close(fd);
        if (e == EADDRINUSE) {
            log_out(format_text("  Port {} in use, trying next...", port));
        } else {
            log_err(format_text("  Failed to bind {}: {}", port, os_error_text(e)));
        }
    }
    log_err("  All ports in use (18790-18793). Exiting.");
    return std::nullopt;
}

bool token_matches(std::string_view presented, std::string_view token) {
    return secret_equals(presented, token);
}

}  // namespace kivo::gateway
