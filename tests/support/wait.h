#pragma once

#include <chrono>

namespace kivo::test {

// How long a test waits for an event it expects (a line, an exit, a file) before calling it
// missing: generous, so a loaded machine makes a run slower, never red. Waits end as soon as the
// event comes; a test never asserts that something happened within a time.
inline constexpr std::chrono::seconds kEventWait{90};

}  // namespace kivo::test
