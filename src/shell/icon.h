#pragma once
// The application's default window icon, also shown by the tray.

#include <array>
#include <cstdint>

namespace kivo {

inline constexpr int kIconSize = 32;

// 32 by 32 pixels, RGBA, rows top to bottom (4,096 bytes).
const std::array<std::uint8_t, kIconSize * kIconSize * 4>& default_window_icon();

}  // namespace kivo
