// The renderer: draws every canvas into a resizable window or into an off-screen picture, and saves what it
// drew as PNG. A screenshot needs no display: the off-screen target is a software surface.
//
// Owns the window, its events (pointer input, closing), the picture and font caches and the visibility
// events. It does not own layout or hit tests (platform/ui) or the frame loop (the engine calls it in its
// render phase).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/render/WindowFit.h"

namespace platform {

class Engine;

// How a window opens: its shape (which sets its default size on the display and its minimum size), the place
// it had when it last closed, and whether it was full screen then.
struct WindowOpening {
    WindowShape shape;
    std::optional<WindowRect> remembered;
    bool fullscreen = false;
};

// Engine service: GetServices().Get<Renderer>().
class Renderer {
  public:
    // Opens a resizable, high-density-aware window at the remembered place when it is still on a display,
    // otherwise at the largest size of the shape that fits the usable area of the first display; nullptr
    // (with an error line) when no display can be had.
    static std::unique_ptr<Renderer> OpenWindow(const std::string& title, const WindowOpening& opening);
    // Draws into memory only.
    static std::unique_ptr<Renderer> OpenOffscreen(int widthPixels, int heightPixels);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool HasWindow() const;
    int WidthPixels() const;
    int HeightPixels() const;
    // Window only: where the window stands when it is not full screen (as last seen) and whether it is full
    // screen now; false off-screen.
    bool WindowPlace(WindowRect& windowed, bool& fullscreen) const;
    // Window only: full screen on the window's display, or back to its place. F11 (the key) toggles it
    // in the render phase.
    void SetFullscreen(bool on);
    // Off-screen only: the size of the picture drawn from now on.
    void SetOffscreenSize(int widthPixels, int heightPixels);
    Color clearColor{0.09f, 0.05f, 0.16f, 1};
    // SVG pictures are drawn only from under this folder, the program's own art (by default the built-in
    // assets); a picture from anywhere else must be PNG or JPEG, as the SVG decoder is not safe on files
    // from outside.
    void SetSvgArtFolder(const std::string& folder);

    // The render phase of a frame: a window draws and shows the frame; an off-screen renderer only tracks
    // visibility and draws when a screenshot asks for it.
    void RenderPhase(Engine& engine);
    // Draws the current state of every canvas into the target.
    void DrawFrame(Engine& engine);
    // Draws the current state and writes it to a PNG file; false (with an error line) when it cannot.
    bool SaveScreenshot(Engine& engine, const std::string& pngPath);

    // Window only: turns pending window events into pointer events (PointerInput service) and a close into a
    // quit request. Keeps the ScreenSize service at the drawable size. Lives with the window:
    // platform/window.
    void PumpEvents(Engine& engine);

    // How many pictures were decoded so far (the cache's misses), for tests of the cache.
    int PicturesDecoded() const;
    // The cache of turned pictures (a turning record, swaying cats): what it holds now, and the slowest
    // drawing of a turned picture so far.
    struct TurnedCacheStats {
        std::size_t pictures = 0;
        std::size_t bytes = 0;
        std::uint64_t made = 0;  // so far, the cache's misses
        double worstDrawMilliseconds = 0;
    };
    TurnedCacheStats TurnedCache() const;
    // Starts the slowest turned drawing over from now.
    void ResetWorstTurn();

    // What the drawing of frames cost since the last ResetDrawStats: each frame draws again only the pixels
    // where something changed, from the widgets that touch them.
    struct DrawStats {
        std::uint64_t frames = 0;         // DrawFrame calls
        std::uint64_t framesChanged = 0;  // of them, frames where something was drawn
        double damagedPixels = 0;         // canvas pixels drawn again, summed over frames
        double canvasPixels = 0;          // the canvas's pixels, summed over frames
        // With SetTimeOperations on: time spent in operations, and in the unchanged ones among them.
        double operationMilliseconds = 0;
        double unchangedMilliseconds = 0;
        // Of the unchanged time: copying the static layers into the areas drawn again.
        double baseCopyMilliseconds = 0;
        // Time spent walking the UI and turning its widgets into operations, in drawn frames.
        double walkMilliseconds = 0;
        // Scaled or turned pictures drawn from a kept pose (an animation met again) instead of sampled.
        std::uint64_t posedDraws = 0;
    };
    DrawStats Drawing() const;
    // Bytes of pixels the renderer holds, by what holds them.
    struct HeldBytes {
        std::size_t pictures = 0, texts = 0, shapes = 0, shadows = 0, turned = 0;
        std::size_t posed = 0;   // kept poses of dancing pictures
        std::size_t frames = 0;  // the canvas, the frame, the static layers and a held picture
        std::size_t Total() const { return pictures + texts + shapes + shadows + turned + posed + frames; }
    };
    HeldBytes Held() const;
    void ResetDrawStats();
    // Every frame drawn whole, as if nothing could be kept (for comparing pixels and costs).
    void SetRedrawEverything(bool on);
    // Whether the poses of scaled or turned pictures that come back are kept drawn (on unless turned off,
    // for comparing pixels and costs).
    void SetKeepPoses(bool on);
    // Times each drawing operation for DrawStats (costs a clock reading per operation).
    void SetTimeOperations(bool on);

  private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Opens an address through the display library's own opener; true when it reports that it did.
bool OpenAddressThroughDisplay(const std::string& address);

// The full path of the UI font (DejaVu Sans, regular or bold).
std::string UiFontPath(bool bold);

}  // namespace platform
