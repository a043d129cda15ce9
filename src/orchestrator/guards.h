#pragma once
// The two checks between the model and the machine: which shell commands a model tool may run
// and where a model tool may write. Each answers acceptance or one rejection text, which goes
// back to the model unchanged.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace kivo {

Result<void> check_command_safety(std::string_view command);

// Uses the current home folder and working folder.
Result<void> check_write_path(std::string_view path);
// The same with both given; without a working folder a relative path is taken from home.
Result<void> check_write_path_in(std::string_view path, const std::optional<std::filesystem::path>& home,
                                 const std::optional<std::filesystem::path>& cwd);

// The place a file opened for writing really is (read from its descriptor, links resolved), by
// the same rules; `given` is the path as written, for the refusal. Uses the current home folder.
Result<void> check_opened_place(std::string_view given, const std::filesystem::path& place);
Result<void> check_opened_place_in(std::string_view given, const std::filesystem::path& place,
                                   const std::optional<std::filesystem::path>& home);

}  // namespace kivo
