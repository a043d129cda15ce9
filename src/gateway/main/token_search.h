#pragma once
// Whether the bytes of a message received so far hold the gateway's token, looked for piece by
// piece as they arrive, so that a token holder's large message is known for one before it is
// whole. The search is as safe as the full check: its work per byte does not depend on the
// token's bytes. Each window of the token's length is hashed under a key drawn at start (a rolling
// polynomial hash modulo 2^61 - 1, so the same few operations for every byte), and only a window
// whose hash is the token's is compared with it, in constant time. Without the key no chosen bytes
// reach that comparison but by chance: a window that is not the token has the token's hash with a
// probability of at most its length in 2^61.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::gateway {

// The token, and the key its windows are hashed under; one for all connections.
class TokenPattern {
  public:
    // The key from the system's secure random source.
    explicit TokenPattern(std::string token);
    TokenPattern(std::string token, std::uint64_t key);

  private:
    friend class TokenSearch;
    std::string token_;
    std::uint64_t base_;
    std::uint64_t hash_;
    // What each byte value adds to a window's hash at its first place, taken off when it leaves.
    std::array<std::uint64_t, 256> leaving_{};
};

// One message's search. Pieces may split the token anywhere: the last window is carried across.
class TokenSearch {
  public:
    // No pattern: nothing is ever found.
    explicit TokenSearch(const TokenPattern* pattern) : pattern_(pattern) {}

    // The next piece of the message; true once the bytes fed since the last reset hold the token
    // (what follows is not looked at).
    bool feed(std::string_view piece);
    bool found() const { return found_; }
    // A new message begins.
    void reset();
    // Windows compared with the token in full so far.
    std::size_t comparisons() const { return comparisons_; }

  private:
    const TokenPattern* pattern_;
    std::string window_;    // the last bytes fed, a ring of the token's length
    std::size_t next_ = 0;  // the ring's oldest byte, replaced by the next one fed
    std::uint64_t fed_ = 0;
    std::uint64_t hash_ = 0;
    bool found_ = false;
    std::size_t comparisons_ = 0;
};

}  // namespace kivo::gateway
