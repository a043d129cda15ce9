#pragma once
// Outside addresses both programs use, chosen once.

#include <cstdint>
#include <string_view>

namespace kivo {

// The public weather service asked for one-line reports (desktop commands, the gateway's
// `weather`, and the pages' policy).
inline constexpr std::string_view kWeatherServiceOrigin = "https://wttr.in";

// The local model server's ports: the power tier, the balanced tier, the nano and fast tiers.
inline constexpr std::uint16_t kModelServerPort = 11434;
inline constexpr std::uint16_t kModelServerPorts[] = {kModelServerPort,
                                                      static_cast<std::uint16_t>(kModelServerPort + 1),
                                                      static_cast<std::uint16_t>(kModelServerPort + 2)};

// The gateway's loopback ports, tried in this order; the tray names the first.
inline constexpr std::uint16_t kGatewayPorts[] = {18790, 18791, 18792, 18793};

}  // namespace kivo
