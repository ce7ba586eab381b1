// The UI walk of a frame: images, sliders and texts painted in draw order, and the visibility events.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/ImageStore.h"
#include "platform/render/RendererImpl.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiSlider.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiWalker.h"

namespace platform {
namespace {
// Pictures up to this many texels, blended at their own size, are drawn by our own loop (see DrawImage).
constexpr int kOwnBlendMaxTexels = 128 * 128;

// Packs the colour as 0xRRGGBB and leaves the alpha out. DrawText asks for its pictures by this
// value and passes the alpha when copying, so a fading text keeps asking for the same picture.
Uint32 Rgb(Color color) {
    return (Uint32{ColorByte(color.r)} << 16) | (Uint32{ColorByte(color.g)} << 8) | ColorByte(color.b);
}
}  // namespace

// Chooses the cheapest way to draw the image. Without a sprite it fills a rounded rectangle. A
// picture near its drawn size is copied on whole pixels, a turned one goes through DrawTurned, and
// a scaled one is sampled as it is drawn. Pictures without `pixels` are left to SDL through their
// texture.
void Renderer::Impl::DrawImage(Engine& engine, const UiWidgetNode& node, const UiImage& image,
                               const GraphicsSettings* settings) {
    Color color = image.color;
    // Only the colour darkens, so a pressed button is as see-through as before.
    if (node.button && node.button->IsPressed()) {
        color.r *= 0.8f;
        color.g *= 0.8f;
        color.b *= 0.8f;
    }
    if (color.a <= 0) return;
    SDL_FRect dst = ToCanvas(node.rect);
    if (image.sprite.empty()) {
        // The radius follows the vertical scale alone; fabs keeps it positive when the frame is
        // mirrored by a negative scale.
        float radiusPixels =
            image.cornerRadius * std::fabs(node.frame.scale.y) * node.camera.pixelsPerUnit * scaleY;
        FillRoundedRect(dst, radiusPixels, color);
        return;
    }
    // Walk sets walkStore and nodeLookups for its drawing calls. A call made outside them finds no
    // lookups and asks the engine for the store.
    const ImageStore* store = nodeLookups ? walkStore : engine.GetServices().Get<ImageStore>();
    const PictureCache::Picture* picture =
        pictures.Find(renderer, store, image.sprite, dst.w, dst.h, drawCount, !image.preserveAspect,
                      nodeLookups ? &nodeLookups->picture : nullptr);
    if (!picture) return;
    // The smaller ratio makes the whole picture fit: 200 x 100 in a 100 x 100 box gives min(0.5,
    // 1) = 0.5, so 100 x 50. The pivot shares out the 50 left over, and at pivot.y 0.5 the picture
    // moves down by 25. The size test keeps zero out of the divisions.
    if (image.preserveAspect && picture->width > 0 && picture->height > 0) {
        float fit =
            std::min(dst.w / static_cast<float>(picture->width), dst.h / static_cast<float>(picture->height));
        float width = static_cast<float>(picture->width) * fit;
        float height = static_cast<float>(picture->height) * fit;
        dst = {dst.x + (dst.w - width) * node.frame.pivot.x, dst.y + (dst.h - height) * node.frame.pivot.y,
               width, height};
    }
    // Comes after the fit, to get the fitted rectangle, and before the picture, which has to cover
    // the shadow.
    if (image.castsShadow && settings) DrawShadows(node, *picture, dst, *settings);
    bool faded = color.a < 1.0f;
    bool smooth = !settings || settings->SmoothPictures();
    SDL_ScaleMode scale = smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    // An opaque picture can replace what is under it, but a fade brings the canvas into the result
    // and needs blending.
    SDL_BlendMode blend = picture->opaque && !faded ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    SDL_Color tint{ColorByte(color.r), ColorByte(color.g), ColorByte(color.b), ColorByte(color.a)};
    bool turned = std::fabs(node.angleDegrees) >= 0.01f;
    // A picture made at about the drawn size lands on whole pixels, so it is copied rather than scaled.
    bool drawnSize = std::fabs(dst.w - static_cast<float>(picture->width)) < 2.0f &&
                     std::fabs(dst.h - static_cast<float>(picture->height)) < 2.0f;
    // The difference of less than two pixels is shared out by the pivot before rounding. With x
    // 10.4, width 101.5, a picture 100 wide and pivot 0.5, the left edge is 10.4 + 0.75 = 11.15,
    // so 11.
    if (drawnSize && !turned) {
        float width = static_cast<float>(picture->width), height = static_cast<float>(picture->height);
        dst = {std::round(dst.x + (dst.w - width) * node.frame.pivot.x),
               std::round(dst.y + (dst.h - height) * node.frame.pivot.y), width, height};
        if (picture->pixels && blend == SDL_BLENDMODE_BLEND &&
            picture->width * picture->height <= kOwnBlendMaxTexels) {
            // Blended texel for texel by our own loop, many times quicker than SDL's blended copy: such
            // pictures (the stage's spots under the cats) are drawn again wherever a cat moves over them.
            EmitTransformed(picture->Padded(), picture->serial, dst, 0, {0, 0}, tint, false);
            return;
        }
    } else if (picture->pixels && turned && !picture->manySizes) {
        DrawTurned(*picture, dst, node.angleDegrees, node.frame.pivot, tint, smooth);
        return;
    } else if (picture->pixels) {
        // Scaled, or turned while its size keeps changing (a squashing cat: its poses seldom repeat, so
        // it is turned as it is drawn rather than kept turned at every size).
        EmitTransformed(picture->Padded(), picture->serial, dst, turned ? node.angleDegrees : 0.0f,
                        {dst.w * node.frame.pivot.x, dst.h * node.frame.pivot.y}, tint, smooth);
        return;
    } else if (turned) {
        DrawOp op;
        op.kind = DrawOp::Kind::CopyTurned;
        op.texture = picture->texture;
        op.serial = picture->serial;
        op.rect = dst;
        // SDL turns clockwise on screen; our angles turn counter-clockwise.
        op.angle = -node.angleDegrees;
        // In pixels from the rectangle's top-left corner, not as a share of its size.
        op.pivot = {dst.w * node.frame.pivot.x, dst.h * node.frame.pivot.y};
        op.color = tint;
        op.blend = blend;
        op.scale = scale;
        op.exact = false;
        Emit(op);
        return;
    }
    // Reached by unturned pictures only: those at their drawn size that our own loop did not take,
    // and scaled ones without `pixels`.
    EmitCopy(picture->texture, picture->serial, picture->width, picture->height, dst, tint, blend, scale,
             picture->content);
}

// Keeps a turned copy of the picture for each key and draws it unscaled. The copy is made in white
// and the tint is applied when it is emitted, so a change of colour or fade needs no new copy.
void Renderer::Impl::DrawTurned(const PictureCache::Picture& picture, const SDL_FRect& dst,
                                float angleDegrees, Vec2 pivot, SDL_Color tint, bool smooth) {
    auto started = std::chrono::steady_clock::now();
    TurnedKey key;
    key.texture = picture.texture;
    // Whole steps within one turn: -90 and 270 degrees are one picture.
    constexpr int kStepsPerTurn = static_cast<int>(360.0f / kTurnStepDegrees);
    // The remainder keeps the sign of a negative angle, hence the correction below: step -1
    // becomes the last step of the turn. An angle that rounds up to a full turn comes back to step
    // 0.
    key.turnSteps = static_cast<int>(std::lround(angleDegrees / kTurnStepDegrees)) % kStepsPerTurn;
    if (key.turnSteps < 0) key.turnSteps += kStepsPerTurn;
    // Sizes are rounded to whole pixels so that small changes share one copy; a width of 0.3
    // rounds to 0 and is raised to 1, so the box is never empty.
    key.width = std::max(1, static_cast<int>(std::lround(dst.w)));
    key.height = std::max(1, static_cast<int>(std::lround(dst.h)));
    // Thousandths as integers (0.5 becomes 500) give the map exact keys that float noise does not
    // split.
    key.pivotX = static_cast<int>(std::lround(pivot.x * 1000));
    key.pivotY = static_cast<int>(std::lround(pivot.y * 1000));
    key.smooth = smooth;
    TurnedPicture& entry = FindOrReuse(turned, spareTurned, key, ResetKeepingTexels<TurnedPicture>);
    if (!entry.Made()) {
        // Room is made before the new picture is added (which may pass the budget by itself alone).
        TrimTurned(kTurnedBudgetBytes);
        float width = static_cast<float>(key.width), height = static_cast<float>(key.height);
        SDL_FPoint center{width * pivot.x, height * pivot.y};
        // Taken from the key and not from the angle asked for, so the copy suits every angle that
        // rounds to the same step.
        float turnedDegrees = static_cast<float>(key.turnSteps) * kTurnStepDegrees;
        // The turned picture reaches one pixel past the box, for the smooth samples at its edge.
        const TransformedBox box = BoxOf(SDL_FRect{0, 0, width, height}, turnedDegrees, center);
        entry.offsetX = box.left - 1;
        entry.offsetY = box.top - 1;
        // With box.left -20 and box.right 120 the offset is -21 and the width 120 + 1 + 21 = 142:
        // the box's 140 pixels and one more on each side.
        const int turnedWidth = box.right + 1 - entry.offsetX;
        const int turnedHeight = box.bottom + 1 - entry.offsetY;
        // Moves the unturned box by the offset so that nothing falls at a negative position. With
        // an offset of -21 it starts at 21, and the turned edge at -20 lands in column 1.
        SDL_FRect at{static_cast<float>(-entry.offsetX), static_cast<float>(-entry.offsetY), width, height};
        DrawPremultiplied(picture.Padded(), entry.texels, SDL_Rect{0, 0, turnedWidth, turnedHeight}, at,
                          turnedDegrees, center, Color{1, 1, 1, 1}, smooth);
        // An entry reused from the spares gets a new serial too, so it does not carry on its
        // former picture's.
        entry.serial = NewPictureSerial();
        // Added once the texels have their size; ReleaseTurned takes the same Bytes() off again.
        turnedBytes += entry.Bytes();
        ++turnedMade;
    }
    // Also protects the entry: TrimTurned passes over whatever was used at the current drawCount.
    entry.lastUsed = drawCount;
    // The corner is rounded before the whole-number offset is added, so the copy stays on the
    // pixel grid: 100.6 with offset -21 gives 101 - 21 = 80.
    SDL_FRect at{static_cast<float>(std::lround(dst.x) + entry.offsetX),
                 static_cast<float>(std::lround(dst.y) + entry.offsetY),
                 static_cast<float>(entry.texels.width), static_cast<float>(entry.texels.height)};
    // At its own size on whole pixels, each pixel takes its own texel.
    EmitTransformed(entry.texels, entry.serial, at, 0, {0, 0}, tint, false);
    double spent =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // Covers the whole call, whether the copy was made now or found.
    worstTurnMilliseconds = std::max(worstTurnMilliseconds, spent);
}

// Releases the least recently used copies until the total is within the budget. It may return
// while still over it, when the copies left were all used at this drawCount.
void Renderer::Impl::TrimTurned(std::size_t budgetBytes) {
    while (turnedBytes > budgetBytes) {
        auto oldest = turned.end();
        // Made() leaves out the entry DrawTurned has just added and not yet filled; erasing it
        // would leave that caller with a dangling reference.
        for (auto it = turned.begin(); it != turned.end(); ++it)
            if (it->second.Made() && it->second.lastUsed != drawCount &&
                (oldest == turned.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == turned.end()) return;
        ReleaseTurned(oldest);
    }
}

std::map<Renderer::Impl::TurnedKey, Renderer::Impl::TurnedPicture>::iterator Renderer::Impl::ReleaseTurned(
    std::map<TurnedKey, TurnedPicture>::iterator it) {
    // Must come before the texels are cleared, or the total would go on counting bytes that are
    // gone.
    turnedBytes -= it->second.Bytes();
    // A kept spare keeps its texels' storage for the next picture made in it (most are about one size).
    it->second.texels.texels.clear();
    return ReleaseToSpares(turned, it, spareTurned, kSpareTurnedEntries);
}

// Draws up to two pictures from the text cache, the outline's and then the letters'. The colours
// are already in them, so both are copied with a white tint that carries only the alpha.
void Renderer::Impl::DrawText(const UiNode& node, const UiText& text) {
    if (text.text.empty() || text.color.a <= 0) return;
    float unitsToPixels = std::fabs(node.frame.scale.y) * node.camera.pixelsPerUnit * scaleY;
    SDL_FRect box = ToCanvas(node.rect);
    // At 48 pixels per unit a font size of 0.5 gives 24; tiny text stops at 1 instead of asking
    // for size 0.
    int pixelSize = std::max(1, static_cast<int>(std::lround(text.fontSize * unitsToPixels)));
    // A thin outline still shows: 0.005 units at 48 pixels per unit is 0.24, which rounds to 0 and
    // is raised to 1.
    int outlinePixels = text.outlineWidth > 0
                            ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * unitsToPixels)))
                            : 0;
    // Zero means no wrapping, so a box narrower than one pixel must give 1.
    int wrapPixels = text.wrap ? std::max(1, static_cast<int>(box.w)) : 0;
    const TextCache::TextPicture* fill =
        texts.Find(renderer, text.text, text.bold, pixelSize, 0, wrapPixels, Rgb(text.color), drawCount,
                   nodeLookups ? &nodeLookups->fill : nullptr);
    if (!fill) return;
    // Whole pixels: the text's picture is made at its drawn size and is copied, not scaled.
    float x = box.x;
    // Text wider than its box sticks out equally on both sides: 120 in a box of 100 starts 10
    // pixels to the left of it.
    if (text.align == TextAlign::Center) x += (box.w - static_cast<float>(fill->width)) * 0.5f;
    if (text.align == TextAlign::Right) x += box.w - static_cast<float>(fill->width);
    // Wrapped text starts at the top of the box, unwrapped text is centred in its height.
    float y = text.wrap ? box.y : box.y + (box.h - static_cast<float>(fill->height)) * 0.5f;
    x = std::round(x);
    y = std::round(y);
    // Drawn first so that the letters cover its inner part. If its picture cannot be had, the
    // letters are still drawn.
    if (outlinePixels > 0 && text.outlineColor.a > 0) {
        if (const TextCache::TextPicture* rim = texts.Find(
                renderer, text.text, text.bold, pixelSize, outlinePixels, wrapPixels, Rgb(text.outlineColor),
                drawCount, nodeLookups ? &nodeLookups->outline : nullptr)) {
            // Shifted up and left by the outline's width, a whole number of pixels, so the two
            // pictures keep their alignment after the rounding above.
            SDL_FRect dst{x - static_cast<float>(outlinePixels), y - static_cast<float>(outlinePixels),
                          static_cast<float>(rim->width), static_cast<float>(rim->height)};
            EmitCopy(rim->texture, rim->serial, rim->width, rim->height, dst,
                     SDL_Color{255, 255, 255, ColorByte(text.outlineColor.a * text.color.a)},
                     SDL_BLENDMODE_BLEND, SDL_ScaleModeNearest);
        }
    }
    SDL_FRect dst{x, y, static_cast<float>(fill->width), static_cast<float>(fill->height)};
    EmitCopy(fill->texture, fill->serial, fill->width, fill->height, dst,
             SDL_Color{255, 255, 255, ColorByte(text.color.a)}, SDL_BLENDMODE_BLEND, SDL_ScaleModeNearest);
}

