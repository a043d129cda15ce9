#pragma once
// Large frames parse in turns, within a bound on the bytes parsed at once: a turn begins at once
// when it fits beside those parsing (or none parses), else once enough have ended, each side's in
// the order they came. Token holders' frames go first: the others' begin while no holder's frame
// waits or parses, and else one of theirs that waits is due after a few holders' turns have begun
// past it, and then begins before any more of the holders' (as soon as it fits). So a flood of
// frames without the token takes no more than one turn in so many from the holders, and every
// frame's turn comes in a bounded number of turns.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace kivo::gateway {

class ParseTurns {
  public:
    // Holders' turns that may begin while another's frame waits, before that one is due.
    static constexpr std::size_t kHolderTurnsPerOther = 3;

    explicit ParseTurns(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // A turn of `bytes` for a token holder's frame or another's: true when it begins at once. Else
    // it waits, and `go` is called when it begins, from whichever thread ended a turn then,
    // outside the lock.
    bool take(std::size_t bytes, bool holder, std::function<void()> go);
    void end(std::size_t bytes, bool holder);

    struct Waiting {
        std::size_t holders = 0;
        std::size_t others = 0;
        bool operator==(const Waiting&) const = default;
    };
    Waiting waiting() const;

  private:
    using Turn = std::pair<std::size_t, std::function<void()>>;

    // Begins what may begin now, in order, adding what starts each to `due`.
    void begin_due(std::vector<std::function<void()>>& due);
    void begin(std::size_t bytes, bool holder);
    bool fits(std::size_t bytes) const { return parsing_ == 0 || parsing_ + bytes <= max_bytes_; }

    const std::size_t max_bytes_;
    mutable std::mutex mutex_;
    std::size_t parsing_ = 0;
    std::size_t holders_parsing_ = 0;
    // Holders' turns begun while the first of the others' in line waited.
    std::size_t passed_ = 0;
    std::deque<Turn> holders_;
    std::deque<Turn> others_;
};

}  // namespace kivo::gateway
