#pragma once
// One callable made of several lambdas, for std::visit over a variant:
// std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value).

namespace kivo {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace kivo
