/*
 * Makes hexadecimal secrets with libsodium and checks presented ones against the expected value.
 */
#include "common/random.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace kivo {

std::string random_hex(std::size_t bytes) {
    // Calling this every time is fine: sodium_init returns 1 once the library is set up, and only
    // a negative result means failure.
    if (::sodium_init() < 0) std::abort();  // no secure random source: no secret can be made
    std::vector<unsigned char> raw(bytes);
    ::randombytes_buf(raw.data(), raw.size());
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        // High four bits first, so byte 0x2F becomes "2f".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

bool secret_equals(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size()) return false;
    // Two empty secrets match without passing their possibly null pointers on.
    return expected.empty() || ::sodium_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

}  // namespace kivo
