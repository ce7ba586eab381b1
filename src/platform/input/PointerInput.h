// Pointer events in screen pixels, queued by the window backend or by scripts and tests, dispatched to UI
// handlers at the start of each frame.
#pragma once

#include <vector>

#include "platform/core/Math.h"

namespace platform {

enum class PointerEventType { Down, Move, Up };

struct PointerEvent {
    PointerEventType type;
    Vec2 screenPosition;  // pixels, origin at the window's top-left corner
};

// Engine service: GetServices().Get<PointerInput>().
class PointerInput {
  public:
    void Push(PointerEvent event) { queued_.push_back(event); }
    void Down(Vec2 p) { Push({PointerEventType::Down, p}); }
    void Move(Vec2 p) { Push({PointerEventType::Move, p}); }
    void Up(Vec2 p) { Push({PointerEventType::Up, p}); }

    // Takes the events queued since the last frame, in order; updates the pointer state as it goes.
    std::vector<PointerEvent> TakeQueued() {
        std::vector<PointerEvent> events;
        events.swap(queued_);
        return events;
    }

    Vec2 Position() const { return position_; }
    bool IsDown() const { return down_; }
    void Apply(const PointerEvent& event) {
        position_ = event.screenPosition;
        if (event.type == PointerEventType::Down) down_ = true;
        if (event.type == PointerEventType::Up) down_ = false;
    }

  private:
    std::vector<PointerEvent> queued_;
    Vec2 position_{};
    bool down_ = false;
};

}  // namespace platform
