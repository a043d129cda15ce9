/*
 * Carries either a value or an error back to a caller. A function returns a plain value, which
 * converts to a successful Result, or err(...), whose Err wrapper converts to a failed one.
 * Callers test ok() before reading, because reading the side that is not there prints a message
 * and aborts. Result<void, E> has no value to keep, so it stores just an optional error, and an
 * empty one means success.
 */
#pragma once
// Errors as values: a Result holds either a value or an error (by default a text).

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kivo {

template <class E>
struct Err {
    E value;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}
// String literals land here too, since a plain function beats an equally good template; the error
// then owns its text instead of pointing at it.
inline Err<std::string> err(const char* text) {
    return Err<std::string>{std::string(text)};
}

namespace detail {
[[noreturn]] inline void bad_result_access(const char* what) {
    std::fprintf(stderr, "kivo: %s\n", what);
    std::abort();
}
}  // namespace detail

template <class T, class E = std::string>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    // Not offered for a Result itself, which leaves copies and moves to their own constructors.
    // The alternative is picked by index, so T and E may be the same type.
    template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::remove_cvref_t<U>, Result>,
                                            int> = 0>
    Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class U>
    Result(Err<U> e) : v_(std::in_place_index<1>, E(std::move(e.value))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        // The call never returns; the std::get after the comma only gives both branches the same
        // type.
        return ok() ? std::get<0>(v_)
                    : (detail::bad_result_access("value of a failed Result"), std::get<0>(v_));
    }
    const T& value() const& {
        return ok() ? std::get<0>(v_)
                    : (detail::bad_result_access("value of a failed Result"), std::get<0>(v_));
    }
    // Inside the body *this is an lvalue, so this calls the checked & overload, not itself.
    T&& value() && { return std::move(value()); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& {
        return ok() ? (detail::bad_result_access("error of a successful Result"), std::get<1>(v_))
                    : std::get<1>(v_);
    }
    E&& error() && {
        if (ok()) detail::bad_result_access("error of a successful Result");
        return std::move(std::get<1>(v_));
    }

    template <class U>
    T value_or(U&& fallback) const& {
        // Copies the held value; the fallback is converted to T only on failure.
        return ok() ? std::get<0>(v_) : T(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class U>
    Result(Err<U> e) : e_(E(std::move(e.value))) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& error() const& {
        if (ok()) detail::bad_result_access("error of a successful Result");
        return *e_;
    }
    E&& error() && {
        if (ok()) detail::bad_result_access("error of a successful Result");
        return std::move(*e_);
    }

  private:
    std::optional<E> e_;
};

}  // namespace kivo
