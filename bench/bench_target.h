// What every benchmark line names and times with: the target it was built for
// and the clock.
#pragma once

#include <chrono>

namespace bench {

#if defined(_WIN32)
inline constexpr const char* kTarget = "win32";
#else
inline constexpr const char* kTarget = "native";
#endif

using Clock = std::chrono::steady_clock;

}  // namespace bench
