/*
 * Replaces getaddrinfo so that chosen names block on a shared condition variable while others go
 * to the next resolver in link order. Tests steer the blocked threads through one flag and read
 * two counters, under one mutex.
 */
#include "support/HangingLookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <mutex>
#include <string_view>

namespace testing_support {
namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int started = 0;
    int blocked = 0;
};

State& Shared() {
    static State* state = new State;  // never destroyed: resolver threads may outlive main
    return *state;
}

// The leading dot counts: "never.hang.test" matches, "hang.test" does not.
bool Hangs(const char* node) { return node && std::string_view(node).ends_with(".hang.test"); }

}  // namespace

int HangingLookup::Started() {
    std::lock_guard lock(Shared().mutex);
    return Shared().started;
}
int HangingLookup::Blocked() {
    std::lock_guard lock(Shared().mutex);
    return Shared().blocked;
}
void HangingLookup::Release() {
    std::lock_guard lock(Shared().mutex);
    Shared().released = true;
    Shared().changed.notify_all();
}
void HangingLookup::Hold() {
    std::lock_guard lock(Shared().mutex);
    // A woken lookup that has not yet rechecked the flag goes back to waiting.
    Shared().released = false;
}
bool HangingLookup::Released() {
    std::lock_guard lock(Shared().mutex);
    return Shared().released;
}

}  // namespace testing_support

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using Resolver = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static auto system = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!testing_support::Hangs(node)) return system ? system(node, service, hints, result) : EAI_FAIL;
    auto& state = testing_support::Shared();
    std::unique_lock lock(state.mutex);
    ++state.started;
    ++state.blocked;
    // Waiting gives up the mutex, so Release and the counters stay reachable.
    state.changed.wait(lock, [&] { return state.released; });
    --state.blocked;
    return EAI_NONAME;
}
