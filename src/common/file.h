#pragma once
// Whole-file reading and the operating system's error texts.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace kivo {

// The operating system's description of an errno value.
std::string os_error_text(int errnum);

// Creates the folder and every missing parent, each with mode 0700 (data of this user only);
// succeeds when the folder exists afterwards. Errors are the system's text.
Result<void> create_private_dirs(const std::filesystem::path& dir);

// create_private_dirs, and the folder itself (not its parents) made 0700 when it is ours and
// others could read it: a folder an earlier build left open is closed again. A symbolic link in
// its place is left as it is.
Result<void> ensure_private_dir(const std::filesystem::path& dir);

// Writes all bytes to the descriptor, continuing after a short write; errors are the system's text.
Result<void> write_all(int fd, std::string_view bytes);

// Reads a whole file as bytes; errors are the system's text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Reads a whole file as strict UTF-8: invalid text fails with "stream did not contain valid UTF-8".
Result<std::string> read_file_utf8(const std::filesystem::path& path);

// An owned descriptor, closed on every path.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// A whole regular file as strict UTF-8. A folder fails with the system's text; anything else that
// is not a regular file (a FIFO, a device) is refused as "not a regular file": it is opened without
// waiting for a writer and judged by what was opened, before any read, so it can neither block nor
// flood the reader.
Result<std::string> read_regular_text_file(const std::filesystem::path& path);

struct TextFileHead {
    std::string text;          // the whole file, or its longest start of at most `limit` bytes that
                               // ends at a character boundary
    std::uintmax_t total = 0;  // the file's size in bytes
};

// The same for the start of a file only: reads no more than `limit` bytes and one more (to see
// whether the file goes on), strict UTF-8 in the part kept.
Result<TextFileHead> read_regular_text_head(const std::filesystem::path& path, std::size_t limit);

}  // namespace kivo
