/*
 * Checks command bodies against the command table when they are bound, and finds the JSON kind for
 * each payload argument when they are called. A binding that passes check() gets its entry's
 * index, under which the header's bind() stores the invoker; a refused one leaves a text in
 * errors_ and its slot as it was. Record kinds are looked up during the call, so they may be
 * registered after the bodies are bound.
 */
#include "commands/binding.h"

#include "common/text.h"

namespace kivo {
namespace binding_detail {
namespace {

// The payload kinds come first in ParamKind, in this order.
static_assert(static_cast<int>(ParamKind::text_map) == 7);

// The enum value is the table index: text_map, at 7, picks the eighth and last entry. Later kinds
// answer null, so reordering ParamKind means reordering this table too. The table is static, so
// the pointers stay valid.
const Kind* payload_kind(ParamKind kind) {
    static const Kind table[] = {kinds::text(),
                                 kinds::u32(),
                                 kinds::u64(),
                                 kinds::i64(),
                                 kinds::boolean(),
                                 kinds::any(),
                                 kinds::list(kinds::text()),
                                 kinds::map(kinds::text())};
    auto index = static_cast<std::size_t>(kind);
    return index < std::size(table) ? &table[index] : nullptr;
}

}  // namespace

// Built-in kinds win over registered ones. A kind found in neither place rejects the call with a
// text. A value that passes is converted by Value<T>::from without another check, so the kind must
// match the C++ type.
Result<Json> read_payload_value(const CallContext& ctx, const ParamSpec& spec) {
    const Kind* kind = payload_kind(spec.kind);
    if (kind == nullptr && ctx.bindings != nullptr) kind = ctx.bindings->record_kind(spec.kind);
    if (kind == nullptr) {
        return err(format_text("invalid args `{}` for command `{}`: no record kind registered for {}",
                               spec.key, ctx.command, param_kind_name(spec.kind)));
    }
    return read_argument(ctx.payload, ctx.command, spec.key, *kind, spec.optional);
}

std::string state_not_managed(const CallContext& ctx, const ParamSpec& spec) {
    return format_text(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this "
        "command",
        spec.key, ctx.command);
}

// The key appears twice, as the argument and as the thing missing: for `window` the text ends "the
// call has no window to inject".
std::string missing_handle(const CallContext& ctx, const ParamSpec& spec) {
    return format_text("invalid args `{}` for command `{}`: the call has no {} to inject", spec.key,
                       ctx.command, spec.key);
}

}  // namespace binding_detail

// One empty slot per table entry, so an index from find_command fits without resizing.
CommandBindings::CommandBindings() : bodies_(command_table().size()) {}

void CommandBindings::set_record_kind(ParamKind kind, Kind json_kind) {
    record_kinds_[kind] = std::move(json_kind);
}

const Kind* CommandBindings::record_kind(ParamKind kind) const {
    auto it = record_kinds_.find(kind);
    return it == record_kinds_.end() ? nullptr : &it->second;
}

// Null covers both an index past the table and an entry nothing was bound to.
const CommandBindings::Invoker* CommandBindings::body(std::size_t index) const {
    return index < bodies_.size() && bodies_[index] ? &bodies_[index] : nullptr;
}

// Stops at the first mismatch, so a refused binding adds exactly one error.
std::optional<std::size_t> CommandBindings::check(std::string_view name, RunMode mode,
                                                  std::span<const ParamSpec> got) {
    auto index = find_command(name);
    if (!index) {
        errors_.push_back(format_text("{}: not in the command table", name));
        return std::nullopt;
    }
    const CommandSpec& spec = command_table()[*index];
    if (spec.mode != mode) {
        errors_.push_back(format_text("{}: bound as {} but the table runs it {}", name,
                                      mode == RunMode::sync ? "sync" : "async",
                                      spec.mode == RunMode::sync ? "sync" : "async"));
        return std::nullopt;
    }
    auto expected = spec.params();
    // Sizes are compared first, which keeps both indexes in range. Keys are left out because
    // bind() passes empty ones.
    bool same = expected.size() == got.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) {
        same = expected[i].kind == got[i].kind && expected[i].optional == got[i].optional;
    }
    if (!same) {
        // The body's parameters have no keys of their own; show them under the table's keys.
        std::vector<ParamSpec> shown(got.begin(), got.end());
        // Parameters beyond the table's count keep their empty key: with three against two, the
        // third is shown without one.
        for (std::size_t i = 0; i < shown.size() && i < expected.size(); ++i) shown[i].key = expected[i].key;
        errors_.push_back(format_text("{}: the body takes {} but the table reads {}", name,
                                      describe_params(shown), describe_params(expected)));
        return std::nullopt;
    }
    // The first body stays bound; the second is refused.
    if (bodies_[*index]) {
        errors_.push_back(format_text("{}: bound twice", name));
        return std::nullopt;
    }
    return index;
}

}  // namespace kivo
