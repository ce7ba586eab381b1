/*
 * Draws the UI tree with SDL, into a window or an off-screen surface, and turns SDL events into
 * pointer, key and quit input. A frame goes from DrawFrame to Impl::Draw, which clears the output,
 * and on to Walk, which draws the images, sliders and text of each node and reports the visible
 * objects to the visibility tracker. Pictures and text become textures cached under string keys
 * and stamped with drawCount, so that Evict can release those long unused. Textures belong to one
 * SDL renderer, so both caches have to be emptied before that renderer is replaced.
 */
#include "platform/render/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"
#include "platform/render/ImageProbe.h"
#include "platform/render/ImageStore.h"
#include "platform/render/Visibility.h"
#include "platform/services/FileAccess.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiScrollView.h"
#include "platform/ui/UiSlider.h"
#include "platform/ui/UiText.h"
#include "platform/ui/UiTree.h"

namespace platform {
namespace {

// Local picture files larger than this on a side are refused before decoding.
constexpr int kMaxFileSidePixels = 8192;
// SVG pictures are rasterised at the drawn size, rounded up to this step so small animations reuse textures.
constexpr int kSvgSizeStep = 16;
// This is 128 steps of kSvgSizeStep, so a size cut down to the limit still lies on the same grid.
constexpr int kMaxSvgSide = 2048;
// Cached textures unused for this many drawn frames are released.
constexpr std::uint64_t kEvictAfterFrames = 600;

// Clamping comes first so that a value outside 0 to 1 cannot wrap around in the byte: 1.2 gives
// 255, not 50. Rounding to nearest turns 0.5 into 128.
Uint8 ToByte(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// The test ignores case, so "CAT.SVG" counts too. It looks at the name alone, and FindPicture
// picks its decoder by the answer.
bool EndsWithSvg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for bytes of non-ASCII names.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".svg";
}

// Picture files larger than this are not ours to draw.
constexpr std::size_t kMaxPictureFileBytes = 64 << 20;

// Tells whether path lies strictly inside folder. Both are made canonical first, so ".." parts and
// symbolic links are resolved before the comparison; an error on either side counts as outside.
bool IsUnderFolder(const std::string& path, const std::string& folder) {
    std::error_code ec1, ec2;
    auto file = std::filesystem::weakly_canonical(path, ec1);
    auto root = std::filesystem::weakly_canonical(folder, ec2);
    if (ec1 || ec2 || root.empty()) return false;
    // The comparison goes by path component, not by character. With root /art, the file
    // /art/cat.svg uses up the root and leaves "cat.svg", while /artwork/cat.svg already differs
    // at the first folder name. The folder itself leaves nothing over and is rejected.
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileAt != file.end();
}

// PNG bytes of a surface, encoded in memory so that writing them to the file can be checked.
bool EncodePng(SDL_Surface* surface, std::string& bytes) {
    // A hand-made SDL stream whose write callback appends to the caller's string. The stream keeps
    // only a pointer to that string, so the string has to outlive the save call.
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink) return false;
    sink->hidden.unknown.data1 = &bytes;
    sink->size = [](SDL_RWops* rw) {
        return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
    };
    // The sink can only append, so a seek succeeds just when it lands on the current end. Anything
    // else returns -1, which reports failure to the encoder instead of letting bytes go to the
    // wrong place.
    sink->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
        auto end = static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
        Sint64 at = whence == RW_SEEK_SET ? offset : end + offset;  // always at the end
        return at == end ? end : -1;
    };
    sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    // SDL counts objects here, not bytes, so size * count bytes are appended but count is
    // returned.
    sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
        static_cast<std::string*>(rw->hidden.unknown.data1)
            ->append(static_cast<const char*>(data), size * count);
        return count;
    };
    // SDL_AllocRW has its counterpart here: closing the stream frees it.
    sink->close = [](SDL_RWops* rw) {
        SDL_FreeRW(rw);
        return 0;
    };
    // The last argument makes SDL_image close the sink, which runs the close callback above, so
    // the stream must not be touched or freed afterwards.
    return IMG_SavePNG_RW(surface, sink, 1) == 0;
}

// Gives the raster size for one side of an SVG. 100 pixels is 6.25 steps, rounded up to 7, so 112;
// 0 is raised to 1 and becomes 16; 3000 is cut to 2048.
int RoundUpToStep(float pixels) {
    int size = static_cast<int>(std::ceil(std::max(1.0f, pixels) / kSvgSizeStep)) * kSvgSizeStep;
    return std::min(size, kMaxSvgSide);
}

