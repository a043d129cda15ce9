#include "gateway/main/parse_turns.h"

#include <algorithm>
#include <deque>
#include <map>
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
    // Ends the turn that began first of those parsing; answers its frame's name, or fails the test
    // and answers "" when none parses.
    std::string end_first() {
        if (parsing_.empty()) {
            ADD_FAILURE() << "no turn parses to end";
            return "";
        }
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
            if (name.empty()) return;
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

// A flood of token holders, each taking a turn again as its last one ends, with frames of many
// sizes (one over the bound), and others' frames taken among them while turns end one by one. Each
// side's turns begin in the order they came, never more than the bound parses at once (the one over
// it alone), and each of the others' begins once at most kHolderTurnsPerOther holders' turns have
// begun since it became first in line among the others: since it came, or since the one before it
// began, whichever is later.
TEST(ParseTurns, TheBoundHoldsAndEveryTurnComes) {
    constexpr int kHolders = 4;
    constexpr std::size_t kOthers = 12;
    const std::size_t sizes[] = {1, 3, 4, 7, 16, 20, 9, 2};
    Turns t(16);
    std::size_t taken = 0;
    std::vector<std::string> holders_taken, others_taken;
    std::map<std::string, std::size_t> taken_at;  // turns begun before it was taken
    auto take = [&](const std::string& name) {
        taken_at[name] = t.order.size();
        (name.front() == 'h' ? holders_taken : others_taken).push_back(name);
        t.take(name, sizes[taken++ % std::size(sizes)]);
    };
    auto others_begun = [&] {
        return std::count_if(t.order.begin(), t.order.end(),
                             [](const std::string& n) { return n.front() == 'o'; });
    };
    std::vector<int> holder_turns(kHolders, 0);
    auto holder_takes = [&](int h) {
        take("h" + std::to_string(h) + "." + std::to_string(holder_turns[h]++));
    };
    for (int h = 0; h < kHolders; ++h) holder_takes(h);
    // The holders go on while others' frames are still to come or to begin; one of those is taken
    // after every third turn that ends. A rule that let holders always go first would never let
    // them begin: the turns that end are counted, so the test fails rather than going on forever.
    std::size_t ended = 0;
    while (others_begun() < static_cast<std::ptrdiff_t>(kOthers) && ended < 1000) {
        if (ended % 3 == 0 && others_taken.size() < kOthers) take("o" + std::to_string(others_taken.size()));
        const std::string name = t.end_first();
        if (name.empty()) break;
        ++ended;
        if (name.front() == 'h') holder_takes(std::stoi(name.substr(1)));
    }
    ASSERT_EQ(others_begun(), static_cast<std::ptrdiff_t>(kOthers))
        << "others' turns still waiting after " << ended << " turns ended";
    // The rest end, and no more come.
    while (ended < t.order.size() && !t.end_first().empty()) ++ended;
    EXPECT_EQ(t.waiting(), (ParseTurns::Waiting{0, 0}));
    EXPECT_EQ(t.order.size(), taken);

    std::map<std::string, std::size_t> begun_at;
    std::vector<std::string> holders_begun, others_in_order;
    for (std::size_t i = 0; i < t.order.size(); ++i) {
        begun_at[t.order[i]] = i;
        (t.order[i].front() == 'h' ? holders_begun : others_in_order).push_back(t.order[i]);
    }
    EXPECT_EQ(holders_begun, holders_taken);
    EXPECT_EQ(others_in_order, others_taken);
    for (std::size_t k = 0; k < others_taken.size(); ++k) {
        const std::string& other = others_taken[k];
        std::size_t first_in_line = taken_at[other];
        if (k > 0) first_in_line = std::max(first_in_line, begun_at[others_taken[k - 1]] + 1);
        const std::size_t begun = begun_at[other];
        const auto holders_past = std::count_if(t.order.begin() + static_cast<std::ptrdiff_t>(first_in_line),
                                                t.order.begin() + static_cast<std::ptrdiff_t>(begun),
                                                [](const std::string& n) { return n.front() == 'h'; });
        EXPECT_LE(holders_past, static_cast<std::ptrdiff_t>(ParseTurns::kHolderTurnsPerOther)) << other;
    }
    EXPECT_FALSE(t.bound_passed);
}

}  // namespace
}  // namespace kivo::gateway
