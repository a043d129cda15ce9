/*
 * Implements descriptor ownership, record appends, whole-file replacement and line splitting on
 * POSIX calls. An append takes two steps: open_for_append gives the descriptor, then
 * jsonl_append_bytes looks at the file's end and prepares the bytes, which the caller writes.
 */
#include "stores/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/file.h"

namespace kivo {

// Leaving -1 in the source keeps two handles from closing one descriptor.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

Result<FileHandle> open_for_append(const std::filesystem::path& path) {
    // Read access is needed for the pread in jsonl_append_bytes.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return err(os_error_text(errno));
    return FileHandle(fd);
}

Result<std::string> jsonl_append_bytes(int fd, std::string_view record) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return err(os_error_text(errno));
    std::string bytes;
    // Room for the record and at most two line feeds.
    bytes.reserve(record.size() + 2);
    if (st.st_size > 0) {
        char last = '\n';
        ssize_t n = ::pread(fd, &last, 1, st.st_size - 1);
        if (n < 0) return err(os_error_text(errno));
        // A file ending in {"a":1 gets a line feed first; an empty file or one ending in a line
        // feed does not.
        if (n == 1 && last != '\n') bytes += '\n';
    }
    bytes.append(record);
    bytes += '\n';
    return bytes;
}

std::string compact_json_text(const Json& value) {
    return write_json(value);
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    FileHandle file(fd);
    auto written = write_all(fd, content);
    // Flushing before the rename keeps the target's name from pointing at content not yet on disk.
    if (written && ::fsync(fd) != 0) written = err(os_error_text(errno));
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = err(os_error_text(errno));
    if (!written) ::unlink(temp.c_str());
    return written;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        auto line = text.substr(0, end);
        // "a\r\nb" gives "a" and "b"; a carriage return at the very end, without a line feed,
        // stays. The views point into the caller's text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::size_t count_file_lines(const std::filesystem::path& path) {
    auto text = read_file_utf8(path);
    return text ? split_lines(*text).size() : 0;
}

}  // namespace kivo
