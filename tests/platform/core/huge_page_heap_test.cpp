// The heap asks for huge pages under all it grows to, and keeps blocks of a megabyte on it: read back from
// the process's own map of its memory, where an advised mapping carries the flag "hg".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/HugePageHeap.h"
#include "platform/core/Sanitizers.h"

namespace {

struct Mapping {
    std::uintptr_t from = 0, to = 0;
    bool advised = false;
};

std::vector<Mapping> Mappings() {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<Mapping> mappings;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.rfind("VmFlags:", 0) == 0) {
            if (!mappings.empty()) mappings.back().advised = (line + " ").find(" hg ") != std::string::npos;
        } else if (head >> std::hex >> from >> dash >> to && dash == '-') {
            mappings.push_back({static_cast<std::uintptr_t>(from), static_cast<std::uintptr_t>(to), false});
        }
    }
    return mappings;
}

}  // namespace

TEST(HugePageHeapTest, EveryMegabyteTheHeapGrowsToIsAdvisedForHugePages) {
#if defined(CATSTAGE_ADDRESS_SANITIZER) || defined(CATSTAGE_THREAD_SANITIZER)
    GTEST_SKIP() << "a sanitizer's allocator keeps its own heap";
#endif
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    platform::HugePageHeap::Start();
    // Three times the step the heap grows by, a frame's check after each block.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 96; ++i) {
        blocks.emplace_back(new char[1 << 20]);
        std::memset(blocks.back().get(), 1, 1 << 20);
        platform::HugePageHeap::Follow();
    }
    const std::vector<Mapping> mappings = Mappings();
    // The first and last few may share a huge page with what lies beyond the heap's whole ones.
    for (int i = 4; i < 92; ++i) {
        const auto at = reinterpret_cast<std::uintptr_t>(blocks[static_cast<size_t>(i)].get());
        bool advised = false;
        for (const Mapping& mapping : mappings)
            if (at >= mapping.from && at + (1 << 20) <= mapping.to) advised = mapping.advised;
        EXPECT_TRUE(advised) << "block " << i << " at " << std::hex << at;
    }
}
