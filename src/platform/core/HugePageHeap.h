// The heap on huge pages: a window's frame reads the scene's objects, the pictures' texels and the kept
// poses, spread over tens of megabytes, after a sleep in which other programs have taken the processor. On
// pages of 4 KiB each of those reads may first walk the page tables, whose entries have left the caches
// too; on pages of 2 MiB the whole heap takes a few dozen entries. Where the kernel leaves transparent huge
// pages to the program ("madvise", as many distributions set it), the heap asks for them; where it gives
// them to every program or to none, asking changes nothing.
#pragma once

namespace platform {

class HugePageHeap {
  public:
    // Lets the heap grow in steps of many huge pages, keeps large blocks on it rather than in mappings of
    // their own, and asks for huge pages under it. Called first thing, before the program fills its heap.
    // Does nothing under a sanitizer, whose allocator keeps its own heap.
    static void Start();
    // Asks for huge pages under the heap grown since the last call: cheap when it has not grown. Called once
    // a frame.
    static void Follow();
};

}  // namespace platform
