#include "gateway/main/token_search.h"

#include "common/random.h"

namespace kivo::gateway {
namespace {

constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;
using Wide = unsigned __int128;

// x mod 2^61 - 1 for x < 2^125, without a branch on x.
std::uint64_t reduce(Wide x) {
    std::uint64_t s = static_cast<std::uint64_t>(x & kPrime) + static_cast<std::uint64_t>(x >> 61);
    s = (s & kPrime) + (s >> 61);
    return s >= kPrime ? s - kPrime : s;
}

// A window's hash is the sum of its bytes times the base to the power of their distance from its
// end. One byte on, it is the last one's times the base, plus the new byte, less what the byte
// that leaves came to.
std::uint64_t roll(std::uint64_t hash, std::uint64_t base, unsigned char in, std::uint64_t leaving) {
    return reduce(static_cast<Wide>(hash) * base + in + (kPrime - leaving));
}

std::uint64_t secure_key() {
    return std::stoull(random_hex(8), nullptr, 16);
}

}  // namespace

TokenPattern::TokenPattern(std::string token) : TokenPattern(std::move(token), secure_key()) {}

TokenPattern::TokenPattern(std::string token, std::uint64_t key)
    : token_(std::move(token)), base_(2 + key % (kPrime - 3)), hash_(0) {
    std::uint64_t power = 1;  // base^length
    for (unsigned char c : token_) {
        hash_ = roll(hash_, base_, c, 0);
        power = reduce(static_cast<Wide>(power) * base_);
    }
    for (std::size_t v = 0; v < leaving_.size(); ++v) leaving_[v] = reduce(static_cast<Wide>(v) * power);
}

// The same work for every byte, whatever the bytes: only a window with the token's hash is
// compared with the token itself. (Kept in locals meanwhile: the ring's bytes could alias the
// members, which would be read again for every byte.)
bool TokenSearch::feed(std::string_view piece) {
    if (found_ || !pattern_ || pattern_->token_.empty()) return found_;
    const TokenPattern& p = *pattern_;
    const std::size_t length = p.token_.size();
    if (window_.size() != length) window_.assign(length, '\0');
    char* const window = window_.data();
    const std::uint64_t base = p.base_;
    const std::uint64_t token_hash = p.hash_;
    std::uint64_t hash = hash_;
    std::size_t next = next_;
    std::uint64_t fed = fed_;
    for (const char c : piece) {
        const auto out = static_cast<unsigned char>(window[next]);
        window[next] = c;
        next = next + 1 == length ? 0 : next + 1;
        hash = roll(hash, base, static_cast<unsigned char>(c), p.leaving_[out]);
        ++fed;
        if (hash != token_hash || fed < length) continue;
        ++comparisons_;
        if (secret_equals(window_.substr(next) + window_.substr(0, next), p.token_)) {
            found_ = true;
            break;
        }
    }
    hash_ = hash;
    next_ = next;
    fed_ = fed;
    return found_;
}

void TokenSearch::reset() {
    std::fill(window_.begin(), window_.end(), '\0');
    next_ = 0;
    fed_ = 0;
    hash_ = 0;
    found_ = false;
}

}  // namespace kivo::gateway
