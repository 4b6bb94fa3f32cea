#pragma once

namespace test {

// How many times slower than a plain build this build runs the application: a build with the
// address sanitizer checks every memory access, so the runs that give the application a number
// of seconds to search give it that many times more, and the stress runs start fewer copies.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowness = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int kSlowness = 3;
#else
inline constexpr int kSlowness = 1;
#endif
#else
inline constexpr int kSlowness = 1;
#endif

} // namespace test
