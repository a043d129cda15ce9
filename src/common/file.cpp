#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"

namespace kivo {

std::string os_error_text(int errnum) {
    char buf[256];
    // GNU strerror_r answers a pointer that may or may not be buf.
    const char* text = ::strerror_r(errnum, buf, sizeof buf);
    return text;
}

Result<void> create_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return err(os_error_text(errno));
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return err(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return err(os_error_text(ENOTDIR));
    return {};
}

Result<void> ensure_private_dir(const std::filesystem::path& dir) {
    if (auto made = create_private_dirs(dir); !made) return made;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? Result<void>{} : err(os_error_text(errno));
    struct stat st;
    Result<void> result;
    if (::fstat(fd, &st) != 0) {
        result = err(os_error_text(errno));
    } else if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        result = err(os_error_text(errno));
    }
    ::close(fd);
    return result;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return err(os_error_text(e));
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

Result<std::string> read_file_utf8(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return err("stream did not contain valid UTF-8");
    return bytes;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace kivo
