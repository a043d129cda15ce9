#pragma once
// The native command table: every command the page may call by name, with its run mode and its
// arguments in the order they are read. Written once here; each subsystem binds its bodies to
// these entries (commands/binding.h) and a body whose mode or signature differs is refused.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivo {

enum class RunMode : std::uint8_t {
    sync,   // on the UI thread, inside the handling of the call
    async,  // as a task on the blocking pool
};

// What an argument is: a payload value of a kind, or a value the dispatcher injects.
enum class ParamKind : std::uint8_t {
    text,
    u32,
    u64,
    i64,
    boolean,
    any,              // any JSON value, null included (the key must still be there)
    text_list,        // array of strings
    text_map,         // object whose values are strings
    background_task,  // the scheduler's task record (a registered record kind)
    // Injected, never read from the payload:
    background_state,  // the shared BackgroundStore, declaration name `state`
    mcp_state,         // the shared McpState, declaration name `state`
    window,            // the calling window with its web view
    app,               // the application handle
};

bool is_injected(ParamKind kind);
std::string_view param_kind_name(ParamKind kind);

struct ParamSpec {
    std::string_view key;  // the payload key, or the declaration name of an injected value
    ParamKind kind;
    bool optional = false;
};

inline constexpr std::size_t kMaxParams = 6;

struct CommandSpec {
    std::string_view name;
    RunMode mode;
    std::array<ParamSpec, kMaxParams> param_array{};
    std::uint8_t param_count = 0;

    constexpr CommandSpec(std::string_view n, RunMode m, std::initializer_list<ParamSpec> params = {})
        : name(n), mode(m) {
        for (const auto& p : params) param_array[param_count++] = p;
    }
    std::span<const ParamSpec> params() const { return {param_array.data(), param_count}; }
};

// Every entry, in a fixed order; an entry's position is its index.
std::span<const CommandSpec> command_table();

// The index of the entry whose name is exactly `name` (bytes, case and all); allocates nothing.
std::optional<std::size_t> find_command(std::string_view name);

// "(key: kind, key: kind?)", for texts about a signature.
std::string describe_params(std::span<const ParamSpec> params);

}  // namespace kivo
