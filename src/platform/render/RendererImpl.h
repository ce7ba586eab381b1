// The renderer's inside, shared by its files: RenderTargets.cpp (window and off-screen targets, the frame),
// Drawing.cpp (shapes and tinted textures), WidgetPainter.cpp (the UI walk and the widgets),
// Screenshot.cpp and EventPump.cpp. Not for use outside platform/render.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/PictureCache.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextCache.h"
#include "platform/render/Visibility.h"
#include "platform/ui/UiWalker.h"

namespace platform {

struct ScreenRect;
class UiImage;
class UiSlider;
class UiText;

// Cached textures unused for this many drawn frames are released.
constexpr std::uint64_t kEvictAfterFrames = 600;

Uint8 ColorByte(float value);

struct Renderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* target = nullptr;  // off-screen picture
    bool videoStarted = false;
    WindowRect windowed;  // the window's place when last seen not full screen
    bool fullscreen = false;
    int viewportWidth = 0, viewportHeight = 0;  // the output size the viewport was last set for

    PictureCache pictures;
    TextCache texts;
    UiWalker walker;
    std::vector<SceneObject*> onScreen;  // kept between frames for its capacity
    VisibilityTracker visibility;
    std::uint64_t drawCount = 0;

    ~Impl();

    // RenderTargets.cpp
    void OutputSize(int& width, int& height) const;
    void UpdateScreenSize(Engine& engine) const;
    // Notes the window's place unless it is full screen.
    void NoteWindowPlace();
    void Draw(Engine& engine, Color clear);

    // Drawing.cpp
    void FillRoundedRect(const SDL_FRect& rect, float radius, Color color);
    void DrawTextureTinted(SDL_Texture* texture, const SDL_FRect& dst, Color color);
    void SetClip(const ScreenRect& clip, int width, int height);

    // WidgetPainter.cpp
    void DrawImage(Engine& engine, const UiWidgetNode& node, const UiImage& image);
    void DrawText(const UiNode& node, const UiText& text);
    void DrawSlider(const UiNode& node, const UiSlider& slider);
    // Walks the UI; draws when asked, and collects the objects whose drawn rectangle is on the screen.
    void Walk(Engine& engine, bool draw);
};

}  // namespace platform