// Starts the font and image libraries from its constructor. It is held as a function-local static,
// so each opening function runs it once, on first use. Nothing shuts the libraries down again, so
// fonts can still be closed whenever an Impl is destroyed.
struct LibraryUse {
    LibraryUse() {
        // Both OpenWindow and OpenOffscreen own such a static, so the constructor can run twice;
        // the TTF_WasInit test keeps the font library from being started a second time. A failure
        // is only logged, and text then fails later in Font.
        if (TTF_WasInit() == 0 && TTF_Init() != 0)
            Log::Error(std::string("Font library failed: ") + TTF_GetError());
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    }
};

}  // namespace

// The folder is fixed at compile time by the macro, so the two font files must be present there on
// the machine that runs the program.
std::string UiFontPath(bool bold) {
    return std::string(CATSTAGE_FONT_DIR) + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

// Owns all SDL handles and the caches. It works in one of two modes: with a window, target stays
// null; off-screen, window stays null and the renderer paints into target.
struct Renderer::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* target = nullptr;  // off-screen picture
    // Set only after the video subsystem has started, so the destructor gives back exactly the one
    // start that OpenWindow made. Off-screen use never sets it.
    bool videoStarted = false;

    // A cached texture with its pixel size. revision matters only for pictures from the
    // ImageStore; lastUsed holds the drawCount of the latest frame that asked for it.
    struct Picture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t revision = 0;
        std::uint64_t lastUsed = 0;
    };
    // Keys come in three forms: "store:" plus the name for ImageStore pictures, the plain path for
    // PNG and JPEG files, and path@WIDTHxHEIGHT for SVG. The prefix keeps a stored picture apart
    // from a file of the same name.
    std::map<std::string, Picture> pictures;
    // Holds plain sprite names without the SVG size. Names are never taken out, so a refused file
    // is not read again during the life of this renderer, even if it changes on disk.
    std::set<std::string> failedPictures;
    // Counts textures made from pictures, including uploads from the ImageStore and repeats after
    // eviction or an off-screen resize. Text is not counted.
    int picturesDecoded = 0;

    // The key is bold, pixel size and outline width. Fonts do not depend on the SDL renderer, so
    // they survive SetOffscreenSize and are closed only in the destructor.
    std::map<std::tuple<bool, int, int>, TTF_Font*> fonts;
    struct TextPicture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        std::uint64_t lastUsed = 0;
    };
    std::map<std::string, TextPicture> texts;
    // One failure, bold or regular, stops all further attempts to open fonts, which keeps the
    // error from being logged every frame. Fonts already open go on working.
    bool fontFailed = false;

    VisibilityTracker visibility;
    // The clock of both caches. It advances once per Draw, so frames that only collect visibility
    // do not age the textures.
    std::uint64_t drawCount = 0;
    std::string svgArtFolder = CATSTAGE_SOURCE_ASSET_DIR;

    // The order matters: textures go before the renderer that owns them, and the renderer goes
    // before the surface or window it draws into. Handles may still be null here, because
    // OpenWindow drops a half-built Impl when a step fails.
    ~Impl() {
        for (auto& [key, picture] : pictures) SDL_DestroyTexture(picture.texture);
        for (auto& [key, text] : texts) SDL_DestroyTexture(text.texture);
        for (auto& [key, font] : fonts) TTF_CloseFont(font);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (target) SDL_FreeSurface(target);
        if (window) SDL_DestroyWindow(window);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Reports 0 x 0 when there is no renderer. Walk then finds nothing on the screen, and
    // UpdateScreenSize leaves the last known size alone.
    void OutputSize(int& width, int& height) const {
        width = height = 0;
        if (renderer) SDL_GetRendererOutputSize(renderer, &width, &height);
    }

    void UpdateScreenSize(Engine& engine) const {
        int width = 0, height = 0;
        OutputSize(width, height);
        // An empty output is ignored, so layout code reading ScreenSize keeps the last usable
        // size.
        if (width <= 0 || height <= 0) return;
        auto* screen = engine.GetServices().Get<ScreenSize>();
        if (!screen) screen = &engine.GetServices().Set(std::make_shared<ScreenSize>());
        screen->widthPixels = width;
        screen->heightPixels = height;
    }

    // Takes over the surface and frees it, whether or not the texture could be made, so callers
    // must not use the surface afterwards. The size is copied out first.
    SDL_Texture* MakeTexture(SDL_Surface* surface, Picture& picture) {
        picture.texture = SDL_CreateTextureFromSurface(renderer, surface);
        picture.width = surface->w;
        picture.height = surface->h;
        SDL_FreeSurface(surface);
        if (picture.texture) SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
        ++picturesDecoded;
        return picture.texture;
    }

    void RefusePicture(const std::string& key, const std::string& why) {
        // insert reports whether the name is new, so a broken picture is logged once and not on
        // every frame that wants to draw it.
        if (failedPictures.insert(key).second) Log::Warning("Could not load picture " + key + ": " + why);
    }

    // The texture for a sprite drawn at about wantWidth x wantHeight pixels, or nullptr.
    const Picture* FindPicture(Engine& engine, const std::string& sprite, float wantWidth, float wantHeight) {
        // The ImageStore is asked before the disk, so a stored picture hides a file of the same
        // name. This path needs no file checks, since the store already holds decoded pixels.
        if (auto* store = engine.GetServices().Get<ImageStore>()) {
            if (const DecodedImage* image = store->Find(sprite)) {
                std::uint64_t revision = store->Revision(sprite);
                std::string key = "store:" + sprite;
                auto& picture = pictures[key];
                // The texture is rebuilt when the store's revision differs from the one it was
                // made from. That is how new pixels under an unchanged name reach the screen.
                if (!picture.texture || picture.revision != revision) {
                    if (picture.texture) SDL_DestroyTexture(picture.texture);
                    // Clears the freed texture pointer before anything can fail. If the surface
                    // cannot be made, the entry stays empty, and the next draw sees a null texture
                    // and tries again.
                    picture = {};
                    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
                        0, image->widthPixels, image->heightPixels, 32, SDL_PIXELFORMAT_RGBA32);
                    if (!surface) return nullptr;
                    SDL_LockSurface(surface);
                    // Copied row by row because the surface may pad its rows: pitch is the
                    // distance between rows in bytes and can exceed width * 4. The source is
                    // tightly packed at four bytes per pixel.
                    for (int row = 0; row < image->heightPixels; ++row)
                        std::copy_n(image->rgba.data() + static_cast<size_t>(row) * image->widthPixels * 4,
                                    static_cast<size_t>(image->widthPixels) * 4,
                                    static_cast<std::uint8_t*>(surface->pixels) +
                                        static_cast<size_t>(row) * surface->pitch);
                    SDL_UnlockSurface(surface);
                    MakeTexture(surface, picture);
                    picture.revision = revision;
                }
                picture.lastUsed = drawCount;
                return picture.texture ? &picture : nullptr;
            }
        }
        bool svg = EndsWithSvg(sprite);
        std::string key = sprite;
        int rasterWidth = 0, rasterHeight = 0;
        if (svg) {
            rasterWidth = RoundUpToStep(wantWidth);
            rasterHeight = RoundUpToStep(wantHeight);
            // The size is part of the key, so one SVG can be cached at several sizes. Drawn at 100
            // x 60 it is stored under "@112x64" and reused until either side leaves its 16-pixel
            // step.
            key += "@" + std::to_string(rasterWidth) + "x" + std::to_string(rasterHeight);
        }
        // The cache is searched before failedPictures, so an SVG size that was decoded earlier
        // keeps being drawn even if another size of it was refused later.
        if (auto it = pictures.find(key); it != pictures.end()) {
            it->second.lastUsed = drawCount;
            return &it->second;
        }
        if (failedPictures.count(sprite)) return nullptr;
        // SVG files are accepted by where they lie, other files by the CheckUntrustedImage test
        // further down. The refusal is remembered, so the art folder has to be set before the
        // first draw that needs it.
        if (svg && !IsUnderFolder(sprite, svgArtFolder)) {
            RefusePicture(sprite, "SVG is drawn only from the program's own art; give a PNG or JPEG picture");
            return nullptr;
        }
        FileRead file = ReadFileCapped(sprite, kMaxPictureFileBytes);
        if (!file.ok) {
            RefusePicture(sprite, file.error);
            return nullptr;
        }
        std::vector<std::uint8_t> bytes(file.bytes.begin(), file.bytes.end());
        SDL_Surface* surface = nullptr;
        if (svg) {
            // The stream reads straight from bytes without copying, so bytes must stay alive until
            // decoding is done. The cast to int fits because the file was capped at 64 MiB.
            SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            surface = stream ? IMG_LoadSizedSVG_RW(stream, rasterWidth, rasterHeight) : nullptr;
            // IMG_LoadSizedSVG_RW leaves its stream open, so it is closed here. IMG_Load_RW below
            // is told by its last argument to close the stream itself; closing it again would be a
            // double free.
            if (stream) SDL_RWclose(stream);
        } else {
            std::string why;
            // Runs before the decoder sees the bytes, so a picture over the side limit is turned
            // away before memory is spent on its pixels.
            if (!CheckUntrustedImage(bytes.data(), bytes.size(), kMaxFileSidePixels, why)) {
                RefusePicture(sprite, why);
                return nullptr;
            }
            SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            surface = stream ? IMG_Load_RW(stream, 1) : nullptr;
        }
        if (!surface) {
            RefusePicture(sprite, IMG_GetError());
            return nullptr;
        }
        auto& picture = pictures[key];
        MakeTexture(surface, picture);
        picture.lastUsed = drawCount;
        return picture.texture ? &picture : nullptr;
    }

    // Opens each combination of weight, size and outline once and keeps it. Returns null once
    // opening has failed, and FindText passes that on as "nothing to draw".
    TTF_Font* Font(bool bold, int pixelSize, int outlinePixels) {
        auto key = std::make_tuple(bold, pixelSize, outlinePixels);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        if (fontFailed) return nullptr;
        TTF_Font* font = TTF_OpenFont(UiFontPath(bold).c_str(), pixelSize);
        if (!font) {
            fontFailed = true;
            Log::Error("Could not open the UI font " + UiFontPath(bold) + ": " + TTF_GetError());
            return nullptr;
        }
        // The outline is a setting of the font handle itself. That is why outlined and plain text
        // use separate handles instead of switching one back and forth.
        if (outlinePixels > 0) TTF_SetFontOutline(font, outlinePixels);
        fonts[key] = font;
        return font;
    }

    // Returns the texture for a rendered string, making it on first use. The colour is not part of
    // the key, because the text is rendered white and tinted when drawn; a colour fade therefore
    // reuses one texture.
    const TextPicture* FindText(const std::string& text, bool bold, int pixelSize, int outlinePixels,
                                int wrapPixels) {
        // The text goes last, so a "|" inside it cannot be mistaken for a field separator. Bold
        // "Play" at 24 pixels without outline or wrapping gets the key "1|24|0|0|Play".
        std::string key = std::to_string(bold) + "|" + std::to_string(pixelSize) + "|" +
                          std::to_string(outlinePixels) + "|" + std::to_string(wrapPixels) + "|" + text;
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastUsed = drawCount;
            return &it->second;
        }
        TTF_Font* font = Font(bold, pixelSize, outlinePixels);
        if (!font) return nullptr;
        SDL_Color white{255, 255, 255, 255};
        SDL_Surface* surface =
            wrapPixels > 0
                ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrapPixels))
                : TTF_RenderUTF8_Blended(font, text.c_str(), white);
        if (!surface) return nullptr;
        TextPicture entry;
        entry.texture = SDL_CreateTextureFromSurface(renderer, surface);
        entry.width = surface->w;
        entry.height = surface->h;
        SDL_FreeSurface(surface);
        if (!entry.texture) return nullptr;
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        entry.lastUsed = drawCount;
        // std::map does not move its entries, so this pointer stays valid while other texts are
        // added. DrawText depends on that, as it holds the fill while it asks for the outline.
        return &(texts[key] = entry);
    }

    // Releases textures that no recent frame has asked for. Draw calls it after Walk, when no
    // pointer from FindPicture or FindText is in use any more.
    void Evict() {
        for (auto it = pictures.begin(); it != pictures.end();) {
            // lastUsed is never ahead of drawCount, so the unsigned difference cannot wrap. A
            // texture last used in frame 1 survives the check at frame 600, with an age of 599,
            // and goes at frame 720.
            if (drawCount - it->second.lastUsed > kEvictAfterFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = pictures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = texts.begin(); it != texts.end();) {
            if (drawCount - it->second.lastUsed > kEvictAfterFrames) {
                SDL_DestroyTexture(it->second.texture);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }

    void FillRoundedRect(const SDL_FRect& rect, float radius, Color color) {
        if (rect.w <= 0 || rect.h <= 0) return;
        // Half the shorter side is the largest radius that fits, which turns the rectangle into a
        // pill or a circle. A negative radius becomes 0 and takes the plain path below.
        radius = std::clamp(radius, 0.0f, std::min(rect.w, rect.h) * 0.5f);
        SDL_Color c{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        if (radius < 0.5f) {
            SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(renderer, &rect);
            return;
        }
        // A fan around the centre through the four corner arcs.
        constexpr int kArcSteps = 8;
        std::vector<SDL_Vertex> vertices;
        SDL_FPoint center{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f};
        vertices.push_back({center, c, {0, 0}});
        // The corners run clockwise on the screen from the top right, matching the angles below.
        // Changing their order would make the outline cross itself.
        const SDL_FPoint corners[4] = {{rect.x + rect.w - radius, rect.y + radius},
                                       {rect.x + rect.w - radius, rect.y + rect.h - radius},
                                       {rect.x + radius, rect.y + rect.h - radius},
                                       {rect.x + radius, rect.y + radius}};
        for (int corner = 0; corner < 4; ++corner) {
            for (int step = 0; step <= kArcSteps; ++step) {
                // Each corner sweeps a quarter turn. Corner 0 goes from -90 to 0 degrees, which is
                // from straight up to the right, since y grows downward on the screen; corner 1
                // continues from 0 to 90.
                float angle = static_cast<float>(M_PI) * 0.5f *
                              (static_cast<float>(corner) - 1.0f + static_cast<float>(step) / kArcSteps);
                SDL_FPoint p{corners[corner].x + radius * std::cos(angle),
                             corners[corner].y + radius * std::sin(angle)};
                vertices.push_back({p, c, {0, 0}});
            }
        }
        std::vector<int> indices;
        // Four arcs of 9 points give 36 rim points, and vertex 0 is the centre.
        int rim = static_cast<int>(vertices.size()) - 1;
        for (int i = 0; i < rim; ++i) {
            indices.push_back(0);
            indices.push_back(1 + i);
            // The remainder closes the shape: the last triangle, i = 35, joins rim vertex 36 back
            // to vertex 1.
            indices.push_back(1 + (i + 1) % rim);
        }
        SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
    }

    void SetClip(const ScreenRect& clip, int width, int height) {
        // When the clip covers the whole output, clipping is switched off with a null rectangle
        // instead of being set to the full size.
        if (clip.x <= 0 && clip.y <= 0 && clip.Right() >= static_cast<float>(width) &&
            clip.Bottom() >= static_cast<float>(height)) {
            SDL_RenderSetClipRect(renderer, nullptr);
            return;
        }
        SDL_Rect rect{static_cast<int>(std::floor(clip.x)), static_cast<int>(std::floor(clip.y)),
                      static_cast<int>(std::ceil(clip.width)), static_cast<int>(std::ceil(clip.height))};
        SDL_RenderSetClipRect(renderer, &rect);
    }

    // Draws one image node, either as a plain rounded panel when it names no sprite or as a tinted
    // picture.
    void DrawImage(Engine& engine, const UiNode& node, const UiImage& image) {
        Color color = image.color;
        // A pressed button shows its image at 80 percent brightness. Only the local copy of the
        // colour changes, so the image returns to normal when the button is released.
        if (auto* button = node.object->GetComponent<UiButton>(); button && button->IsPressed()) {
            color.r *= 0.8f;
            color.g *= 0.8f;
            color.b *= 0.8f;
        }
        if (color.a <= 0) return;
        SDL_FRect dst{node.rect.x, node.rect.y, node.rect.width, node.rect.height};
        if (image.sprite.empty()) {
            // The corner radius is given in UI units and follows the node's vertical scale. fabs
            // keeps it positive for a mirrored node.
            float radiusPixels =
                image.cornerRadius * std::fabs(node.frame.scale.y) * node.camera.pixelsPerUnit;
            FillRoundedRect(dst, radiusPixels, color);
            return;
        }
        const Picture* picture = FindPicture(engine, image.sprite, dst.w, dst.h);
        if (!picture) return;
        if (image.preserveAspect && picture->width > 0 && picture->height > 0) {
            // The smaller ratio makes the whole picture fit. A 200 x 100 picture in a 100 x 100
            // box gets min(0.5, 1) = 0.5, so 100 x 50.
            float fit = std::min(dst.w / static_cast<float>(picture->width),
                                 dst.h / static_cast<float>(picture->height));
            float width = static_cast<float>(picture->width) * fit;
            float height = static_cast<float>(picture->height) * fit;
            // The pivot shares out the space left over: with 50 pixels spare in height and a pivot
            // of 0.5, the picture moves down by 25.
            dst = {dst.x + (dst.w - width) * node.frame.pivot.x,
                   dst.y + (dst.h - height) * node.frame.pivot.y, width, height};
        }
        // Tint and alpha are stored on the texture, which several nodes may share, so they have to
        // be set before every copy.
        SDL_SetTextureColorMod(picture->texture, ToByte(color.r), ToByte(color.g), ToByte(color.b));
        SDL_SetTextureAlphaMod(picture->texture, ToByte(color.a));
        if (std::fabs(node.angleDegrees) < 0.01f) {
            SDL_RenderCopyF(renderer, picture->texture, nullptr, &dst);
        } else {
            // The turning point is relative to dst. After an aspect fit it still falls on the
            // pivot of the full node rectangle, because the offset and the size were both scaled
            // by the same pivot.
            SDL_FPoint center{dst.w * node.frame.pivot.x, dst.h * node.frame.pivot.y};
            // SDL turns clockwise on screen; our angles turn counter-clockwise.
            SDL_RenderCopyExF(renderer, picture->texture, nullptr, &dst, -node.angleDegrees, &center,
                              SDL_FLIP_NONE);
        }
    }

    void DrawTextureTinted(SDL_Texture* texture, const SDL_FRect& dst, Color color) {
        SDL_SetTextureColorMod(texture, ToByte(color.r), ToByte(color.g), ToByte(color.b));
        SDL_SetTextureAlphaMod(texture, ToByte(color.a));
        SDL_RenderCopyF(renderer, texture, nullptr, &dst);
    }

    void DrawText(const UiNode& node, const UiText& text) {
        if (text.text.empty() || text.color.a <= 0) return;
        float unitsToPixels = std::fabs(node.frame.scale.y) * node.camera.pixelsPerUnit;
        // Rounded to whole pixels because the size is part of the font and text keys; the minimum
        // of 1 keeps tiny text from asking for size 0.
        int pixelSize = std::max(1, static_cast<int>(std::lround(text.fontSize * unitsToPixels)));
        int outlinePixels =
            text.outlineWidth > 0
                ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * unitsToPixels)))
                : 0;
        // FindText reads 0 as "no wrapping", so a wrapped text in a very narrow box uses 1
        // instead.
        int wrapPixels = text.wrap ? std::max(1, static_cast<int>(node.rect.width)) : 0;
        const TextPicture* fill = FindText(text.text, text.bold, pixelSize, 0, wrapPixels);
        if (!fill) return;
        float x = node.rect.x;
        // The offset may be negative. Text wider than its box then sticks out on both sides when
        // centred, and on the left when aligned right.
        if (text.align == TextAlign::Center) x += (node.rect.width - static_cast<float>(fill->width)) * 0.5f;
        if (text.align == TextAlign::Right) x += node.rect.width - static_cast<float>(fill->width);
        // Wrapped text starts at the top of the box, while unwrapped text is centred vertically.
        float y = text.wrap ? node.rect.y
                            : node.rect.y + (node.rect.height - static_cast<float>(fill->height)) * 0.5f;
        if (outlinePixels > 0 && text.outlineColor.a > 0) {
            if (const TextPicture* rim =
                    FindText(text.text, text.bold, pixelSize, outlinePixels, wrapPixels)) {
                // The outlined rendering is larger by outlinePixels on each side, so it starts
                // that much further left and up to keep the letters lined up. It is drawn before
                // the fill, which then covers its inside.
                SDL_FRect dst{x - static_cast<float>(outlinePixels), y - static_cast<float>(outlinePixels),
                              static_cast<float>(rim->width), static_cast<float>(rim->height)};
                Color rimColor = text.outlineColor;
                // The outline fades together with the text: an outline alpha of 0.8 under text at
                // 0.5 is drawn at 0.4.
                rimColor.a *= text.color.a;
                DrawTextureTinted(rim->texture, dst, rimColor);
            }
        }
        SDL_FRect dst{x, y, static_cast<float>(fill->width), static_cast<float>(fill->height)};
        DrawTextureTinted(fill->texture, dst, text.color);
    }

    // Paints from back to front: track, filled part, knob. The track takes 36 percent of the
    // height and is centred, so a slider 50 pixels high has a track of 18 with 16 above and below.
    void DrawSlider(const UiNode& node, const UiSlider& slider) {
        const ScreenRect& r = node.rect;
        float trackHeight = r.height * 0.36f;
        SDL_FRect track{r.x, r.y + (r.height - trackHeight) * 0.5f, r.width, trackHeight};
        FillRoundedRect(track, trackHeight * 0.5f, slider.trackColor);
        float fraction = slider.NormalizedValue();
        SDL_FRect fill{track.x, track.y, track.w * fraction, track.h};
        if (fill.w > 0) FillRoundedRect(fill, trackHeight * 0.5f, slider.fillColor);
        float knob = r.height;
        // The centre of the knob sits at the value, so at fraction 0 or 1 half of the knob reaches
        // past the slider's rectangle.
        SDL_FRect knobRect{r.x + r.width * fraction - knob * 0.5f, r.y, knob, knob};
        FillRoundedRect(knobRect, knob * 0.5f, slider.knobColor);
    }

    // Walks the UI; draws when asked, and collects the objects whose drawn rectangle is on the screen.
    void Walk(Engine& engine, bool draw) {
        int width = 0, height = 0;
        OutputSize(width, height);
        ScreenRect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
        std::vector<SceneObject*> onScreen;
        WalkUi(engine, [&](const UiNode& node) {
            auto* image = node.object->GetComponent<UiImage>();
            auto* text = node.object->GetComponent<UiText>();
            auto* slider = node.object->GetComponent<UiSlider>();
            bool drawable = (image && image->IsEnabled()) || (text && text->IsEnabled()) ||
                            (slider && slider->IsEnabled());
            if (!drawable) return true;
            // An object counts as visible only if part of its rectangle lies inside both its clip
            // and the output. Without a renderer the output is empty, so nothing counts.
            ScreenRect shown = node.rect.Intersect(node.clip).Intersect(screen);
            if (shown.width <= 0 || shown.height <= 0) return true;
            onScreen.push_back(node.object);
            if (!draw) return true;
            // Set for each node, since nodes can have different clips. It uses node.clip and not
            // the smaller shown rectangle, which would cut off a slider knob that reaches past its
            // own box.
            SetClip(node.clip, width, height);
            // The order decides what lies on top when one object has several of these: text over
            // slider over image.
            if (image && image->IsEnabled()) DrawImage(engine, node, *image);
            if (slider && slider->IsEnabled()) DrawSlider(node, *slider);
            if (text && text->IsEnabled()) DrawText(node, *text);
            return true;
        });
        // Clipping is renderer state, so it is cleared here; otherwise the last node's clip would
        // limit whatever is drawn next.
        if (draw) SDL_RenderSetClipRect(renderer, nullptr);
        // Runs in both modes, so visibility stays up to date even when nothing is painted.
        visibility.Update(onScreen);
    }

    void Draw(Engine& engine, Color clear) {
        if (!renderer) return;
        UpdateScreenSize(engine);
        // Advanced before Walk, so everything used in this frame is stamped with the current
        // number.
        ++drawCount;
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), 255);
        SDL_RenderClear(renderer);
        Walk(engine, true);
        // Looking for old textures every 120 frames is enough, and it saves walking both caches on
        // each frame.
        if (drawCount % 120 == 0) Evict();
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here and not in the header because the unique_ptr needs the complete Impl to delete it.
Renderer::~Renderer() = default;

