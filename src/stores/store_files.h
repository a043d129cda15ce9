#pragma once
// File helpers shared by the stores: private folders and files, appends of whole records,
// whole-file replacement and the line rule the training files are read by.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "common/result.h"
#include "stores/store_env.h"

namespace kivo {

// An owned file descriptor, closed on destruction.
class FileHandle {
  public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int get() const { return fd_; }

  private:
    int fd_;
};

// Opens a file for appending (read access too, to look at its last byte), creating it with mode
// 0600; errors are the system's text.
Result<FileHandle> open_for_append(const std::filesystem::path& path);

// The bytes that append one JSON-lines record: the record and a line feed, with a line feed in
// front when the file's last byte is not one, so a damaged last line never swallows the record.
Result<std::string> jsonl_append_bytes(int fd, std::string_view record);

// The compact text of a JSON value with invalid UTF-8 replaced, keys in their stored order.
std::string compact_json_text(const Json& value);

// Replaces a file's content through a 0600 temporary sibling and a rename; errors are the system's text.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

// Lines of a text: a line feed ends a line (a carriage return before it belongs to the break),
// and text after the last line feed is one more line only when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text);

// The number of lines of a UTF-8 text file; 0 when it is missing or cannot be read as UTF-8.
std::size_t count_file_lines(const std::filesystem::path& path);

}  // namespace kivo