// Paints track, fill and knob in that order, each over the last. For 200 x 50 at a fraction of
// 0.25 the track is 18 high and 16 down, the fill 50 wide, and the knob starts at 50 - 25 = 25. At
// either end half the knob reaches past the track.
void Renderer::Impl::DrawSlider(const UiNode& node, const UiSlider& slider) {
    SDL_FRect pixels = ToCanvas(node.rect);
    ScreenRect r{pixels.x, pixels.y, pixels.w, pixels.h};
    float trackHeight = r.height * 0.36f;
    SDL_FRect track{r.x, r.y + (r.height - trackHeight) * 0.5f, r.width, trackHeight};
    FillRoundedRect(track, trackHeight * 0.5f, slider.trackColor);
    float fraction = slider.NormalizedValue();
    SDL_FRect fill{track.x, track.y, track.w * fraction, track.h};
    if (fill.w > 0) FillRoundedRect(fill, trackHeight * 0.5f, slider.fillColor);
    float knob = r.height;
    SDL_FRect knobRect{r.x + r.width * fraction - knob * 0.5f, r.y, knob, knob};
    FillRoundedRect(knobRect, knob * 0.5f, slider.knobColor);
}

// Visits the widgets and collects those on screen; with `draw` it paints them as well. Without it
// the visibility events still go out, but nothing is emitted.
void Renderer::Impl::Walk(Engine& engine, bool draw) {
    auto started = std::chrono::steady_clock::now();
    int width = 0, height = 0;
    OutputSize(width, height);
    ScreenRect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
    onScreen.clear();
    const auto* settings = draw ? engine.GetServices().Get<GraphicsSettings>() : nullptr;
    walkStore = engine.GetServices().Get<ImageStore>();
    walker.WalkWidgets(engine, [&](const UiWidgetNode& node) {
        UiImage* image = node.image && node.image->IsEnabled() ? node.image : nullptr;
        UiText* text = node.text && node.text->IsEnabled() ? node.text : nullptr;
        UiSlider* slider = node.slider && node.slider->IsEnabled() ? node.slider : nullptr;
        if (!image && !text && !slider) return true;
        ScreenRect shown = node.rect.Intersect(node.clip).Intersect(screen);
        if (shown.width <= 0 || shown.height <= 0) return true;
        // Comes before the test of `draw`, so both kinds of walk report the same objects. A fully
        // transparent widget counts as on screen too.
        onScreen.push_back(node.object);
        if (!draw) return true;
        opOwner = node.object;
        opOrdinal = 0;
        // Compared with the previous widget's canvas before that is replaced, so a canvas met
        // again after another one is listed again.
        if (node.canvas != opCanvas) canvasesBelow.push_back(node.canvas);
        opCanvas = node.canvas;
        // Notes the position before the widget's own operations are added. The canvas count
        // includes its own canvas, already listed above. A later holder replaces an earlier one.
        if (image && image->holdsBelow) {
            holdFrom = drawing.Ops().size();
            holder = node.object;
            canvasesUnderHolder = canvasesBelow.size();
        }
        SetClip(node.clip);
        // Sized to the list after any rebuild the walk began with.
        if (widgetLookups.size() < walker.Places()) widgetLookups.resize(walker.Places());
        // Taken after the resize, which may move the elements and leave an older pointer dangling.
        nodeLookups = &widgetLookups[node.place];
        if (image) DrawImage(engine, node, *image, settings);
        if (slider) DrawSlider(node, *slider);
        if (text) DrawText(node, *text);
        nodeLookups = nullptr;
        return true;
    });
    walkStore = nullptr;
    // Runs after the walk because components react to these events, and a change they make must
    // not reach the tree while it is being visited.
    visibility.Update(onScreen, engine.StructureVersion());
    if (draw)
        stats.walkMilliseconds +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace platform
