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

constexpr const char* kTokenName = "gateway.token";

// Ours, and nobody else can add, replace or change what is in it.
bool trusted(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder opened for the token's file operations, when it is a folder we can trust; every
// later step works relative to this descriptor, so a folder swapped in meanwhile is never used.
int open_private_folder(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !trusted(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool is_private_folder(const fs::path& path) {
    int fd = open_private_folder(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The token file's text, when it is a regular file we can trust. Opened without blocking and
// without following a link, and checked on the open descriptor.
std::optional<std::string> read_token_file(int dir_fd) {
    int fd = ::openat(dir_fd, kTokenName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !trusted(st)) {
        ::close(fd);
        return std::nullopt;
    }
    // A token file of ours that others may read is tightened; the token itself stays.
    if ((st.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (n < 0 || !is_valid_utf8(text)) return std::nullopt;
    return text;
}

// Written to a fresh sibling and renamed over the old name, so whatever was planted at
// gateway.token (a link, a FIFO, someone else's file) is replaced, never followed or opened.
bool write_token_file(int dir_fd, const std::string& token) {
    std::string name = std::string(kTokenName) + ".tmp-" + random_hex(6);
    int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::renameat(dir_fd, name.c_str(), dir_fd, kTokenName) != 0) {
        ::unlinkat(dir_fd, name.c_str(), 0);
        return false;
    }
    return true;
}

// A fresh folder of our own under /tmp, or none.
DataFolder fresh_private_folder(const fs::path& tmp) {
    std::string name = (tmp / "kivo-gateway-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return {std::nullopt, false};
    return {fs::path(name), true};
}

}  // namespace

DataFolder gateway_data_folder(std::optional<std::string_view> home_env, const fs::path& tmp) {
    if (home_env && !home_env->empty() && is_valid_utf8(*home_env)) {
        fs::path folder = fs::path(*home_env) / ".kivo";
        (void)create_private_dirs(folder);
        if (is_private_folder(folder)) return {folder, false};
        return fresh_private_folder(tmp);
    }
    fs::path shared = tmp / ".kivo";
    ::mkdir(shared.c_str(), 0700);
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && is_private_folder(shared))
        return {shared, false};
    return fresh_private_folder(tmp);
}

std::string new_token() {
    return random_hex(16);
}

Token load_or_create_token(const fs::path& folder) {
    int dir_fd = open_private_folder(folder);
    if (dir_fd < 0) return {new_token(), false};
    if (auto text = read_token_file(dir_fd)) {
        std::string_view trimmed = trim_unicode(*text);
        if (trimmed.size() > 15) {
            ::close(dir_fd);
            return {std::string(trimmed), true};
        }
    }
    Token token{new_token(), false};
    token.kept = write_token_file(dir_fd, token.text);
    ::close(dir_fd);
    return token;
}

std::string token_banner_line(std::string_view token, bool kept) {
    std::string_view head = first_chars(token, 4);
    std::size_t count = char_count(token);
    std::string_view tail = token;
    if (count > 4) {
        std::string_view skipped = first_chars(token, count - 4);
        tail = token.substr(skipped.size());
    }
    std::string line = format_text("  Auth token: {}...{}", head, tail);
    if (!kept) line += " (kept in memory only: no private folder for gateway.token)";
    return line;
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
    log_err(format_text("  All ports in use ({}-{}). Exiting.", kPorts[0], kPorts[std::size(kPorts) - 1]));
    return std::nullopt;
}

bool token_matches(std::string_view presented, std::string_view token) {
    return secret_equals(presented, token);
}

}  // namespace kivo::gateway
