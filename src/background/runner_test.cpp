/*
 * Checks which tasks a runner starts, when it starts them and what gets recorded, on two fake
 * clocks that only the fixture moves. The store reads the wall clock and the runner the monotonic
 * one, both through lambdas on the fixture's fields, and a fake executor notes each label and
 * start before it lets time run on. A test adds tasks, drives the runner by single passes at
 * chosen instants or through its real loop, and compares what ran with the lists in the store. A
 * new runner on a reloaded store stands for a restart.
 */
#include "background/runner.h"

#include <ctime>

#include <gtest/gtest.h>

#include "background/background_commands.h"
#include "common/log.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2030-01-05 at a UTC time of day.
SysNanos utc(hours h, minutes m = 0min, seconds s = 0s) {
    // Hours beyond 23 roll into the following days: utc(47h) is 23:00 UTC on 6 January, which is
    // 2:00 on the 7th in the fixture's zone.
    return SysNanos(sys_days(2030y / January / 5) + h + m + s);
}

// The runner on fake clocks in a fixed zone three hours east of UTC. Every action is recorded
// by its label and takes `run_takes` of both clocks; an action whose label holds "fail" fails.
class BackgroundRunnerDue : public test::TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // POSIX writes the offset with its sign turned round, so XYZ-3 is three hours ahead of
        // UTC, with no summer time.
        tz_.emplace("TZ", "XYZ-3");
        ::tzset();
        BackgroundEnv env = BackgroundEnv::system();
        // The field is read at each call, so this store, and one reloaded from its env later,
        // follow wall_ as the tests move it.
        env.wall_clock = [this] { return wall_; };
        store_ = load_background_store(env);
        runner_ = make_runner();
    }
    void TearDown() override {
        tz_.reset();
        ::tzset();
        TempHomeTest::TearDown();
    }

    // Each call gives a runner with empty start, date and last-looked-at tables, as after a
    // restart. It takes the store that store_ points to now, so a test that reloads the store has
    // to assign store_ first.
    std::unique_ptr<BackgroundRunner> make_runner() {
        RunnerOptions options;
        options.monotonic = [this] { return mono_; };
        // Jumps by the interval and notes the new instant as the start of the coming pass. With
        // passes_ at 3 the fourth call answers false and ends the loop, so pass_times_ ends up one
        // longer than the number of passes.
        options.sleep = [this](seconds d) {
            EXPECT_EQ(d, 30s);
            advance(d);
            pass_times_.push_back(wall_);
            return pass_times_.size() <= passes_;
        };
        // The start is noted before the clocks move and the hook runs after, so a hook that
        // changes the store does so before the result of its own task is recorded.
        options.execute = [this](const TaskAction& a) {
            std::string label = action_label(a);
            ran_.push_back(label);
            starts_[label].push_back(wall_);
            advance(run_takes_);
            if (on_action_) on_action_(label);
            return ActionResult{label, "", label.find("fail") == std::string::npos};
        };
        return std::make_unique<BackgroundRunner>(store_, options);
    }

    // A negative amount sets both clocks back, which the table of clock changes needs on its way
    // from October to March.
    void advance(nanoseconds d) {
        wall_ += d;
        mono_ += d;
    }
    // One pass at this wall time (the monotonic clock moves as far); answers what ran.
    std::vector<std::string> pass_at(SysNanos t) {
        advance(t - wall_);
        ran_.clear();
        runner_->pass();
        return ran_;
    }
    // The loop from `start`, for this many passes.
    void run_loop(SysNanos start, std::size_t passes) {
        advance(start - wall_);
        passes_ = passes;
        runner_->run();
    }

    // Without commands the task gets one action named after its id. Tasks that share an id need
    // commands of their own to be told apart in ran_.
    void add(std::string id, TaskSchedule schedule, std::vector<std::string> commands = {},
             bool enabled = true) {
        BackgroundTask t;
        t.id = id;
        t.name = "task " + id;
        t.schedule = std::move(schedule);
        t.enabled = enabled;
        if (commands.empty()) commands.push_back(id);
        for (auto& c : commands) t.actions.push_back(CustomAction{c, nullptr});
        add_background_task(*store_, std::move(t));
    }
    std::optional<std::string> last_run(const std::string& id) {
        for (const auto& t : list_background_tasks(*store_)) {
            if (t.id == id) return t.last_run;
        }
        return std::nullopt;
    }

    SysNanos wall_ = utc(0h);
    Clock::time_point mono_ = Clock::time_point(1000h);
    nanoseconds run_takes_ = 2s;
    std::function<void(const std::string&)> on_action_;
    std::vector<std::string> ran_;
    std::map<std::string, std::vector<SysNanos>> starts_;
    std::vector<SysNanos> pass_times_;
    std::size_t passes_ = 0;
    std::optional<test::ScopedEnv> tz_;
    std::shared_ptr<BackgroundStore> store_;
    std::unique_ptr<BackgroundRunner> runner_;
};

