/*
 * Computes the icon's pixels in code on the first call, then hands back the same static array each
 * time.
 */
#include "shell/icon.h"

#include <algorithm>
#include <cmath>

namespace kivo {

const std::array<std::uint8_t, kIconSize * kIconSize * 4>& default_window_icon() {
    // Drawn once: a violet disc with a light ring, edges smoothed by coverage.
    static const auto pixels = [] {
        std::array<std::uint8_t, kIconSize * kIconSize * 4> out{};
        // For 32 pixels this is 15.5, midway between pixels 15 and 16, so the disc is symmetrical.
        const double centre = (kIconSize - 1) / 2.0;
        for (int y = 0; y < kIconSize; ++y) {
            for (int x = 0; x < kIconSize; ++x) {
                double d = std::hypot(x - centre, y - centre);
                // Opaque up to 14.5 and gone from 15.5; a distance of 15 gives 0.5, stored as 128.
                double cover = std::clamp(15.5 - d, 0.0, 1.0);
                bool ring = d > 10.0 && d < 12.5;
                std::uint8_t* p = &out[(y * kIconSize + x) * 4];
                p[0] = ring ? 0xE9 : 0x7C;
                p[1] = ring ? 0xD5 : 0x3A;
                p[2] = ring ? 0xFF : 0xED;
                p[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
            }
        }
        return out;
    }();
    return pixels;
}

}  // namespace kivo
