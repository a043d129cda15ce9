/*
 * Creates private folders, reads files whole or in part and writes to descriptors through POSIX
 * calls, turning failures into Result errors. The regular-file readers share one path:
 * open_regular_for_reading fills a Descriptor owned by the caller and judges the type, read_into
 * appends the bytes, and the text kept is then checked as UTF-8. The plain readers,
 * read_file_bytes and read_file_utf8 on top of it, open whatever the path names without judging
 * its type.
 */
#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/text.h"

namespace kivo {

std::string os_error_text(int errnum) {
    char buf[256];
    // GNU strerror_r answers a pointer that may or may not be buf.
    const char* text = ::strerror_r(errnum, buf, sizeof buf);
    // The text is copied into the returned string before buf goes out of scope.
    return text;
}

Result<void> create_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path partial;
    // Grows the path one component at a time, so a/b/c tries a, then a/b, then a/b/c; EEXIST lets
    // folders already there pass, the root included.
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return err(os_error_text(errno));
    }
    struct stat st;
    // mkdir reports EEXIST for a plain file too, so the final path is checked here; stat follows
    // links, so a link to a folder passes.
    if (::stat(dir.c_str(), &st) != 0) return err(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return err(os_error_text(ENOTDIR));
    return {};
}

Result<void> ensure_private_dir(const std::filesystem::path& dir) {
    if (auto made = create_private_dirs(dir); !made) return made;
    // The mode is read and changed through this one descriptor, so both act on the same folder
    // even if the path is replaced meanwhile.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // create_private_dirs has just found a folder here by following links, so ELOOP or ENOTDIR
    // points to a symbolic link as the last component, which counts as success.
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? Result<void>{} : err(os_error_text(errno));
    struct stat st;
    Result<void> result;
    // Mode 0750 masked with 077 leaves 050, so fchmod runs; 0700 leaves 0 and needs no change. A
    // folder of another user keeps its mode and still succeeds.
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
        // A signal that interrupts the read before any byte arrives is retried, not reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so the value is kept first.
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

namespace {
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
}  // namespace

Result<std::string> read_file_utf8(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return err(std::string(kNotUtf8));
    return bytes;
}

Descriptor::~Descriptor() {
    // After release() the field holds -1, and there is nothing left to close.
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Opens for reading without waiting for a FIFO's writer, and refuses what is not a regular file;
// the descriptor's own type is judged, so nothing can be swapped in between.
Result<std::uintmax_t> open_regular_for_reading(const std::filesystem::path& path,
                                                std::optional<Descriptor>& file) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    // Owned from here on, so the error returns below leave the closing to the caller's optional.
    file.emplace(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return err(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return err(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return err("not a regular file");
    return static_cast<std::uintmax_t>(st.st_size);
}

// Appends up to `limit` bytes from the descriptor (all when nullopt); answers whether the end of the
// file was reached.
Result<bool> read_into(int fd, std::string& out, std::optional<std::size_t> limit) {
    char buf[65536];
    for (;;) {
        std::size_t want = sizeof buf;
        if (limit) {
            // The limit counts what out already holds; reaching it answers false without checking
            // whether the file ends there.
            if (out.size() >= *limit) return false;
            want = std::min(want, *limit - out.size());
        }
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(os_error_text(errno));
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<std::string> read_regular_text_file(const std::filesystem::path& path) {
    std::optional<Descriptor> file;
    auto size = open_regular_for_reading(path, file);
    if (!size) return err(size.error());
    std::string text;
    if (auto read = read_into(file->get(), text, std::nullopt); !read) return err(read.error());
    if (!is_valid_utf8(text)) return err(std::string(kNotUtf8));
    return text;
}

Result<TextFileHead> read_regular_text_head(const std::filesystem::path& path, std::size_t limit) {
    std::optional<Descriptor> file;
    auto size = open_regular_for_reading(path, file);
    if (!size) return err(size.error());
    TextFileHead head;
    auto at_end = read_into(file->get(), head.text, limit + 1);
    if (!at_end) return err(at_end.error());
    // Only provisional when the file goes on: with limit 4 and a 6-byte file this is 5, and the
    // branch below replaces it with the reported 6, or adds the 1 byte left when the reported size
    // is 0.
    head.total = head.text.size();
    if (head.text.size() > limit) {
        head.text.resize(cut_at_char_boundary(head.text, limit).size());
        // Some files (those of /proc) report no size: count the rest as it is read.
        if (*size >= head.total) {
            head.total = *size;
        } else {
            std::string rest;
            for (bool done = false; !done;) {
                // read_into measures its limit against the whole string, so a piece left in place
                // would stop the next call before it read anything, and the loop would not end.
                rest.clear();
                auto more = read_into(file->get(), rest, 65536);
                if (!more) return err(more.error());
                head.total += rest.size();
                done = *more || rest.empty();
            }
        }
    }
    // Checked after the cut, so a character split by the limit is no error, and bytes beyond the
    // kept part are not judged.
    if (!is_valid_utf8(head.text)) return err(std::string(kNotUtf8));
    return head;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        // After a short write, say 4 of 10 bytes, the next round offers the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace kivo
