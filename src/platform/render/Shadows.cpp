// Shadows of UI images that cast them, thrown by the scene's lights onto the floor under their feet.
//
// A shadow is the caster's silhouette mirrored below its bottom edge, flattened onto the floor and slanted
// away from the light, sampled on the light's shadow map: a grid of ShadowMapTexels() texels across the
// canvas's reference height, so a low resolution gives visibly coarser texels. Soft shadows are blurred over
// a fixed width of the floor. Each shadow picture is made once per caster picture, size in texels, type and
// slant, and drawn scaled up without filtering, so its texels show as they are.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/render/RendererImpl.h"
#include "platform/ui/UiImage.h"

namespace platform {
namespace {

constexpr float kReferenceWidth = 1080;
constexpr float kReferenceHeight = 1920;
constexpr float kFloorSquash = 0.28f;     // the shadow's length over the caster's height
constexpr float kSoftWidthUnits = 10;     // blur radius of a soft shadow, reference units
constexpr float kMaxSlant = 1.5f;         // sideways texels per texel of length
constexpr int kSlantSteps = 20;           // slants are rounded to 1/20
constexpr float kDarkness = 0.55f;        // alpha of a shadow's core under a light of intensity 1
constexpr float kFadeAlongLength = 0.5f;  // what the far end loses
constexpr Uint32 kShadowRgb = 0x00140A1Eu;

// Box blur of radius r along one direction, in place (stride 1 for rows, width for columns).
void BoxBlur(std::vector<float>& values, std::vector<float>& line, int width, int height, int radius,
             bool alongRows) {
    if (radius <= 0) return;
    int lines = alongRows ? height : width;
    int length = alongRows ? width : height;
    size_t stride = alongRows ? 1 : static_cast<size_t>(width);
    line.resize(static_cast<size_t>(length));
    float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        size_t start =
            alongRows ? static_cast<size_t>(l) * static_cast<size_t>(width) : static_cast<size_t>(l);
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = values[start + static_cast<size_t>(i) * stride];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < length; ++i) {
            values[start + static_cast<size_t>(i) * stride] = sum * scale;
            int leaving = i - radius, entering = i + radius + 1;
            if (leaving >= 0) sum -= line[static_cast<size_t>(leaving)];
            if (entering < length) sum += line[static_cast<size_t>(entering)];
        }
    }
}

}  // namespace

