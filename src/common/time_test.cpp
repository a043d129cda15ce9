#include "common/time.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace kivo {
namespace {

using namespace std::chrono;

SysNanos at(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns = 0) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

TEST(Time, Rfc3339FractionRule) {
    struct Case {
        long long ns;
        const char* text;
    };
    const Case cases[] = {
        {0, "2026-03-01T09:15:02+00:00"},
        {123000000, "2026-03-01T09:15:02.123+00:00"},
        {100000000, "2026-03-01T09:15:02.100+00:00"},
        {123456000, "2026-03-01T09:15:02.123456+00:00"},
        {1000, "2026-03-01T09:15:02.000001+00:00"},
        {123456700, "2026-03-01T09:15:02.123456700+00:00"},
        {1, "2026-03-01T09:15:02.000000001+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(at(2026, 3, 1, 9, 15, 2, c.ns)), c.text) << c.ns;
    EXPECT_EQ(rfc3339_utc(at(1970, 1, 1, 0, 0, 0)), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(rfc3339_utc(at(2024, 2, 29, 23, 59, 59, 999999999)), "2024-02-29T23:59:59.999999999+00:00");
}

TEST(Time, Rfc3339TextsSortInTimeOrder) {
    auto base = at(2026, 3, 1, 9, 15, 2);
    EXPECT_LT(rfc3339_utc(base), rfc3339_utc(base + nanoseconds(1)));
    EXPECT_LT(rfc3339_utc(base + milliseconds(5)), rfc3339_utc(base + seconds(1)));
}

TEST(Time, ParsesRfc3339) {
    struct Case {
        const char* text;
        std::optional<SysNanos> when;
    };
    const Case cases[] = {
        {"2026-03-01T09:15:02Z", at(2026, 3, 1, 9, 15, 2)},
        {"2026-03-01t09:15:02z", at(2026, 3, 1, 9, 15, 2)},
        {"2026-03-01 09:15:02+00:00", at(2026, 3, 1, 9, 15, 2)},
        {"2026-03-01T09:15:02.5+02:00", at(2026, 3, 1, 7, 15, 2, 500000000)},
        {"2026-03-01T09:15:02.123456789-01:30", at(2026, 3, 1, 10, 45, 2, 123456789)},
        {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
        {"2026-03-01T09:15", std::nullopt},     // no seconds
        {"2026-03-01T09:15:02", std::nullopt},  // no offset
        {"2026-03-01T09:15:02.Z", std::nullopt},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T09:15:02+0200", std::nullopt},
        {"2026-03-01T09:15:02Z ", std::nullopt},
        {"", std::nullopt},
        {"not a date", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.when) << c.text;
    auto t = at(2026, 12, 14, 9, 0, 1, 42000);
    EXPECT_EQ(parse_rfc3339(rfc3339_utc(t)), t);
}

TEST(Time, LocalDateAndTimeFollowTheTimeZone) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    auto t = at(2026, 12, 31, 20, 5, 0);  // 05:05 on Jan 1 in Tokyo
    EXPECT_EQ(local_date_text(t), "2027-01-01");
    EXPECT_EQ(local_hhmm_text(t), "05:05");
    // A change of zone is seen without anyone calling tzset.
    ::setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(local_date_text(t), "2026-12-31");
    EXPECT_EQ(local_hhmm_text(t), "15:05");
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace kivo
