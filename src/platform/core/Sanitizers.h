#pragma once

// Which sanitizer a build runs under, told the same way by GCC (its __SANITIZE_*__ macros) and Clang (its
// __has_feature checks). Code that must behave differently under one (keeping fewer things for reuse, taking
// a shorter horizon) asks these.
#if defined(__SANITIZE_ADDRESS__)
#define CATSTAGE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CATSTAGE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define CATSTAGE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CATSTAGE_THREAD_SANITIZER 1
#endif
#endif
