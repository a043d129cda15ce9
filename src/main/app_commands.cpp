/*
 * Gathers facts about the machine, reads the gateway token, toggles the developer tools, and binds
 * these commands by name for the dispatcher. The system information draws on separate sources: the
 * meminfo file, a probe of each configured port, and the sysctl program, whose brand text then
 * yields the chip generation and, from that, the strict flag. A source that fails leaves its
 * neutral value (0, a port left out, empty text), so one failure does not spoil the others. The
 * remaining commands report failure as a Result error instead.
 */
#include "main/app_commands.h"

#include <algorithm>

#include "common/file.h"
#include "common/home.h"
#include "common/process.h"
#include "common/text.h"

namespace kivo {
namespace {

constexpr std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

// The decoded, trimmed output of `sysctl -n {name}`; none when it cannot start or outlives the
// limit.
std::optional<std::string> sysctl_value(const char* name, std::chrono::milliseconds limit) {
    ProcessSpec spec;
    spec.program = "sysctl";
    spec.args = {"-n", name};
    spec.own_process_group = true;
    CaptureOptions options;
    options.timeout = limit;
    options.on_deadline = OnDeadline::kill;
    options.max_bytes = 64 * 1024;
    auto run = run_and_capture(spec, options);
    // The exit status is not looked at: a sysctl that starts but fails gives whatever it printed,
    // not none.
    if (!run || run->timed_out) return std::nullopt;
    return std::string(trim_unicode(lossy_utf8(run->out)));
}

// Judged by the lead byte alone: 0xE3, which starts U+3000, gives 3. A stray continuation byte
// gives 1, so a walk over malformed text still advances.
std::size_t utf8_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Whether the character at `at` has the White_Space property; `length` gets its byte length.
bool is_space_at(std::string_view text, std::size_t at, std::size_t& length) {
    // The clamp keeps a character cut off at the end of the text from carrying the caller's index
    // past it. `at` must lie inside the text.
    length = std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
    return trim_unicode(text.substr(at, length)).empty();
}

// MemTotal ("MemTotal:  {n} kB") in whole GiB, rounded up: the kernel counts a little less than
// is installed, and rounding down would make a 24 GiB machine one of 23. 0 when it is not there.
std::uint64_t ram_gib_from_meminfo(std::string_view text) {
    constexpr std::string_view key = "MemTotal:";
    std::size_t at = 0;
    // Only line starts are compared, so "SwapMemTotal:" does not match, and the colon in the key
    // rules out "MemTotalX:".
    while (at < text.size() && !text.substr(at).starts_with(key)) {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return 0;
        ++at;
    }
    if (at >= text.size()) return 0;
    std::string_view line = text.substr(at + key.size());
    line = line.substr(0, line.find('\n'));
    auto field_end = [&](std::size_t from) {
        std::size_t end = line.find(' ', from);
        return end == std::string_view::npos ? line.size() : end;
    };
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    std::size_t end = field_end(start);
    auto kib = parse_u64_decimal(line.substr(start, end - start));
    // The blank-only test must come first: without a unit the second search gives npos, and substr
    // would throw. The unit must be exactly "kB" up to the line's end.
    if (!kib || line.substr(end).find_first_not_of(' ') == std::string_view::npos ||
        line.substr(line.find_first_not_of(' ', end)) != "kB")
        return 0;
    constexpr std::uint64_t kib_per_gib = std::uint64_t{1} << 20;
    // 24379572 kB is 23 whole GiB with 262324 kB over, so 24. Testing the remainder avoids the
    // overflow that adding a divisor first could cause near the maximum.
    return *kib / kib_per_gib + (*kib % kib_per_gib != 0 ? 1 : 0);
}

}  // namespace

std::optional<std::uint64_t> parse_u64_decimal(std::string_view text) {
    // Only one sign is dropped: "+" alone is then empty, and the second sign of "++1" fails the
    // digit test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as unsigned arithmetic would wrap unnoticed. For
        // 18446744073709551616 the last step has 1844674407370955161 against a bound of
        // 1844674407370955160, so it is refused; a final 5 would still fit.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string chip_generation(std::string_view brand) {
    std::size_t i = 0;
    while (i < brand.size()) {
        std::size_t len;
        while (i < brand.size() && is_space_at(brand, i, len)) i += len;
        std::size_t start = i;
        while (i < brand.size() && !is_space_at(brand, i, len)) i += len;
        std::string_view piece = brand.substr(start, i - start);
        // White space at the end of the text leaves an empty piece here, which the size test
        // rejects before any byte is read.
        if (piece.size() >= 2 && piece[0] == 'M' && piece[1] >= '0' && piece[1] <= '9')
            return std::string(piece);
    }
    return {};
}

Json get_system_info(const SystemInfoOptions& options) {
    std::uint64_t ram_gb = 0;
    if (auto meminfo = read_file_bytes(options.meminfo)) ram_gb = ram_gib_from_meminfo(*meminfo);
    Json ports = Json::array();
    // Ports are probed one after another, each for up to child_limit, so silent servers add up
    // their waits. The answer keeps the order of the options.
    for (auto port : options.ports) {
        if (probe_model_server_port(port, options.child_limit)) ports.push_back(port);
    }
    std::string brand = sysctl_value("machdep.cpu.brand_string", options.child_limit).value_or("");
    std::string generation = chip_generation(brand);
    // Whole names are compared, so "M5Pro" written as one word and "M10" are not strict.
    bool metal_strict = generation == "M5" || generation == "M6" || generation == "M7" || generation == "M8";
    return json_object({
        {"platform", "linux"},
        {"arch", build_arch()},
        {"kivoVersion", kKivoVersion},
        {"ramGB", ram_gb},
        {"ollamaPorts", std::move(ports)},
        {"chipId", brand},
        {"chipGen", generation},
        {"metalStrict", metal_strict},
    });
}

Result<Json> read_gateway_token(const std::optional<std::filesystem::path>& home) {
    if (!home) return err("No home directory");
    auto text = read_file_utf8(data_dir_in(*home) / "gateway.token");
    if (!text) return err(text.error());
    return Json(std::string(trim_unicode(*text)));
}

Result<Json> toggle_devtools(WebWindow& window) {
    auto open = window.is_devtools_open();
    // A window that cannot tell its state counts as closed, so the tools are opened.
    if (open && *open) {
        window.close_devtools();
    } else {
        window.open_devtools();
    }
    return Json(nullptr);
}

Result<Json> restart_gateway() {
    return err("Gateway restart is macOS-only");
}

Result<Json> downgrade_ollama() {
    return err("Ollama downgrade is macOS-only. Please manually install v0.20.3 from " +
               std::string(kModelServerReleasePage));
}

void bind_app_commands(CommandBindings& bindings) {
    // The lambda supplies the default options, since a default argument is not part of a
    // function's type.
    bindings.bind_sync("get_system_info", []() -> Result<Json> { return get_system_info(); });
    // The home directory is looked up at each call, not when the command is bound.
    bindings.bind_async("read_gateway_token", []() { return read_gateway_token(home_dir()); });
    bindings.bind_async("toggle_devtools", toggle_devtools);
    bindings.bind_async("restart_gateway", restart_gateway);
    bindings.bind_async("downgrade_ollama", downgrade_ollama);
}

}  // namespace kivo
