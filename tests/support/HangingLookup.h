// Host names that never resolve: while this program runs, a lookup of any name ending in ".hang.test"
// blocks in the system resolver until Release (then fails as an unknown name), as a lookup does when the
// name server never answers. Every other name resolves as usual. Linking HangingLookup.cpp into a program
// replaces the C library's getaddrinfo for the whole program.
#pragma once

namespace testing_support {

inline constexpr const char* kHangingHost = "never.hang.test";

class HangingLookup {
  public:
    // Lookups started since the program began, and those still blocked.
    static int Started();
    static int Blocked();
    // Lets every blocked lookup (and every later one) fail at once; Hold makes later ones block again.
    static void Release();
    static void Hold();
    static bool Released();
};

}  // namespace testing_support
