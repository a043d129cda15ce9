#include "shell/painting.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_home.h"

namespace kivo {
namespace {

TEST(Painting, CpuPaintingOnlyWithoutAGpuAndUnlessTheEnvironmentChose) {
    struct Case {
        std::optional<std::string_view> cpu_painting;
        std::optional<std::string_view> libgl_software;
        bool render_node;
        bool wanted;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, true},  // software GL: paint on the CPU
        {std::nullopt, std::nullopt, true, false},  // a GPU: WebKit's default
        {std::nullopt, "1", true, true},            // GL forced to software
        {std::nullopt, "true", true, true},        {std::nullopt, "0", true, false},
        {std::nullopt, "", true, false},           {std::nullopt, "0", false, true},
        {"0", std::nullopt, false, false},  // the user's own choice stays, either way
        {"1", std::nullopt, true, false},          {"", "1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(want_cpu_painting(c.cpu_painting, c.libgl_software, c.render_node), c.wanted)
            << "painting " << c.cpu_painting.value_or("(unset)") << ", software GL "
            << c.libgl_software.value_or("(unset)") << ", render node " << c.render_node;
    }
}

TEST(Painting, ARenderNodeIsARenderDEntry) {
    test::TempDir temp;
    auto dir = temp.path() / "dri";
    EXPECT_FALSE(has_render_node(dir));  // no folder at all
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "card0").put('x');
    EXPECT_FALSE(has_render_node(dir));  // a display card alone renders nothing
    std::ofstream(dir / "renderD128").put('x');
    EXPECT_TRUE(has_render_node(dir));
}

}  // namespace
}  // namespace kivo
