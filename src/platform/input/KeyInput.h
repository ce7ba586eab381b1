// Key presses, queued by the window backend or by scripts and tests, and readable by components for the frame
// that follows. Key names are our own, independent of the window library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

enum class Key : int32_t {
    Unknown = 0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Space,
    Escape,
    Enter,
    Left,
    Right,
    Up,
    Down,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct KeyPress {
    Key key = Key::Unknown;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// The key's name as scripts write it ("1", "space", "escape", "f3", "q"...); Key::Unknown when unknown.
Key KeyFromName(std::string_view name);
std::string_view KeyName(Key key);

// Engine service: GetServices().Get<KeyInput>(). Presses pushed during a frame become visible at the input
// phase of the next frame and stay visible for that whole frame.
class KeyInput {
  public:
    void Push(KeyPress press) { queued_.push_back(press); }
    void Press(Key key, bool ctrl = false) { Push({key, ctrl, false, false}); }

    // Called once per frame at the input phase.
    void BeginFrame() {
        thisFrame_.swap(queued_);
        queued_.clear();
    }
    const std::vector<KeyPress>& PressedThisFrame() const { return thisFrame_; }
    bool WasPressed(Key key) const {
        return std::any_of(thisFrame_.begin(), thisFrame_.end(),
                           [key](const KeyPress& p) { return p.key == key && !p.ctrl && !p.alt; });
    }
    bool WasPressedWithCtrl(Key key) const {
        return std::any_of(thisFrame_.begin(), thisFrame_.end(),
                           [key](const KeyPress& p) { return p.key == key && p.ctrl; });
    }

    // Takes presses out of this frame before anyone reads them (a modal screen keeps them from the stage).
    template <class Drop>
    void DropThisFrame(Drop drop) {
        thisFrame_.erase(std::remove_if(thisFrame_.begin(), thisFrame_.end(), drop), thisFrame_.end());
    }

  private:
    std::vector<KeyPress> queued_;
    std::vector<KeyPress> thisFrame_;
};

class Engine;
// Installs the KeyInput service (if absent) and the hook that begins each frame's presses.
KeyInput& InstallKeyInput(Engine& engine);

}  // namespace platform