using Labels = std::vector<std::string>;

TEST_F(BackgroundRunnerDue, IntervalsCountFromTheLastStart) {
    // First in the list, so it starts at the very instant its pass began, and the search in
    // pass_times_ below can find it.
    add("hourly", IntervalSchedule{60});
    // Zero minutes is due at every pass, since any elapsed time is at least 0.
    add("always", IntervalSchedule{0});
    add("off", IntervalSchedule{0}, {}, false);
    CapturedLog log;
    run_loop(utc(10h), 130);  // a little over an hour of passes

    // Passes follow 30 s after the previous one ended, runs included.
    ASSERT_EQ(pass_times_.size(), 131u);
    EXPECT_EQ(pass_times_[0], utc(10h, 0min, 30s));
    EXPECT_EQ(starts_["custom: always"].size(), 130u);
    EXPECT_EQ(starts_.count("custom: off"), 0u);
    const auto& hourly = starts_["custom: hourly"];
    // The second pass comes 34 s after the first, as both tasks ran, and later ones follow every
    // 32 s. Pass 113 is at 3586 s, too early, and pass 114 at 3618 s. The 16 passes left do not
    // reach another hour.
    ASSERT_EQ(hourly.size(), 2u);
    EXPECT_EQ(hourly[0], utc(10h, 0min, 30s));
    // The second run: at the first pass that began at least 3600 s after the first start.
    auto second = std::find(pass_times_.begin(), pass_times_.end(), hourly[1]);
    ASSERT_NE(second, pass_times_.end());
    EXPECT_GE(hourly[1] - hourly[0], 3600s);
    EXPECT_LT(*(second - 1) - hourly[0], 3600s);

    auto lines = log.out_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[Kivo] Background task runner started");
    EXPECT_EQ(lines[1], "[Kivo] Running background task: task hourly");
    EXPECT_EQ(lines[2], "[Kivo] Running background task: task always");
}

TEST_F(BackgroundRunnerDue, ARunLongerThanItsIntervalRunsAgainAtTheNextPass) {
    add("minute", IntervalSchedule{1});
    run_takes_ = 5min;
    run_loop(utc(10h), 3);
    // The first run ends at 10:05:30 and the sleep adds 30 s, hence 10:06:00. Intervals missed
    // during a long run are not made up by extra runs.
    EXPECT_EQ(starts_["custom: minute"],
              (std::vector<SysNanos>{utc(10h, 0min, 30s), utc(10h, 6min), utc(10h, 11min, 30s)}));
}

