#pragma once
// Binding command bodies to the entries of the command table.
//
// A body is a plain function with typed parameters answering Result<Json>. Each parameter's C++
// type names its kind:
//   std::string                          text
//   std::uint32_t, std::uint64_t          unsigned 32-/64-bit integer
//   std::int64_t                          signed 64-bit integer
//   bool                                  boolean
//   Json                                  any JSON value
//   std::vector<std::string>              list of texts
//   std::map<std::string, std::string>    object of texts
//   BackgroundTaskRecord                  the scheduler's task record (kind registered with
//                                         set_record_kind)
//   std::optional<T> of the above         the same kind, optional
//   BackgroundStore&, McpState&           the injected shared state `state`
//   WebWindow&                            the injected calling window `window`
//   Shell&                                the injected application handle `app`
// Binding checks the run mode and the parameter kinds against the table; a mismatch is
// recorded in errors() and the body is not bound.
//
//   Result<Json> memory_read(std::optional<std::string> category);
//   bindings.bind_sync("memory_read", memory_read);

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/command_table.h"
#include "commands/shell_interface.h"
#include "commands/states.h"
#include "common/json.h"
#include "common/json_reader.h"
#include "common/result.h"

namespace kivo {

// A BackgroundTask argument, as read by its record kind.
struct BackgroundTaskRecord {
    Json value;
};

class CommandBindings;

// What a body's arguments are read from.
struct CallContext {
    std::string_view command;
    std::span<const ParamSpec> params;
    const Json* payload = nullptr;  // null: the call carried raw bytes
    const StateRegistry* states = nullptr;
    WebWindow* window = nullptr;
    Shell* app = nullptr;
    const CommandBindings* bindings = nullptr;
};

namespace binding_detail {

// Reads one payload argument; the text is the whole rejection.
Result<Json> read_payload_value(const CallContext& ctx, const ParamSpec& spec);
std::string state_not_managed(const CallContext& ctx, const ParamSpec& spec);
// The calling window or the application handle is not there (a caller outside the shell).
std::string missing_handle(const CallContext& ctx, const ParamSpec& spec);

template <class T>
struct Value;
template <>
struct Value<std::string> {
    static constexpr ParamKind kind = ParamKind::text;
    static std::string from(Json&& j) { return std::move(j.get_ref<std::string&>()); }
};
template <>
struct Value<std::uint32_t> {
    static constexpr ParamKind kind = ParamKind::u32;
    static std::uint32_t from(Json&& j) { return j.get<std::uint32_t>(); }
};
template <>
struct Value<std::uint64_t> {
    static constexpr ParamKind kind = ParamKind::u64;
    static std::uint64_t from(Json&& j) { return j.get<std::uint64_t>(); }
};
template <>
struct Value<std::int64_t> {
    static constexpr ParamKind kind = ParamKind::i64;
    static std::int64_t from(Json&& j) { return j.get<std::int64_t>(); }
};
template <>
struct Value<bool> {
    static constexpr ParamKind kind = ParamKind::boolean;
    static bool from(Json&& j) { return j.get<bool>(); }
};
template <>
struct Value<Json> {
    static constexpr ParamKind kind = ParamKind::any;
    static Json from(Json&& j) { return std::move(j); }
};
template <>
struct Value<std::vector<std::string>> {
    static constexpr ParamKind kind = ParamKind::text_list;
    static std::vector<std::string> from(Json&& j) { return j.get<std::vector<std::string>>(); }
};
template <>
struct Value<std::map<std::string, std::string>> {
    static constexpr ParamKind kind = ParamKind::text_map;
    static std::map<std::string, std::string> from(Json&& j) {
        return j.get<std::map<std::string, std::string>>();
    }
};
template <>
struct Value<BackgroundTaskRecord> {
    static constexpr ParamKind kind = ParamKind::background_task;
    static BackgroundTaskRecord from(Json&& j) { return {std::move(j)}; }
};

template <class T>
struct ValueParam {
    static constexpr ParamKind kind = Value<T>::kind;
    static constexpr bool optional = false;
    using Stored = T;
    static bool read(const CallContext& ctx, const ParamSpec& spec, Stored& out, std::string& error) {
        auto v = read_payload_value(ctx, spec);
        if (!v) {
            error = std::move(v).error();
            return false;
        }
        out = Value<T>::from(std::move(*v));
        return true;
    }
    static T&& get(Stored& stored) { return std::move(stored); }
};

template <class T>
struct ValueParam<std::optional<T>> {
    static constexpr ParamKind kind = Value<T>::kind;
    static constexpr bool optional = true;
    using Stored = std::optional<T>;
    static bool read(const CallContext& ctx, const ParamSpec& spec, Stored& out, std::string& error) {
        auto v = read_payload_value(ctx, spec);
        if (!v) {
            error = std::move(v).error();
            return false;
        }
        if (!v->is_null()) out = Value<T>::from(std::move(*v));
        return true;
    }
    static std::optional<T>&& get(Stored& stored) { return std::move(stored); }
};

template <class T>
struct InjectedParam {
    static constexpr ParamKind kind = SharedStateKind<T>::kind;
    static constexpr bool optional = false;
    using Stored = T*;
    static bool read(const CallContext& ctx, const ParamSpec& spec, Stored& out, std::string& error) {
        out = ctx.states ? ctx.states->get<T>() : nullptr;
        if (out == nullptr) error = state_not_managed(ctx, spec);
        return out != nullptr;
    }
    static T& get(Stored& stored) { return *stored; }
};
// The calling window and the application handle come with the call, not from the registry.
template <class T, ParamKind K, T* CallContext::*Member>
struct HandleParam {
    static constexpr ParamKind kind = K;
    static constexpr bool optional = false;
    using Stored = T*;
    static bool read(const CallContext& ctx, const ParamSpec& spec, Stored& out, std::string& error) {
        out = ctx.*Member;
        if (out == nullptr) error = missing_handle(ctx, spec);
        return out != nullptr;
    }
    static T& get(Stored& stored) { return *stored; }
};
template <>
struct InjectedParam<WebWindow> : HandleParam<WebWindow, ParamKind::window, &CallContext::window> {};
template <>
struct InjectedParam<Shell> : HandleParam<Shell, ParamKind::app, &CallContext::app> {};

// A non-const reference is an injected value; everything else is read from the payload.
template <class P>
struct Param : ValueParam<std::remove_cvref_t<P>> {};
template <class T>
requires(!std::is_const_v<T>) struct Param<T&> : InjectedParam<T> {
};

template <class... P, std::size_t... I>
Result<Json> invoke(const std::function<Result<Json>(P...)>& body, const CallContext& ctx,
                    std::index_sequence<I...>) {
    std::tuple<typename Param<P>::Stored...> values{};
    std::string error;
    // Read in the table's order; the first failure stops the reading and the body never runs.
    bool ok = (Param<P>::read(ctx, ctx.params[I], std::get<I>(values), error) && ...);
    if (!ok) return err(std::move(error));
    return body(Param<P>::get(std::get<I>(values))...);
}

}  // namespace binding_detail

class CommandBindings {
  public:
    using Invoker = std::function<Result<Json>(const CallContext&)>;

