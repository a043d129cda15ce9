/*
 * Tests the daily notes under a fixed time zone and a settable clock, so file names and times are
 * known in advance. Appending is checked through the note's bytes and modes, reading through files
 * the tests write themselves. The zone lives in an environment variable, so the fixture must make
 * the C library re-read it both on entry and on exit.
 */
#include "stores/daily_notes.h"

#include <gtest/gtest.h>

#include <ctime>

#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

using namespace std::chrono;

// Local time is a fixed zone nine hours east of UTC, so local dates differ from UTC ones.
class DailyNotesTest : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        // tz_ is a member and so already set when this runs; the tzset call below makes the C
        // library take it up.
        StoreHomeTest::SetUp();
        ::tzset();
        at(2026y / 3 / 1, 0h + 5min);  // 09:05 local
    }
    void TearDown() override {
        StoreHomeTest::TearDown();
        // The override has to end before the tzset call, or later tests in this process would keep
        // the zone.
        tz_.reset();
        ::tzset();
    }
    void at(year_month_day utc_day, minutes utc_time) {
        SysNanos t = SysNanos(sys_days(utc_day)) + utc_time;
        // The lambda copies t because the local is gone by the time the store reads the clock.
        env_.clock = [t] { return t; };
    }
    std::filesystem::path note(const std::string& date) const {
        return data() / "workspace" / "memory" / (date + ".md");
    }

    // POSIX zone texts count hours west of UTC as positive, so "-9" means nine hours east: 00:05
    // UTC is 09:05 local.
    std::optional<test::ScopedEnv> tz_{std::in_place, "TZ", "JST-9"};
};

TEST_F(DailyNotesTest, AppendsTrimmedLinesToTodaysNote) {
    EXPECT_EQ(append_daily_memory(env_, "  hello  ").value(), "Logged to 2026-03-01.md");
    // The leading U+3000 is a wide space outside ASCII, so this also shows that trimming follows
    // Unicode.
    EXPECT_EQ(append_daily_memory(env_, "\u3000two\nlines\t\n").value(), "Logged to 2026-03-01.md");
    // A blank entry is still logged, as a time stamp followed by nothing.
    EXPECT_EQ(append_daily_memory(env_, " \n ").value(), "Logged to 2026-03-01.md");
    EXPECT_EQ(read(note("2026-03-01")), "[09:05] hello\n[09:05] two\nlines\n[09:05] \n");
    EXPECT_EQ(mode_of(note("2026-03-01")), 0600u);
    EXPECT_EQ(mode_of(data() / "workspace"), 0700u);
}

TEST_F(DailyNotesTest, LocalMidnightStartsANewNote) {
    // 14:59 UTC is 23:59 local, and 15:00 UTC is 00:00 on the next local day, though the UTC date
    // is the same for both.
    at(2026y / 3 / 1, 14h + 59min);
    EXPECT_EQ(append_daily_memory(env_, "before").value(), "Logged to 2026-03-01.md");
    at(2026y / 3 / 1, 15h);
    EXPECT_EQ(append_daily_memory(env_, "after").value(), "Logged to 2026-03-02.md");
    EXPECT_EQ(read(note("2026-03-01")), "[23:59] before\n");
    EXPECT_EQ(read(note("2026-03-02")), "[00:00] after\n");
}

TEST_F(DailyNotesTest, ReadAcceptsOnlyADate) {
    write(note("2026-03-01"), "[09:05] today\n");
    write(note("2026-02-28"), "[10:00] earlier\n");
    write(note("2026-02-27"), "bad \xff utf-8\n");
    // This file is where "../secret" would lead from the notes folder, so an empty answer for that
    // date means the path was refused, not that the file was absent.
    write(data() / "workspace" / "secret.md", "outside\n");
    struct Case {
        std::optional<std::string> date;
        const char* text;
    };
    // "2026-02-2/" has the right length but a slash for a digit, and "2026-02-28 " is one
    // character too long. "2026-12-31" is well formed and has no file.
    const Case cases[] = {
        {std::nullopt, "[09:05] today\n"},
        {"2026-02-28", "[10:00] earlier\n"},
        {"2026-02-27", ""},
        {"2026-12-31", ""},
        {"2026-3-1", ""},
        {"", ""},
        {"../secret", ""},
        {"2026-02-2/", ""},
        {"2026/02/28", ""},
        {"2026-02-28 ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_daily_memory(env_, c.date).value(), c.text) << c.date.value_or("(none)");
}

TEST_F(DailyNotesTest, Failures) {
    // Creating the folder fails silently, so the error that surfaces is the one from opening the
    // note.
    write(data() / "workspace" / "memory", "a file where the folder belongs");
    EXPECT_EQ(append_daily_memory(env_, "x").error(), "Cannot open daily memory: Not a directory");
    EXPECT_EQ(append_daily_memory(no_home_, "x").error(), "No home dir");
    EXPECT_EQ(read_daily_memory(no_home_, std::nullopt).error(), "No home dir");
}

}  // namespace
}  // namespace kivo::stores
