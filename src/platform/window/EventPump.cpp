// The window's event pump: pointer, wheel and key events into the input services, a close into a quit
// request.
#include "platform/core/Engine.h"
#include "platform/input/FileDrops.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"
#include "platform/render/RendererImpl.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiTree.h"

namespace platform {

namespace {
Key KeyFromSdl(SDL_Keycode code) {
    // The arithmetic relies on Key listing Digit1 to Digit9, A to Z and F1 to F12 without gaps, as
    // SDL does with its codes. SDLK_3 lies 2 past SDLK_1, so it becomes Digit1 + 2.
    if (code >= SDLK_1 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDLK_1));
    // Handled apart from the range above, so Key::Digit0 may stand anywhere in the enumeration.
    if (code == SDLK_0) return Key::Digit0;
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    if (code >= SDLK_F1 && code <= SDLK_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
            return Key::Enter;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        // Any other key, the keypad's Enter among them, becomes Unknown, which PumpEvents drops.
        default:
            return Key::Unknown;
    }
}
}  // namespace

// Drains the whole SDL queue in one call, handling events in the order they arrived. Without a
// window it returns at once and leaves the queue alone.
void Renderer::PumpEvents(Engine& engine) {
    if (!impl_->window) return;
    impl_->SettleWindowPlace();
    impl_->UpdateScreenSize(engine);
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(impl_->window, &windowWidth, &windowHeight);
    impl_->OutputSize(outputWidth, outputHeight);
    // Mouse coordinates come in window points; the drawable may have more pixels (high-density screens).
    float scaleX = windowWidth > 0 ? static_cast<float>(outputWidth) / static_cast<float>(windowWidth) : 1.0f;
    // A window 800 points wide with an output of 1600 pixels has a scale of 2, so a press at x =
    // 100 is passed on as 200. A window size of zero falls back to 1 rather than dividing by it.
    float scaleY =
        windowHeight > 0 ? static_cast<float>(outputHeight) / static_cast<float>(windowHeight) : 1.0f;
    // May be null, so each pointer case tests it; the window, key and drop events work without it.
    auto* input = engine.GetServices().Get<PointerInput>();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                engine.RequestQuit();
                break;
            case SDL_WINDOWEVENT:
                // SDL can send both this event and SDL_QUIT for the same close, so RequestQuit may
                // be called twice.
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) engine.RequestQuit();
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) impl_->UpdateScreenSize(engine);
                // The window shows only what is presented to it: once uncovered or remade it needs it all.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SHOWN ||
                    event.window.event == SDL_WINDOWEVENT_RESTORED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    impl_->presentAll = true;
                if (event.window.event == SDL_WINDOWEVENT_MOVED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    impl_->NoteWindowPlace();
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Other mouse buttons are ignored, for the press and the release alike, so the two
                // stay paired.
                if (input && event.button.button == SDL_BUTTON_LEFT)
                    input->Down({static_cast<float>(event.button.x) * scaleX,
                                 static_cast<float>(event.button.y) * scaleY});
                break;
            case SDL_MOUSEBUTTONUP:
                if (input && event.button.button == SDL_BUTTON_LEFT)
                    input->Up({static_cast<float>(event.button.x) * scaleX,
                               static_cast<float>(event.button.y) * scaleY});
                break;
            case SDL_MOUSEMOTION:
                if (input)
                    input->Move({static_cast<float>(event.motion.x) * scaleX,
                                 static_cast<float>(event.motion.y) * scaleY});
                break;
            case SDL_MOUSEWHEEL: {
                if (!input) break;
                // The wheel scrolls the scroll views under the pointer.
                Vec2 at = input->Position();
                // SDL counts y positive away from the user and x positive to the right. One notch
                // towards the user (y = -1) and one to the right (x = 1) both give +1, so either
                // wheel axis moves a view the same way.
                float notches = static_cast<float>(event.wheel.x - event.wheel.y);
                WalkUi(engine, [&](const UiNode& node) {
                    if (auto* scroll = node.object->GetComponent<UiScrollView>())
                        if (scroll->IsActiveAndEnabled() && node.rect.Contains(at)) scroll->Wheel(notches);
                    // The walk goes on below a scroll view that took the wheel, so a nested one
                    // under the pointer gets the same notches.
                    return true;
                });
                break;
            }
            case SDL_KEYDOWN:
                if (auto* keys = engine.GetServices().Get<KeyInput>()) {
                    Key key = KeyFromSdl(event.key.keysym.sym);
                    // Holding a key down pushes it once, as SDL marks the repeats. The modifiers
                    // are those held at the moment of the press, and either the left or the right
                    // key of a pair counts.
                    if (key != Key::Unknown && !event.key.repeat)
                        keys->Push({key, (event.key.keysym.mod & KMOD_CTRL) != 0,
                                    (event.key.keysym.mod & KMOD_SHIFT) != 0,
                                    (event.key.keysym.mod & KMOD_ALT) != 0});
                }
                break;
            // A drop arrives as a begin, an event for each file and a complete, which lets the
            // service gather the files as one group.
            case SDL_DROPBEGIN:
                if (auto* drops = engine.GetServices().Get<FileDrops>()) drops->Begin();
                break;
            case SDL_DROPFILE:
                if (auto* drops = engine.GetServices().Get<FileDrops>()) drops->Add(event.drop.file);
                // SDL hands over ownership of this string, so it is freed whether or not a
                // FileDrops service exists, and only after Add has read it.
                SDL_free(event.drop.file);
                break;
            case SDL_DROPCOMPLETE:
                if (auto* drops = engine.GetServices().Get<FileDrops>()) drops->Complete();
                break;
            default:
                break;
        }
    }
}

}  // namespace platform
