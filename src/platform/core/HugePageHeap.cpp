#include "platform/core/HugePageHeap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/Sanitizers.h"

#if defined(__linux__) && defined(__GLIBC__) && !defined(CATSTAGE_ADDRESS_SANITIZER) && \
    !defined(CATSTAGE_THREAD_SANITIZER)
#define CATSTAGE_HUGE_PAGE_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#else
#define CATSTAGE_HUGE_PAGE_HEAP 0
#endif

namespace platform {

#if CATSTAGE_HUGE_PAGE_HEAP

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// The heap grows and shrinks by this much beyond what it needs: pages not yet touched take no memory.
constexpr int kTopPad = 32 << 20;
// Blocks up to this size stay on the heap (a picture's texels, a window-sized surface); larger ones (the
// song's layers, read once per pass) keep mappings of their own.
constexpr int kMappedFrom = 8 << 20;

bool on = false;
std::uintptr_t heapStart = 0;  // 0: not found yet
std::uintptr_t advisedEnd = 0;

// Where the heap starts, from the process's own map of its memory; 0 when it has none.
std::uintptr_t FindHeapStart() {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return 0;
    char line[512];
    std::uintptr_t start = 0;
    while (std::fgets(line, sizeof line, maps)) {
        if (!std::strstr(line, "[heap]")) continue;
        unsigned long long from = 0;
        if (std::sscanf(line, "%llx-", &from) == 1) start = static_cast<std::uintptr_t>(from);
        break;
    }
    std::fclose(maps);
    return start;
}

}  // namespace

void HugePageHeap::Start() {
    mallopt(M_TOP_PAD, kTopPad);
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    on = true;
    // Grown now by a block and its pad, then shrunk back to the pad as the block goes: the advice then
    // covers the pages before anything is put on them, so they come as huge pages from the first touch
    // (pages already touched are merged into huge ones later, by the kernel's own scan).
    void* volatile block = std::malloc(kMappedFrom - 4096);  // (kept from being left out as unused)
    std::free(block);
    Follow();
}

void HugePageHeap::Follow() {
    if (!on) return;
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end == advisedEnd) return;
    advisedEnd = end;
    if (!heapStart) heapStart = FindHeapStart();
    if (!heapStart) return;
    // Whole huge pages only: the kernel backs an advised range with them where it holds whole ones.
    const std::uintptr_t from = (heapStart + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = end & ~(kHugePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

#else

void HugePageHeap::Start() {}
void HugePageHeap::Follow() {}

#endif

}  // namespace platform