TEST_F(BackgroundRunnerDue, DailyAtLocalTime) {
    add("two", DailySchedule{2, 0});
    // The list takes such times as they are; is_due itself turns down hours above 23 and minutes
    // above 59.
    add("never", DailySchedule{24, 0});
    add("late", DailySchedule{2, 60});
    // 2:00 local is 23:00 UTC the day before.
    EXPECT_EQ(pass_at(utc(2h, 0min, 10s)), Labels{}) << "2:00 UTC is 5:00 here";
    EXPECT_EQ(pass_at(utc(22h, 59min, 45s)), Labels{});
    EXPECT_EQ(pass_at(utc(23h, 0min, 10s)), Labels{"custom: two"});
    // Only 35 s after the start, so the 120 s guard answers first; the local date noted at the
    // start would hold the task back as well.
    EXPECT_EQ(pass_at(utc(23h, 0min, 45s)), Labels{}) << "the second pass in the minute";
    EXPECT_EQ(pass_at(utc(23h, 1min, 15s)), Labels{});
    EXPECT_EQ(pass_at(utc(47h, 0min, 5s)), Labels{"custom: two"}) << "the next day";
    // Hour 24 and minute 60 never come, whatever the time of day.
    for (int i = 0; i < 48 * 60; ++i) {
        // 2880 steps of 30 s make 24 hours, with two looks in each local minute.
        pass_at(wall_ + 30s);
        ASSERT_TRUE(ran_.empty() || ran_ == Labels{"custom: two"}) << ran_.front();
    }
}