// Each early return destroys the Impl, whose destructor releases whatever had been created up to
// that point.
std::unique_ptr<Renderer> Renderer::OpenWindow(const std::string& title, int widthPixels, int heightPixels) {
    static LibraryUse libraries;
    auto impl = std::make_unique<Impl>();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("Could not start the display: ") + SDL_GetError());
        return nullptr;
    }
    impl->videoStarted = true;
    // SDL reads this hint when a texture is created, so it has to be set before the first picture
    // or text is drawn. "1" asks for linear filtering when textures are scaled.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    impl->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, widthPixels,
                         heightPixels, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        Log::Error(std::string("Could not open the window: ") + SDL_GetError());
        return nullptr;
    }
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    if (!impl->renderer) {
        Log::Error(std::string("Could not create the window's renderer: ") + SDL_GetError());
        return nullptr;
    }
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// Needs neither a window nor the video subsystem. SetOffscreenSize does the creating and has no
// return value, so success is judged by whether a renderer exists afterwards.
std::unique_ptr<Renderer> Renderer::OpenOffscreen(int widthPixels, int heightPixels) {
    static LibraryUse libraries;
    auto impl = std::make_unique<Impl>();
    auto renderer = std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
    renderer->SetOffscreenSize(widthPixels, heightPixels);
    if (!renderer->impl_->renderer) return nullptr;
    return renderer;
}

