#pragma once
// Whole-file reading and the operating system's error texts.

#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace kivo
