/*
 * Shares parsing capacity, measured in bytes, between two queues of turns. take returns true when
 * the caller may begin at once; otherwise it queues go, which is called when its turn begins,
 * possibly before take returns. Each turn begun must be given back through end with the same
 * arguments, which starts the queued turns that now fit.
 */
#include "gateway/main/parse_turns.h"

namespace kivo::gateway {

bool ParseTurns::take(std::size_t bytes, bool holder, std::function<void()> go) {
    std::vector<std::function<void()>> due;
    bool now = false;
    {
        std::lock_guard lock(mutex_);
        if (holder) {
            const bool other_due = !others_.empty() && passed_ >= kHolderTurnsPerOther;
            now = holders_.empty() && !other_due && fits(bytes);
        } else {
            now = others_.empty() && holders_.empty() && holders_parsing_ == 0 && fits(bytes);
            if (others_.empty()) passed_ = 0;
        }
        if (now) {
            begin(bytes, holder);
        } else {
            (holder ? holders_ : others_).emplace_back(bytes, std::move(go));
        }
        // A holder's turn begun may make another's due.
        begin_due(due);
    }
    // Called after the lock is released, so a turn may itself call take or end.
    for (auto& next : due) next();
    return now;
}

void ParseTurns::end(std::size_t bytes, bool holder) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        parsing_ -= bytes;
        if (holder) --holders_parsing_;
        begin_due(due);
    }
    for (auto& go : due) go();
}

ParseTurns::Waiting ParseTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return {holders_.size(), others_.size()};
}

void ParseTurns::begin_due(std::vector<std::function<void()>>& due) {
    for (;;) {
        const bool other_may = holders_.empty() && holders_parsing_ == 0;
        std::deque<Turn>* side = nullptr;
        if (!others_.empty() && (other_may || passed_ >= kHolderTurnsPerOther)) {
            side = &others_;
        } else if (!holders_.empty()) {
            side = &holders_;
        }
        // A front turn that does not fit stops both queues, so smaller turns cannot keep
        // overtaking a large one.
        if (!side || !fits(side->front().first)) return;
        begin(side->front().first, side == &holders_);
        due.push_back(std::move(side->front().second));
        side->pop_front();
    }
}

void ParseTurns::begin(std::size_t bytes, bool holder) {
    parsing_ += bytes;
    if (!holder) {
        passed_ = 0;
        return;
    }
    ++holders_parsing_;
    // Counts only holder turns begun while others wait.
    if (!others_.empty()) ++passed_;
}

}  // namespace kivo::gateway
