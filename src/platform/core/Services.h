// The engine's service registry: one shared instance per type, looked up by that type.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace platform {

// Engine-wide services (audio, renderer, input, preferences...) looked up by type.
class Services {
  public:
    template <class T>
    T* Get() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        return it == entries_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    T& Set(std::shared_ptr<T> service) {
        T& ref = *service;
        entries_[std::type_index(typeid(T))] = std::move(service);
        return ref;
    }
    void Clear() { entries_.clear(); }

  private:
    std::map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace platform
