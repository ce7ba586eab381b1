// A scene event: a list of calls bound in the scene, raised by a component in the order they were bound.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace platform {

class SceneEvent {
  public:
    using Call = std::function<void()>;

    void Bind(Call call) { calls_.push_back(std::move(call)); }
    void Clear() { calls_.clear(); }

    // A call that binds or clears during the raise changes the next raise, not this one.
    void Raise() const {
        auto calls = calls_;
        for (const auto& call : calls)
            if (call) call();
    }

  private:
    std::vector<Call> calls_;
};

}  // namespace platform