// Daily tasks on the nights the clocks change: at most once per local date, and a minute that a
// spring night skips is made up at the first pass after the jump (but not at the first pass of
// a program started after it).
TEST_F(BackgroundRunnerDue, DailyOncePerLocalDateWhenTheClocksChange) {
    // A negative hour reaches into the evening before: -1h and 50min give 23:50 UTC of the
    // previous day.
    auto on = [](year_month_day day, hours h, minutes m = 0min, seconds s = 0s) {
        return SysNanos(sys_days(day) + h + m + s);
    };
    auto every_30s = [](SysNanos from, SysNanos to) {
        std::vector<SysNanos> passes;
        for (SysNanos t = from; t <= to; t += 30s) passes.push_back(t);
        return passes;
    };
    const auto berlin_autumn = 2030y / October / 27;  // 3:00 CEST becomes 2:00 CET at 01:00 UTC
    const auto berlin_spring = 2030y / March / 31;    // 2:00 CET becomes 3:00 CEST at 01:00 UTC
    const auto us_spring = 2030y / March / 10;        // 2:00 EST becomes 3:00 EDT at 07:00 UTC
    const auto ordinary = 2030y / May / 7;
    struct Case {
        const char* what;
        const char* zone;
        DailySchedule at;
        std::vector<SysNanos> passes;
        std::vector<SysNanos> runs;
    };
    // In autumn 2:00 shows at 00:00 UTC and again at 01:00 UTC, where the noted date holds it
    // back. In spring the Berlin clock skips from 2:00 up to, but not including, 3:00: 2:59 is
    // made up at 01:00 UTC, while 3:00 is simply met on the clock at that same instant. With no
    // earlier look, or with equal offsets at both looks, nothing is made up, which gives the two
    // cases without a run.
    const Case cases[] = {
        {"2:00 comes twice in autumn",
         "Europe/Berlin",
         {2, 0},
         every_30s(on(berlin_autumn, -1h, 50min), on(berlin_autumn, 1h, 10min)),
         {on(berlin_autumn, 0h)}},
        {"2:00 is skipped in spring",
         "Europe/Berlin",
         {2, 0},
         every_30s(on(berlin_spring, 0h, 50min), on(berlin_spring, 1h, 10min)),
         {on(berlin_spring, 1h)}},
        {"2:59 is skipped in spring",
         "Europe/Berlin",
         {2, 59},
         every_30s(on(berlin_spring, 0h, 50min), on(berlin_spring, 1h, 10min)),
         {on(berlin_spring, 1h)}},
        {"3:00 comes as usual",
         "Europe/Berlin",
         {3, 0},
         every_30s(on(berlin_spring, 0h, 50min), on(berlin_spring, 1h, 10min)),
         {on(berlin_spring, 1h)}},
        {"2:30 is skipped in a US spring",
         "America/New_York",
         {2, 30},
         every_30s(on(us_spring, 6h, 50min), on(us_spring, 7h, 10min)),
         {on(us_spring, 7h)}},
        {"1:59 comes as usual",
         "America/New_York",
         {1, 59},
         every_30s(on(us_spring, 6h, 50min), on(us_spring, 7h, 10min)),
         {on(us_spring, 6h, 59min)}},
        {"no making up at the program's first pass",
         "Europe/Berlin",
         {2, 0},
         every_30s(on(berlin_spring, 1h, 0min, 10s), on(berlin_spring, 1h, 10min)),
         {}},
        {"a minute passed unseen on an ordinary night",
         "Europe/Berlin",
         {2, 0},
         {on(ordinary, -1h, 59min, 50s), on(ordinary, 0h, 1min)},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tz_.emplace("TZ", c.zone);
        ::tzset();
        remove_background_task(*store_, "daily");
        add("daily", c.at);
        // The id is the same in each case and the cases do not go forward in time, so tables left
        // from the case before would spoil this one.
        runner_ = make_runner();
        starts_.clear();
        for (SysNanos t : c.passes) pass_at(t);
        EXPECT_EQ(starts_["custom: daily"], c.runs);
    }
}

TEST_F(BackgroundRunnerDue, AChangeOfZoneIsSeenAtTheNextPass) {
    add("five", DailySchedule{5, 0});
    // 5:00 is 2:00 UTC three hours east; the zone changes to UTC and nobody tells the runner.
    tz_.emplace("TZ", "UTC0");
    // The test leaves tzset to the pass. In the old zone this instant would read 5:00 and the task
    // would run.
    EXPECT_EQ(pass_at(utc(2h, 0min, 10s)), Labels{});
    EXPECT_EQ(pass_at(utc(5h, 0min, 10s)), Labels{"custom: five"});
}

TEST_F(BackgroundRunnerDue, OnceAtItsInstantAndNeverAgain) {
    add("z", OnceSchedule{"2030-01-05T09:30:00Z"});
    add("offset", OnceSchedule{"2030-01-05T10:30:00+01:00"});
    // With neither seconds nor an offset this is not read as an instant, so the task never comes
    // due.
    add("no seconds", OnceSchedule{"2030-01-05T09:30"});
    add("early", OnceSchedule{"2030-01-05T09:30:00Z"}, {"early"});
    // A run on demand before the instant does not use up the scheduled run.
    advance(utc(9h) - wall_);
    ASSERT_TRUE(background_run_task("early", *store_));
    EXPECT_EQ(last_run("early"), "2030-01-05T09:00:00+00:00");

    EXPECT_EQ(pass_at(utc(9h, 29min, 59s)), Labels{});
    // The run of early recorded at 9:00 lies before its instant, so the task still counts as not
    // done.
    EXPECT_EQ(pass_at(utc(9h, 30min)), (Labels{"custom: z", "custom: offset", "custom: early"}));
    EXPECT_EQ(pass_at(utc(9h, 30min, 40s)), Labels{});
    EXPECT_EQ(pass_at(utc(23h)), Labels{});

    // After a restart: the recorded run is at or after the instant, so the task is done.
    auto reloaded = load_background_store(store_->env());
    store_ = reloaded;
    runner_ = make_runner();
    // The new runner has no start noted, so the last_run read back from the file decides.
    EXPECT_EQ(pass_at(utc(23h, 0min, 30s)), Labels{});
    EXPECT_EQ(last_run("no seconds"), std::nullopt);
}

TEST_F(BackgroundRunnerDue, OnceTaskRecordedBeforeItsInstantRunsAfterARestart) {
    add("later", OnceSchedule{"2030-01-05T12:00:00+00:00"});
    advance(utc(11h) - wall_);
    ASSERT_TRUE(background_run_task("later", *store_));
    auto reloaded = load_background_store(store_->env());
    store_ = reloaded;
    runner_ = make_runner();
    EXPECT_EQ(pass_at(utc(11h, 30min)), Labels{});
    // A pass need not hit the instant: the first one at or after it starts the task.
    EXPECT_EQ(pass_at(utc(12h, 0min, 20s)), Labels{"custom: later"});
}

TEST_F(BackgroundRunnerDue, SharedIdsShareTheStartTable) {
    add("d", IntervalSchedule{5}, {"first"});
    add("d", IntervalSchedule{5}, {"second"});
    // The first run notes a start under the id d; 2 s later the second task finds that start and
    // is short of its 5 minutes.
    EXPECT_EQ(pass_at(utc(10h, 0min, 30s)), Labels{"custom: first"});
    auto tasks = list_background_tasks(*store_);
    EXPECT_TRUE(tasks[0].last_run.has_value());
    EXPECT_FALSE(tasks[1].last_run.has_value());

    remove_background_task(*store_, "d");
    add("z", IntervalSchedule{0}, {"first"});
    add("z", IntervalSchedule{0}, {"second"});
    EXPECT_EQ(pass_at(utc(10h, 1min)), (Labels{"custom: first", "custom: second"}));
    tasks = list_background_tasks(*store_);
    // The runs end at 10:01:02 and 10:01:04. Recording goes to the first task with the id, so the
    // second stamp replaces the first one there.
    EXPECT_EQ(tasks[0].last_run, "2030-01-05T10:01:04+00:00") << "the later run is recorded on the first";
    EXPECT_FALSE(tasks[1].last_run.has_value());
    EXPECT_EQ(peek_background_results(*store_).size(), 3u);
}

TEST_F(BackgroundRunnerDue, ATaskRemovedDuringThePassStillRuns) {
    add("a", IntervalSchedule{0});
    add("b", IntervalSchedule{0});
    // By the time the hook removes b, the pass is already working on its own copy of the list.
    on_action_ = [this](const std::string& label) {
        if (label == "custom: a") remove_background_task(*store_, "b");
    };
    EXPECT_EQ(pass_at(utc(10h, 0min, 30s)), (Labels{"custom: a", "custom: b"}));
    EXPECT_EQ(list_background_tasks(*store_).size(), 1u);
    auto results = peek_background_results(*store_);
    // No task b is left to mark, but its result is added all the same.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].task_id, "b");
}

TEST_F(BackgroundRunnerDue, ResultsAndSummaries) {
    add("none", IntervalSchedule{0});
    auto none = list_background_tasks(*store_)[0];
    none.actions.clear();
    // The executor throws to prove that it is not called for a task without actions; no failures
    // then counts as success.
    auto empty = run_background_task(
        none, [](const TaskAction&) -> ActionResult { throw 1; }, [] { return utc(10h) + 1500us; });
    EXPECT_EQ(
        write_json(to_json(empty)),
        R"({"task_id":"none","task_name":"task none","timestamp":"2030-01-05T10:00:00.001500+00:00","success":true,"summary":"task none: all 0 actions completed successfully","details":[]})");

    add("three", IntervalSchedule{0}, {"one", "two fail", "three"});
    auto three = list_background_tasks(*store_)[1];
    TaskResult r = run_background_task(
        three,
        [this](const TaskAction& a) {
            std::string label = action_label(a);
            ran_.push_back(label);
            return ActionResult{label, "out", label.find("fail") == std::string::npos};
        },
        [] { return utc(10h); });
    EXPECT_EQ(ran_, (Labels{"custom: one", "custom: two fail", "custom: three"}));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.summary, "task three: 1 of 3 actions failed");
    EXPECT_EQ(r.timestamp, "2030-01-05T10:00:00+00:00");
}

}  // namespace
}  // namespace kivo
