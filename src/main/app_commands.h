#pragma once
// The application's own commands: system information, the gateway's token, the web view's
// developer tools, and the two commands that only say what this platform does not offer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/binding.h"
#include "commands/shell_interface.h"
#include "common/endpoints.h"
#include "common/json.h"
#include "common/result.h"
#include "main/startup.h"

namespace kivo {

// From the front end's package file, set by the build.
inline constexpr std::string_view kKivoVersion = KIVO_VERSION;
inline constexpr std::string_view kModelServerReleasePage =
    "https://github.com/ollama/ollama/releases/tag/v0.20.3";

struct SystemInfoOptions {
    std::vector<std::uint16_t> ports{std::begin(kModelServerPorts), std::end(kModelServerPorts)};
    // For each child process (sysctl, curl); a child still running then is killed with its group.
    std::chrono::milliseconds child_limit = kProbeTimeLimit;
    // Where the installed memory is read (MemTotal).
    std::filesystem::path meminfo = "/proc/meminfo";
};

// {platform, arch, kivoVersion, ramGB, ollamaPorts, chipId, chipGen, metalStrict}; never fails.
Json get_system_info(const SystemInfoOptions& options = {});

// An unsigned 64-bit decimal number: digits with at most one leading "+", nothing else.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text);
// The first piece of the brand text (split at white space) that is "M" and a digit and more.
std::string chip_generation(std::string_view brand);

// The trimmed text of ~/.kivo/gateway.token.
Result<Json> read_gateway_token(const std::optional<std::filesystem::path>& home);

// Opens the web view's developer tools, or closes them when they are open; answers null.
Result<Json> toggle_devtools(WebWindow& window);

Result<Json> restart_gateway();
Result<Json> downgrade_ollama();

void bind_app_commands(CommandBindings& bindings);

}  // namespace kivo
