#pragma once
// Clock texts: the RFC 3339 UTC stamp every record carries, its parser, and local date and time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

SysNanos now_utc();

// YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00: no fraction when the sub-second part is
// zero, 3 digits for whole milliseconds, 6 for whole microseconds, else 9. Sorts as text in time order.
std::string rfc3339_utc(SysNanos t);

// Date, "T", "t" or a blank, HH:MM:SS, an optional fraction, then "Z", "z" or a signed HH:MM offset.
std::optional<SysNanos> parse_rfc3339(std::string_view text);

// Local calendar date "YYYY-MM-DD" and local time "HH:MM" in the system's time zone.
std::string local_date_text(SysNanos t);
std::string local_hhmm_text(SysNanos t);

}  // namespace kivo
