#include "gateway/main/parse_turns.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kivo::gateway {
namespace {

// Turns taken and ended by hand, recording the order they begin in and whether the bound held.
class Turns {
  public:
    explicit Turns(std::size_t max_bytes) : max_bytes_(max_bytes), turns_(max_bytes) {}

    // Holders' frames are named "h…", the others' "o…". Turns that begin with it (a holder's may
    // make another's due) are recorded after it.
    void take(const std::string& name, std::size_t bytes) {
        const bool holder = name.front() == 'h';
        if (turns_.take(bytes, holder, [this, name, bytes] { came_.push_back({name, bytes}); }))
            begun({name, bytes});
        begin_came();
    }
    // Ends the turn that began first of those parsing; answers its frame's name.
    std::string end_first() {
        const Parsing done = parsing_.front();
        parsing_.pop_front();
        parsed_ -= done.bytes;
        turns_.end(done.bytes, done.name.front() == 'h');
        begin_came();
        return done.name;
    }
    // Ends turns one after another, each holder taking a turn again for a frame of `bytes` as its
    // last one ends, until `count` turns have begun in all.
    void loop_holders(std::size_t bytes, std::size_t count) {
        while (order.size() < count) {
            const std::string name = end_first();
            if (name.front() == 'h') take(name, bytes);
        }
    }
    ParseTurns::Waiting waiting() const { return turns_.waiting(); }

    std::vector<std::string> order;
    bool bound_passed = false;  // more than one frame parsed at once past the bound

  private:
    struct Parsing {
        std::string name;
        std::size_t bytes;
    };
    void begun(const Parsing& turn) {
        order.push_back(turn.name);
        parsing_.push_back(turn);
        parsed_ += turn.bytes;
        bound_passed = bound_passed || (parsing_.size() > 1 && parsed_ > max_bytes_);
    }
    void begin_came() {
        for (const auto& turn : came_) begun(turn);
        came_.clear();
    }

    const std::size_t max_bytes_;
    ParseTurns turns_;
    std::vector<Parsing> came_;  // whose turn came, called back by the turns
    std::deque<Parsing> parsing_;
    std::size_t parsed_ = 0;
};

// Others' frames parse together while no holder's waits or parses; a holder's frame goes ahead of
// those that came before it, and they wait while it parses.
TEST(ParseTurns, HoldersFirstAndOthersTogetherWhenNoHolderIsThere) {
    Turns t(10);
    t.take("o1", 4);
    t.take("o2", 4);
    t.take("h1", 4);  // does not fit beside them
    t.take("o3", 4);
    EXPECT_EQ(t.waiting(), (ParseTurns::Waiting{1, 1}));
    EXPECT_EQ(t.end_first(), "o1");
    EXPECT_EQ(t.order, (std::vector<std::string>{"o1", "o2", "h1"}));
    EXPECT_EQ(t.end_first(), "o2");  // o3 would fit, but a holder's frame parses
    EXPECT_EQ(t.waiting(), (ParseTurns::Waiting{0, 1}));
    EXPECT_EQ(t.end_first(), "h1");
    EXPECT_EQ(t.order, (std::vector<std::string>{"o1", "o2", "h1", "o3"}));
    EXPECT_FALSE(t.bound_passed);
}

// Two holders whose frames come one after another, so that one of theirs always waits or parses,
// beside a flood of others' frames: the others' first in line begins after three holders' turns,
// then the next, so holders keep three turns in four and every frame's turn comes.
TEST(ParseTurns, HoldersTakeThreeTurnsInFourWhileOthersWait) {
    for (std::size_t max_bytes : {4, 16}) {  // one frame at a time; or both holders' and one more
        SCOPED_TRACE(max_bytes);
        Turns t(max_bytes);
        t.take("h1", 4);
        t.take("h2", 4);
        for (const char* other : {"o1", "o2", "o3", "o4"}) t.take(other, max_bytes == 4 ? 4 : 1);
        t.loop_holders(4, 18);
        if (max_bytes == 4) {
            EXPECT_EQ(t.order,
                      (std::vector<std::string>{"h1", "h2", "h1", "h2", "o1", "h1", "h2", "h1", "o2", "h2",
                                                "h1", "h2", "o3", "h1", "h2", "h1", "o4", "h2"}));
        } else {
            // The other's frame fits beside the holders': it begins as the third holder's turn
            // since it came begins, and the holders' go on meanwhile.
            EXPECT_EQ(t.order,
                      (std::vector<std::string>{"h1", "h2", "h1", "h2", "h1", "o1", "h2", "h1", "h2", "o2",
                                                "h1", "h2", "h1", "o3", "h2", "h1", "h2", "o4"}));
        }
        EXPECT_FALSE(t.bound_passed);
    }
}

// An other's frame that is due but does not fit beside the holders' parsing holds theirs back until
// it does: the holders' turns that end make room for it, not for more of theirs.
TEST(ParseTurns, ADueFrameHoldsTheHoldersBackUntilItFits) {
    Turns t(8);
    t.take("h1", 4);
    t.take("h2", 4);
    t.take("o1", 8);
    t.loop_holders(4, 5);  // three holders' turns since o1 came: it is due
    EXPECT_EQ(t.order, (std::vector<std::string>{"h1", "h2", "h1", "h2", "h1"}));
    EXPECT_EQ(t.end_first(), "h2");
    t.take("h2", 4);
    EXPECT_EQ(t.waiting(), (ParseTurns::Waiting{1, 1}));
    EXPECT_EQ(t.end_first(), "h1");
    t.take("h1", 4);
    EXPECT_EQ(t.order.back(), "o1");
    EXPECT_EQ(t.end_first(), "o1");
    EXPECT_EQ(t.order, (std::vector<std::string>{"h1", "h2", "h1", "h2", "h1", "o1", "h2", "h1"}));
    EXPECT_FALSE(t.bound_passed);
}

// Frames of many sizes, one over the bound: each side's in the order they came, never more than
// the bound at once (the one over it alone), and every one's turn comes.
TEST(ParseTurns, TheBoundHoldsAndEveryTurnComes) {
    Turns t(16);
    const std::size_t sizes[] = {1, 3, 4, 7, 16, 20, 9, 2};
    std::vector<std::string> holders, others;
    for (std::size_t i = 0; i < 40; ++i) {
        const bool holder = i % 3 != 0;
        std::string name = (holder ? "h" : "o") + std::to_string(i);
        (holder ? holders : others).push_back(name);
        t.take(name, sizes[i % std::size(sizes)]);
        if (i % 2 == 1) t.end_first();
    }
    while (t.order.size() < 40) t.end_first();
    EXPECT_EQ(t.waiting(), (ParseTurns::Waiting{0, 0}));
    std::vector<std::string> holders_begun, others_begun;
    for (const auto& name : t.order) (name.front() == 'h' ? holders_begun : others_begun).push_back(name);
    EXPECT_EQ(holders_begun, holders);
    EXPECT_EQ(others_begun, others);
    EXPECT_FALSE(t.bound_passed);
}

}  // namespace
}  // namespace kivo::gateway