bool Renderer::HasWindow() const { return impl_->window != nullptr; }

int Renderer::WidthPixels() const {
    int width = 0, height = 0;
    impl_->OutputSize(width, height);
    return width;
}

int Renderer::HeightPixels() const {
    int width = 0, height = 0;
    impl_->OutputSize(width, height);
    return height;
}

// Has no effect on a window. Any other change of size builds a new surface and a new software
// renderer, so pictures and texts have to be made again at the next draw.
void Renderer::SetOffscreenSize(int widthPixels, int heightPixels) {
    if (impl_->window) return;
    widthPixels = std::max(1, widthPixels);
    heightPixels = std::max(1, heightPixels);
    // Asking for the current size again costs nothing and keeps the caches.
    if (impl_->target && impl_->target->w == widthPixels && impl_->target->h == heightPixels) return;
    // Textures belong to the old software renderer; drop them with it.
    for (auto& [key, picture] : impl_->pictures) SDL_DestroyTexture(picture.texture);
    for (auto& [key, text] : impl_->texts) SDL_DestroyTexture(text.texture);
    impl_->pictures.clear();
    impl_->texts.clear();
    // The renderer goes before the surface, because it paints into that surface's memory.
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->target) SDL_FreeSurface(impl_->target);
    // Cleared at once, so if the new surface cannot be made, Draw sees a null renderer and returns
    // instead of using the destroyed one.
    impl_->renderer = nullptr;
    impl_->target =
        SDL_CreateRGBSurfaceWithFormat(0, widthPixels, heightPixels, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!impl_->target) {
        Log::Error(std::string("Could not create the off-screen picture: ") + SDL_GetError());
        return;
    }
    impl_->renderer = SDL_CreateSoftwareRenderer(impl_->target);
    if (!impl_->renderer)
        Log::Error(std::string("Could not create the off-screen renderer: ") + SDL_GetError());
}

