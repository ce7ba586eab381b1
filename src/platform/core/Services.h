// The engine's service registry: one shared instance per type, looked up by that type.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Engine-wide services (audio, renderer, input, preferences...) looked up by type. Each type is given a
// small number (its slot) the first time it is named, so a lookup is an index into a vector rather than a
// search by the type's name: services are looked up every frame.
class Services {
  public:
    template <class T>
    T* Get() const {
        std::size_t slot = SlotOf<T>();
        return slot < entries_.size() ? static_cast<T*>(entries_[slot].get()) : nullptr;
    }
    template <class T>
    T& Set(std::shared_ptr<T> service) {
        T& ref = *service;
        std::size_t slot = SlotOf<T>();
        if (slot >= entries_.size()) entries_.resize(slot + 1);
        entries_[slot] = std::move(service);
        return ref;
    }
    void Clear() {
        // Released one at a time: a service's destructor that looks another up finds it, or nothing.
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) it->reset();
        entries_.clear();
    }

  private:
    static std::size_t NextSlot() {
        static std::atomic<std::size_t> next{0};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    template <class T>
    static std::size_t SlotOf() {
        static const std::size_t slot = NextSlot();
        return slot;
    }

    std::vector<std::shared_ptr<void>> entries_;
};

}  // namespace platform
