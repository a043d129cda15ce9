#pragma once
// The one runner of the desktop commands' PowerShell scripts, the quoting of caller text inside
// single-quoted PowerShell strings, and the helpers the commands share for starting programs.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kivo::automation {

// Runs `powershell -NoProfile -NonInteractive -Command <script>` (found on PATH), stdin empty,
// and waits for it without a time limit. Success: stdout, decoded (invalid UTF-8 replaced) and
// trimmed. Errors: "PowerShell error: {}" when it cannot be started, "PowerShell failed: {}"
// with the trimmed stderr when it exits with anything but 0.
Result<std::string> run_powershell(std::string_view script);

// Doubles every character PowerShell reads as a single quote (U+0027, U+2018, U+2019, U+201A,
// U+201B), so the text stands for itself between two apostrophes.
std::string escape_ps_quotes(std::string_view text);

// The runner's output cut into lines: at every "\n" (a "\r" before it goes too); the empty
// output is no line at all.
std::vector<std::string> split_output_lines(std::string_view output);

// A NUL byte would end the program's argument early and leave a quote open, so a text holding
// one is never handed to a program; the start-failure templates name this as the reason.
inline constexpr std::string_view kNulRefusal = "text contains a NUL byte";
bool has_nul(std::string_view text);

}  // namespace kivo::automation