// A window is drawn and presented each time. Off-screen, only the screen size and visibility are
// refreshed; pixels are painted when DrawFrame or SaveScreenshot is called.
void Renderer::RenderPhase(Engine& engine) {
    if (impl_->window) {
        DrawFrame(engine);
        SDL_RenderPresent(impl_->renderer);
        return;
    }
    impl_->UpdateScreenSize(engine);
    impl_->Walk(engine, false);
}

void Renderer::DrawFrame(Engine& engine) { impl_->Draw(engine, clearColor); }

void Renderer::SetSvgArtFolder(const std::string& folder) { impl_->svgArtFolder = folder; }

// Draws a fresh frame of its own, then encodes it in memory and writes it out. It returns true
// only when the file write has succeeded as well.
bool Renderer::SaveScreenshot(Engine& engine, const std::string& pngPath) {
    if (!impl_->renderer) {
        Log::Error("Could not save the screenshot " + pngPath + ": no renderer");
        return false;
    }
    DrawFrame(engine);
    SDL_Surface* picture = impl_->target;
    SDL_Surface* copy = nullptr;
    if (impl_->window) {
        // A window has no surface to read, so its pixels are copied back from the renderer. This
        // happens before any present, since the back buffer's contents are not guaranteed after
        // one.
        int width = 0, height = 0;
        impl_->OutputSize(width, height);
        copy = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (copy && SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, copy->pixels,
                                         copy->pitch) != 0) {
            SDL_FreeSurface(copy);
            copy = nullptr;
        }
        picture = copy;
    }
    std::string png, error;
    bool saved = picture && EncodePng(picture, png);
    // SDL_image shares SDL's error text, so this also explains a failed surface or a failed read
    // of the window's pixels.
    if (!saved) error = IMG_GetError();
    if (saved && !WriteFileChecked(pngPath, png, error)) saved = false;
    if (!saved) Log::Error("Could not save the screenshot " + pngPath + ": " + error);
    if (copy) SDL_FreeSurface(copy);
    return saved;
}

