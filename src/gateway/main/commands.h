#pragma once
// The gateway's commands: each builds one program line for `sh -c` or one AppleScript for
// `osascript -e`, with caller text quoted for that language, and answers the runner's outcome.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/endpoints.h"
#include "common/result.h"

namespace kivo::gateway {

using Json = nlohmann::ordered_json;

// Runs a program with its arguments to the end: its trimmed standard output on exit code 0,
// else its trimmed standard error (or the start failure's text).
using ProgramRunner =
    std::function<Result<std::string>(const std::string& program, const std::vector<std::string>& args)>;

// The runner of the gateway: the program found on PATH, stdin closed, no time limit.
Result<std::string> run_program(const std::string& program, const std::vector<std::string>& args);

inline constexpr std::string_view kDefaultNotifyTitle = "Kivo";

// Inside a double-quoted AppleScript string: \ becomes \\ and " becomes \".
std::string applescript_quote(std::string_view text);
// Inside a single-quoted sh word: ' becomes '\''.
std::string shell_quote(std::string_view text);
// Characters of a location that would change the weather request are percent-encoded.
std::string weather_path_escape(std::string_view location);

std::string weather_line(std::string_view location);
std::string clipboard_line(std::string_view text);
std::string screenshot_line();
std::string notify_script(std::string_view title, std::string_view body);
std::string send_script(std::string_view to, std::string_view message);
std::string chat_script(std::string_view from, unsigned long long limit);
std::string database_script(unsigned long long limit);
std::string calendar_script();
std::string spotify_script();

// The operating system this gateway was built for, as get_system_info names it.
std::string_view built_for_os();

Result<Json> execute_command(std::string_view name, const Json& args, const ProgramRunner& run);

}  // namespace kivo::gateway
