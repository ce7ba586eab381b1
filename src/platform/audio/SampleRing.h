// A single-producer single-consumer ring of floats for moving whole blocks between threads without locks:
// the device callback writes what it rendered, the main thread reads it into the recording.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>

namespace platform {

class SampleRing {
  public:
    // Capacity is rounded up to a power of two. The samples are left uninitialised (only what was written
    // is ever read), so the ring's pages cost no memory until a recording first writes them.
    explicit SampleRing(size_t capacity) {
        size_t size = 2;
        while (size < capacity) size *= 2;
        buffer_.reset(new float[size]);
        size_ = size;
        mask_ = size - 1;
    }
    // Producer. Writes what fits; returns the count written.
    size_t Write(const float* samples, size_t count) {
        size_t tail = tail_.load(std::memory_order_relaxed);
        size_t space = size_ - (tail - head_.load(std::memory_order_acquire));
        count = std::min(count, space);
        for (size_t i = 0; i < count; ++i) buffer_[(tail + i) & mask_] = samples[i];
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }
    // Consumer. Reads up to `count`; returns the count read.
    size_t Read(float* samples, size_t count) {
        size_t head = head_.load(std::memory_order_relaxed);
        size_t available = tail_.load(std::memory_order_acquire) - head;
        count = std::min(count, available);
        for (size_t i = 0; i < count; ++i) samples[i] = buffer_[(head + i) & mask_];
        head_.store(head + count, std::memory_order_release);
        return count;
    }

  private:
    std::unique_ptr<float[]> buffer_;
    size_t size_ = 0;
    size_t mask_ = 0;
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace platform
