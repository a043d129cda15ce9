#pragma once
// Secrets drawn from the system's secure random source.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivo {

// 2 * bytes lowercase hexadecimal digits.
std::string random_hex(std::size_t bytes);

// Compares a presented secret with the expected one without an early exit on the first
// differing byte (the length is not secret).
bool secret_equals(std::string_view presented, std::string_view expected);

}  // namespace kivo
