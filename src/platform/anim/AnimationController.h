// An object's animation state: named bool, float and int parameters that small visual behaviours read.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Component.h"

namespace platform {

class AnimationController : public Component {
  public:
    void SetBool(std::string_view name, bool value) { Set(name, value); }
    void SetFloat(std::string_view name, float value) { Set(name, value); }
    void SetInt(std::string_view name, int value) { Set(name, value); }

    // A parameter never set, or set with another type, reads as the fallback.
    bool GetBool(std::string_view name, bool fallback = false) const { return Read(name, fallback); }
    float GetFloat(std::string_view name, float fallback = 0) const { return Read(name, fallback); }
    int GetInt(std::string_view name, int fallback = 0) const { return Read(name, fallback); }
    bool HasParameter(std::string_view name) const { return parameters_.find(name) != parameters_.end(); }

  private:
    using Value = std::variant<bool, float, int>;
    void Set(std::string_view name, Value value) { parameters_.insert_or_assign(std::string(name), value); }
    template <class T>
    T Read(std::string_view name, T fallback) const {
        auto it = parameters_.find(name);
        if (it == parameters_.end()) return fallback;
        if (const T* typed = std::get_if<T>(&it->second)) return *typed;
        return fallback;
    }

    std::map<std::string, Value, std::less<>> parameters_;
};

}  // namespace platform
