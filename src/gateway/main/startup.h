#pragma once
// What the gateway does before it serves connections: its data folder (found through HOME
// alone), the access token in gateway.token, and the first free loopback port.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/endpoints.h"

namespace kivo::gateway {

inline constexpr const auto& kPorts = kGatewayPorts;

struct DataFolder {
    // Where gateway.token is kept; nullopt when no private folder could be had, and the token is
    // then kept in memory only.
    std::optional<std::filesystem::path> path;
    // Set when the folder is a private one made under /tmp instead of HOME's; its path is then
    // shown at start-up because no other program would find the token there.
    bool announced = false;
};

// HOME's .kivo when HOME is set, not empty and valid UTF-8 (created with its missing parents,
// new folders 0700). Otherwise /tmp/.kivo when it is a real folder. A folder is used only when it
// belongs to this user and group and others cannot write it; failing that, a fresh private
// folder under /tmp, and failing that none: never a folder someone else could plant a token in.
DataFolder gateway_data_folder(std::optional<std::string_view> home_env,
                               const std::filesystem::path& tmp = "/tmp");

struct Token {
    std::string text;
    bool kept = false;  // in the folder's gateway.token; false: in memory only
};

// The token kept in the folder's gateway.token (trimmed, at least 16 bytes), or a new one of 32
// lowercase hexadecimal digits written there (0600, never through a symbolic link). The file
// counts only when it is a regular file of this user that group and others cannot write, in a
// folder of the same kind; it is opened without blocking (a FIFO there cannot stall start-up).
// Never fails: when nothing can be written, the new token is kept in memory only.
Token load_or_create_token(const std::filesystem::path& folder);

// 32 lowercase hexadecimal digits from the system's secure random source.
std::string new_token();

// "  Auth token: {}...{}" with the first and last four characters, and a note when the token is
// kept in memory only.
std::string token_banner_line(std::string_view token, bool kept = true);

// Binds a listening socket on 127.0.0.1 to the first port that is free, printing the per-port
// lines; answers the listening descriptor and its port, or nullopt after the exit line.
struct BoundPort {
    int fd;
    std::uint16_t port;
};
std::optional<BoundPort> bind_first_free(const std::vector<std::uint16_t>& ports);

// Constant-time comparison of a presented token with the gateway's.
bool token_matches(std::string_view presented, std::string_view token);

}  // namespace kivo::gateway
