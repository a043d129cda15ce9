#pragma once
// The user's home folder, the data folder ~/.kivo and the one "~/" expansion of path arguments.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kivo {

// HOME when set and not empty, else the password database's entry for this user.
std::optional<std::filesystem::path> home_dir();

// The same rule with the value of HOME given (nullopt: unset).
std::optional<std::filesystem::path> home_dir_from(std::optional<std::string_view> home_env);

// ~/.kivo, resolved anew on every call.
std::optional<std::filesystem::path> data_dir();
std::filesystem::path data_dir_in(const std::filesystem::path& home);

// A text beginning "~/" is the home folder joined with the rest as a path (so "~//etc/x" is
// "/etc/x"); every other text is used unchanged. Answers nullopt only when the text needs a home
// folder and there is none.
std::optional<std::filesystem::path> expand_home(std::string_view text,
                                                 const std::optional<std::filesystem::path>& home);

}  // namespace kivo