namespace {
// Maps SDL key codes, which follow the keyboard layout, to Key. The ranges work by offset, so
// Digit1 to Digit9, A to Z and F1 to F12 must each stay consecutive in Key: SDLK_3 becomes Digit1
// + 2.
Key KeyFromSdl(SDL_Keycode code) {
    if (code >= SDLK_1 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDLK_1));
    // Handled apart from the other digits because SDL puts 0 before 1, so it lies outside the
    // range that starts at Digit1.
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
        default:
            return Key::Unknown;
    }
}
}  // namespace

// Empties SDL's event queue and passes the events on to the engine's services. Off-screen
// renderers have no events and return at once.
void Renderer::PumpEvents(Engine& engine) {
    if (!impl_->window) return;
    impl_->UpdateScreenSize(engine);
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(impl_->window, &windowWidth, &windowHeight);
    impl_->OutputSize(outputWidth, outputHeight);
    // Mouse coordinates come in window points; the drawable may have more pixels (high-density screens).
    float scaleX = windowWidth > 0 ? static_cast<float>(outputWidth) / static_cast<float>(windowWidth) : 1.0f;
    float scaleY =
        windowHeight > 0 ? static_cast<float>(outputHeight) / static_cast<float>(windowHeight) : 1.0f;
    // May be null, in which case pointer and wheel events are dropped while quit, resize and keys
    // still work.
    auto* input = engine.GetServices().Get<PointerInput>();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                engine.RequestQuit();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) engine.RequestQuit();
                // Updated right away, so code that runs after the pump already lays out for the
                // new size.
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) impl_->UpdateScreenSize(engine);
                break;
            case SDL_MOUSEBUTTONDOWN:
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
                // A notch toward the user has y = -1 and adds 0.12 to the position; a notch away
                // subtracts it. Sideways wheel movement is added in, so both kinds scroll
                // horizontally.
                float step = static_cast<float>(event.wheel.x - event.wheel.y) * 0.12f;
                // Every active scroll view whose rectangle contains the pointer moves, so nested
                // ones scroll together.
                WalkUi(engine, [&](const UiNode& node) {
                    if (auto* scroll = node.object->GetComponent<UiScrollView>())
                        if (scroll->IsActiveAndEnabled() && node.rect.Contains(at))
                            scroll->SetHorizontalPosition(scroll->HorizontalPosition() + step);
                    return true;
                });
                break;
            }
            case SDL_KEYDOWN:
                if (auto* keys = engine.GetServices().Get<KeyInput>()) {
                    Key key = KeyFromSdl(event.key.keysym.sym);
                    // Repeats are dropped, so holding a key down pushes it once. Keys without a
                    // mapping are left out as well.
                    if (key != Key::Unknown && !event.key.repeat)
                        keys->Push({key, (event.key.keysym.mod & KMOD_CTRL) != 0,
                                    (event.key.keysym.mod & KMOD_SHIFT) != 0,
                                    (event.key.keysym.mod & KMOD_ALT) != 0});
                }
                break;
            default:
                break;
        }
    }
}

int Renderer::PicturesDecoded() const { return impl_->picturesDecoded; }

}  // namespace platform