void Renderer::Impl::DrawShadows(const UiWidgetNode& node, const PictureCache::Picture& picture,
                                 const SDL_FRect& dst, const GraphicsSettings& settings) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || dst.w <= 0 || dst.h <= 0) return;
    float unitsToCanvasX = node.camera.pixelsPerUnit * scaleX;
    float unitsToCanvasY = node.camera.pixelsPerUnit * scaleY;
    if (unitsToCanvasY <= 0) return;
    int mapTexels = GraphicsSettings::ShadowMapTexels(settings.GetShadowResolution());
    float texel = kReferenceHeight * unitsToCanvasY / static_cast<float>(mapTexels);  // canvas pixels
    float feetX = dst.x + dst.w * 0.5f, feetY = dst.y + dst.h;
    for (const Light& light : settings.Lights()) {
        if (light.shadows == ShadowType::None || light.intensity <= 0) continue;
        float lightX = static_cast<float>(canvas->w) * 0.5f +
                       (light.positionReference.x - kReferenceWidth * 0.5f) * unitsToCanvasX;
        float lightY = static_cast<float>(canvas->h) * 0.5f +
                       (light.positionReference.y - kReferenceHeight * 0.5f) * unitsToCanvasY;
        float slant =
            feetY > lightY ? std::clamp((feetX - lightX) / (feetY - lightY), -kMaxSlant, kMaxSlant) : 0;
        ShadowKey key;
        key.picture = picture.texture;
        key.width = std::max(1, static_cast<int>(std::lround(dst.w / texel)));
        key.height = std::max(1, static_cast<int>(std::lround(dst.h * kFloorSquash / texel)));
        key.type = static_cast<int>(light.shadows);
        key.slant = static_cast<int>(std::lround(slant * kSlantSteps));
        // A released entry keeps its texels' storage for the next shadow made in it.
        ShadowPicture& shadow = FindOrReuse(shadows, spareShadows, key, ResetKeepingTexels<ShadowPicture>);
        if (shadow.texels.texels.empty()) {
            int blur =
                light.shadows == ShadowType::Soft
                    ? std::max(1, static_cast<int>(std::lround(kSoftWidthUnits * unitsToCanvasY / texel)))
                    : 0;
            float rowSlant = static_cast<float>(key.slant) / kSlantSteps;
            int lean = static_cast<int>(std::ceil(std::fabs(rowSlant) * static_cast<float>(key.height)));
            int width = key.width + lean + 2 * blur + 2;
            int height = key.height + 2 * blur + 1;
            float leftOfCaster =
                static_cast<float>(blur + 1) + (rowSlant < 0 ? static_cast<float>(lean) : 0.0f);
            std::vector<float>& coverage = shadowCoverage;
            coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
            // Each texel averages the part of the caster's picture that falls on it.
            float pixelsPerTexelX = static_cast<float>(picture.width) / static_cast<float>(key.width);
            float pixelsPerTexelY = static_cast<float>(picture.height) / static_cast<float>(key.height);
            for (int v = 0; v < key.height; ++v) {
                // Mirrored: the first row of the shadow is the caster's bottom row.
                int yEnd =
                    picture.height - static_cast<int>(std::floor(static_cast<float>(v) * pixelsPerTexelY));
                int yBegin =
                    std::max(0, picture.height -
                                    static_cast<int>(std::ceil(static_cast<float>(v + 1) * pixelsPerTexelY)));
                yEnd = std::clamp(yEnd, yBegin + 1, picture.height);
                float offset = leftOfCaster + rowSlant * (static_cast<float>(v) + 0.5f);
                float fade = 1.0f - kFadeAlongLength * static_cast<float>(v) / static_cast<float>(key.height);
                for (int u = 0; u < key.width; ++u) {
                    int xBegin =
                        std::min(picture.width - 1,
                                 static_cast<int>(std::floor(static_cast<float>(u) * pixelsPerTexelX)));
                    int xEnd =
                        std::clamp(static_cast<int>(std::ceil(static_cast<float>(u + 1) * pixelsPerTexelX)),
                                   xBegin + 1, picture.width);
                    unsigned sum = 0;
                    for (int y = yBegin; y < yEnd; ++y) {
                        const auto* row = reinterpret_cast<const Uint32*>(
                            static_cast<const std::uint8_t*>(picture.pixels->pixels) +
                            static_cast<size_t>(y) * static_cast<size_t>(picture.pixels->pitch));
                        for (int x = xBegin; x < xEnd; ++x) sum += row[x] >> 24;
                    }
                    float value = static_cast<float>(sum) /
                                  (255.0f * static_cast<float>((yEnd - yBegin) * (xEnd - xBegin)));
                    if (light.shadows == ShadowType::Hard) value = value >= 0.5f ? 1.0f : 0.0f;
                    int column = static_cast<int>(std::lround(offset)) + u;
                    if (column >= 0 && column < width)
                        coverage[static_cast<size_t>(blur + v) * static_cast<size_t>(width) +
                                 static_cast<size_t>(column)] = value * fade;
                }
            }
            for (int pass = 0; pass < 2; ++pass) {
                BoxBlur(coverage, shadowLine, width, height, (blur + 1) / 2, true);
                BoxBlur(coverage, shadowLine, width, height, (blur + 1) / 2, false);
            }
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!surface) continue;
            for (int y = 0; y < height; ++y) {
                auto* pixels = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                         static_cast<size_t>(y) * surface->pitch);
                for (int x = 0; x < width; ++x) {
                    float a = std::clamp(coverage[static_cast<size_t>(y) * static_cast<size_t>(width) +
                                                  static_cast<size_t>(x)] *
                                             kDarkness,
                                         0.0f, 1.0f);
                    pixels[x] = (static_cast<Uint32>(std::lround(a * 255.0f)) << 24) | kShadowRgb;
                }
            }
            shadow.texels.Make(*surface);
            SDL_FreeSurface(surface);
            shadow.width = width;
            shadow.height = height;
            shadow.feetX = leftOfCaster + static_cast<float>(key.width) * 0.5f;
            shadow.feetRow = blur;
            shadow.serial = NewPictureSerial();
            ++shadowsMade;
        }
        shadow.lastUsed = drawCount;
        float strength = std::clamp(light.intensity, 0.0f, 1.0f);
        SDL_FRect at{feetX - shadow.feetX * texel,
                     feetY - (static_cast<float>(shadow.feetRow) + 0.6f) * texel,
                     static_cast<float>(shadow.width) * texel, static_cast<float>(shadow.height) * texel};
        // Texel for texel (not filtered), as the shadow map's coarse texels are meant to show.
        EmitTransformed(shadow.texels, shadow.serial, at, 0, {0, 0},
                        SDL_Color{255, 255, 255, ColorByte(strength)}, false);
    }
}

namespace {
// Releases the textures not drawn for `afterFrames` frames.
template <class Map>
void EvictTextures(Map& entries, std::uint64_t drawCount, std::uint64_t afterFrames) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (drawCount - it->second.lastUsed > afterFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}
}  // namespace

void Renderer::Impl::EvictShadows(std::uint64_t afterFrames) {
    for (auto it = shadows.begin(); it != shadows.end();) {
        if (drawCount - it->second.lastUsed <= afterFrames) {
            ++it;
        } else {
            it = ReleaseToSpares(shadows, it, spareShadows, kSpareTurnedEntries);
        }
    }
    for (auto it = turned.begin(); it != turned.end();) {
        if (drawCount - it->second.lastUsed > afterFrames) {
            it = ReleaseTurned(it);
        } else {
            ++it;
        }
    }
    EvictTextures(shapes, drawCount, afterFrames);
}

}  // namespace platform