    CommandBindings();

    template <class F>
    void bind_sync(std::string_view name, F body) {
        bind(name, RunMode::sync, std::function{std::move(body)});
    }
    template <class F>
    void bind_async(std::string_view name, F body) {
        bind(name, RunMode::async, std::function{std::move(body)});
    }

    // The record kind an argument of a record kind (BackgroundTask) is read with; registered by
    // the subsystem that owns the record.
    void set_record_kind(ParamKind kind, Kind json_kind);
    const Kind* record_kind(ParamKind kind) const;

    // The body bound to the table entry at `index`, or null.
    const Invoker* body(std::size_t index) const;

    // One text per refused binding.
    const std::vector<std::string>& errors() const { return errors_; }

  private:
    template <class... P>
    void bind(std::string_view name, RunMode mode, std::function<Result<Json>(P...)> body) {
        const std::array<ParamSpec, sizeof...(P)> got{
            ParamSpec{"", binding_detail::Param<P>::kind, binding_detail::Param<P>::optional}...};
        auto index = check(name, mode, got);
        if (!index) return;
        bodies_[*index] = [body = std::move(body)](const CallContext& ctx) {
            return binding_detail::invoke(body, ctx, std::index_sequence_for<P...>{});
        };
    }

    // The entry's index when the binding matches it, else records why not.
    std::optional<std::size_t> check(std::string_view name, RunMode mode, std::span<const ParamSpec> got);

    std::vector<Invoker> bodies_;
    std::map<ParamKind, Kind> record_kinds_;
    std::vector<std::string> errors_;
};

}  // namespace kivo
