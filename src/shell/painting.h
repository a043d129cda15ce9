#pragma once
// Which painter the web process uses. WebKit paints the page's layers with Skia on the GL
// device; where there is no GPU, Mesa's software rasteriser stands in for it and that "GPU"
// painting runs on the CPU anyway, through shaders LLVM compiles for every kind of drawing in
// every painting thread: tens of MB held at rest for a page of text and boxes. Skia's own CPU
// painter draws the same pixels without them. Compositing stays on GL either way.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kivo {

// The variable through which the web process takes the choice.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether `dri_dir` (normally /dev/dri) holds a GPU's render node ("renderD128").
bool has_render_node(const std::filesystem::path& dri_dir);

// Whether to ask for CPU painting: not when the environment already says either way (the
// user's choice stays), else when GL is software only: forced by LIBGL_ALWAYS_SOFTWARE (any
// value but "0" or empty), or no render node.
bool want_cpu_painting(std::optional<std::string_view> cpu_painting,
                       std::optional<std::string_view> libgl_always_software, bool render_node);

// Sets kCpuPaintingVariable for the web processes to come when want_cpu_painting says so; the
// children this program starts itself (xdg-open, commands, MCP servers) do not inherit it. Call
// before the first web view and before other threads read the environment.
void choose_painter();

}  // namespace kivo
